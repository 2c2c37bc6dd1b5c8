// A generic PKCS#11 module (SoftHSM) has no request-building vendor function, so the
// library builds the request itself; for a key that is no GOST key the request exports
// fail with CKR_KEY_TYPE_INCONSISTENT and leave nothing behind.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <string>

#include "fixtures/fresh_token_store.h"
#include "request_inspection.h"
#include "runtime/allocation_registry.h"
#include "ztcore.h"

namespace zt::test {
namespace {

constexpr char kSoftHsmPath[] = "/usr/lib/softhsm/libsofthsm2.so";

// Runs a command line whose parts are our own fixed texts and mkdtemp paths.
bool RunQuietly(const std::string& command) {
  // NOLINTNEXTLINE(cert-env33-c): the command line is the test's own (see above)
  return std::system((command + " >/dev/null 2>&1").c_str()) == 0;
}

TEST(RequestsOnAGenericModule, RefuseANonGostKeyWithoutAFile) {
  if (!FileExists(kSoftHsmPath) || !RunQuietly("command -v softhsm2-util") || !RunQuietly("command -v pkcs11-tool")) {
    GTEST_SKIP() << "SoftHSM or pkcs11-tool is not installed";
  }
  FreshTokenStore store(/*initialiseToken=*/false);
  ASSERT_FALSE(store.Directory().empty());
  ASSERT_EQ(chdir(store.Directory().c_str()), 0);
  const std::string tokens = store.File("softhsm");
  ASSERT_TRUE(RunQuietly("mkdir '" + tokens + "'"));
  std::ofstream(store.File("softhsm2.conf")) << "directories.tokendir = " << tokens << "\nobjectstore.backend = file\n";
  setenv("SOFTHSM2_CONF", store.File("softhsm2.conf").c_str(), 1);
  const std::string pin = kDefaultUserPin;
  ASSERT_TRUE(RunQuietly(std::string("softhsm2-util --init-token --free --label generic --so-pin ") + kDefaultSoPin +
                         " --pin " + pin));
  // A key pair under the container name "generic" (its CKA_ID in hexadecimal).
  ASSERT_TRUE(RunQuietly(std::string("pkcs11-tool --module ") + kSoftHsmPath + " --login --pin " + pin +
                         " --keypairgen --key-type EC:prime256v1 --id 67656e65726963"));
  setenv("ZTCORE_MODULE", kSoftHsmPath, 1);
  ASSERT_EQ(Init(nullptr), 1) << std::hex << GetErrorCode();

  std::size_t registryBefore = RegistryEntryCount();
  ZtCertRequest record{};
  record.kind = 3;
  record.containerName = u"generic";
  record.surname = u"Иванов";
  std::string file = store.File("request.csr");
  EXPECT_EQ(CreateRequest(&record, std::u16string(file.begin(), file.end()).c_str()), 0);
  EXPECT_EQ(GetErrorCode(), static_cast<uint32_t>(CKR_KEY_TYPE_INCONSISTENT));
  EXPECT_FALSE(FileExists(file));
  EXPECT_EQ(RegistryEntryCount(), registryBefore);
}

}  // namespace
}  // namespace zt::test
