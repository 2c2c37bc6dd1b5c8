// The whole job through p11-kit's proxy module, which lists a SoftHSM token (no GOST
// mechanisms) before the software token: with no ZTCORE_TOKEN the library works on the
// first token that can generate GOST key pairs. The software token runs in strict mode;
// the proxy forwards no vendor function, so the library builds the requests itself.
//
// p11-kit reads a user's own module files only for users other than root, so the test
// names the software token in a module file of its own under /etc/pkcs11/modules, with a
// name no other test uses, and removes it as soon as Init has read it.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "../../unit/common/person_request.h"
#include "fixtures/fresh_token_store.h"
#include "fixtures/test_ca.h"
#include "request_inspection.h"
#include "runtime/allocation_registry.h"
#include "ztcore.h"

namespace zt::test {
namespace {

constexpr char kProxyPath[] = "/usr/lib/x86_64-linux-gnu/p11-kit-proxy.so";
constexpr char kSoftHsmPath[] = "/usr/lib/softhsm/libsofthsm2.so";
constexpr char kSystemModuleFolder[] = "/etc/pkcs11/modules";

// Runs a command line whose parts are our own fixed texts and mkdtemp paths.
bool RunQuietly(const std::string& command) {
  // NOLINTNEXTLINE(cert-env33-c): the command line is the test's own (see above)
  return std::system((command + " >/dev/null 2>&1").c_str()) == 0;
}

// The software token's p11-kit module file, named after the test's store folder (unique
// on the machine) and sorted after SoftHSM's; removed when Remove or the destructor runs.
// It is enabled only in this test program, so that zt and the tests of other programs that
// go through p11-kit meanwhile never see it.
class ModuleFile {
 public:
  explicit ModuleFile(const std::string& storeDirectory) {
    std::error_code error;
    std::filesystem::create_directories(kSystemModuleFolder, error);
    path_ = std::string(kSystemModuleFolder) + "/zz-ztcore-test-" +
            std::filesystem::path(storeDirectory).filename().string() + ".module";
    std::ofstream(path_) << "module: " << SoftTokenPath() << "\nenable-in: " << program_invocation_short_name
                         << "\n";
  }
  ~ModuleFile() { Remove(); }
  ModuleFile(const ModuleFile&) = delete;
  ModuleFile& operator=(const ModuleFile&) = delete;

  bool Written() const { return std::filesystem::exists(path_); }
  void Remove() {
    std::error_code ignored;
    std::filesystem::remove(path_, ignored);
  }

 private:
  std::string path_;
};

std::u16string Wide(const std::string& text) { return {text.begin(), text.end()}; }

TEST(ThroughP11KitProxy, TheFirstTokenThatMakesGostKeysDoesTheWholeJob) {
  if (geteuid() != 0) GTEST_SKIP() << "the module file goes to " << kSystemModuleFolder << " (root only)";
  if (!FileExists(kProxyPath) || !FileExists(kSoftHsmPath) || !RunQuietly("command -v softhsm2-util")) {
    GTEST_SKIP() << "p11-kit's proxy or SoftHSM is not installed";
  }
  if (!GostOpenSslAvailable()) GTEST_SKIP() << "OpenSSL's GOST engine is not available";
  FreshTokenStore store;
  ASSERT_FALSE(store.Directory().empty());
  ASSERT_EQ(chdir(store.Directory().c_str()), 0);
  const std::string tokens = store.File("softhsm");
  std::filesystem::create_directory(tokens);
  std::ofstream(store.File("softhsm2.conf")) << "directories.tokendir = " << tokens << "\nobjectstore.backend = file\n";
  setenv("SOFTHSM2_CONF", store.File("softhsm2.conf").c_str(), 1);
  ASSERT_TRUE(RunQuietly(std::string("softhsm2-util --init-token --free --label generic --so-pin ") + kDefaultSoPin +
                         " --pin " + kDefaultUserPin));
  setenv("ZTPKCS11_STRICT", "1", 1);
  setenv("ZTCORE_MODULE", kProxyPath, 1);
  {
    ModuleFile moduleFile(store.Directory());
    ASSERT_TRUE(moduleFile.Written());
    ASSERT_EQ(Init(nullptr), 1) << std::hex << GetErrorCode();
  }

  const std::size_t entries = RegistryEntryCount();
  ASSERT_EQ(CreateContainer(u"made"), 1) << std::hex << GetErrorCode();
  const std::string madeRequest = store.File("made.req");
  const std::string newRequest = store.File("new.req");
  const std::u16string made = u"made";
  const std::u16string fresh = u"new";
  ZtCertRequest forMade = PersonRequest(made);
  ASSERT_EQ(CreateRequest(&forMade, Wide(madeRequest).c_str()), 1) << std::hex << GetErrorCode();
  ZtCertRequest forNew = PersonRequest(fresh);
  ASSERT_EQ(CreateCertificateRequest(&forNew, Wide(newRequest).c_str()), 1) << std::hex << GetErrorCode();

  TestCa ca(store.Directory());
  ASSERT_TRUE(ca.Ready()) << ca.Error();
  for (const std::string container : {"made", "new"}) {
    SCOPED_TRACE(container);
    const std::vector<uint8_t> der = ca.IssueFromRequest(store.File(container + ".req"));
    ASSERT_FALSE(der.empty()) << ca.Error();
    const std::string certificate = store.File(container + ".der");
    std::ofstream(certificate, std::ios::binary)
        .write(reinterpret_cast<const char*>(der.data()), static_cast<std::streamsize>(der.size()));
    ASSERT_EQ(SetCertificateToContainer(Wide(certificate).c_str(), Wide(container).c_str()), 1)
        << std::hex << GetErrorCode();
    const std::string readBack = store.File(container + ".pem");
    ASSERT_EQ(GetCertificate(Wide(container).c_str(), Wide(readBack).c_str()), 1) << std::hex << GetErrorCode();
    std::ifstream file(readBack);
    const std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    EXPECT_EQ(text.rfind("-----BEGIN CERTIFICATE-----", 0), 0u) << text;
  }
  EXPECT_EQ(RegistryEntryCount(), entries);
  unsetenv("ZTPKCS11_STRICT");
  unsetenv("SOFTHSM2_CONF");
}

}  // namespace
}  // namespace zt::test
