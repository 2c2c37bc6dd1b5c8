// Exports called from several threads at once: they run one after the other (one export
// lock for the process), so a host replaced by Init is never used half torn down and no
// key pair is left half made. The last error code stays the process's, so the threads
// read only results here.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "../../unit/common/every_field_request.h"
#include "fixtures/fresh_token_store.h"
#include "fixtures/test_ca.h"
#include "token_test_support.h"
#include "ztcore.h"

namespace zt::test {
namespace {

std::u16string WideText(const std::string& ascii) { return {ascii.begin(), ascii.end()}; }

// Runs in the store's folder (ztcore.log goes there) with standard output silenced (Test
// prints every object); both are restored afterwards.
class QuietInStore {
 public:
  explicit QuietInStore(const FreshTokenStore& store) : savedOutput_(dup(1)) {
    char* current = getcwd(nullptr, 0);
    if (current != nullptr) previous_ = current;
    free(current);  // NOLINT(cppcoreguidelines-no-malloc): getcwd's buffer
    EXPECT_EQ(chdir(store.Directory().c_str()), 0);
    std::fflush(stdout);
    const int null = open("/dev/null", O_WRONLY);
    if (null >= 0) {
      dup2(null, 1);
      close(null);
    }
  }
  ~QuietInStore() {
    std::fflush(stdout);
    if (savedOutput_ >= 0) {
      dup2(savedOutput_, 1);
      close(savedOutput_);
    }
    if (!previous_.empty()) {
      EXPECT_EQ(chdir(previous_.c_str()), 0);
    }
  }
  QuietInStore(const QuietInStore&) = delete;
  QuietInStore& operator=(const QuietInStore&) = delete;

 private:
  int savedOutput_;
  std::string previous_;
};

// Every private key of the token has its public key under the same name, and the other
// way round.
void ExpectWholePairs(const std::vector<std::string>& names) {
  TokenView token;
  for (const std::string& name : names) {
    EXPECT_EQ(token.Objects(CKO_PRIVATE_KEY, name).size(), 1u) << name;
    EXPECT_EQ(token.Objects(CKO_PUBLIC_KEY, name).size(), 1u) << name;
  }
  EXPECT_EQ(token.Objects(CKO_PRIVATE_KEY).size(), names.size());
  EXPECT_EQ(token.Objects(CKO_PUBLIC_KEY).size(), names.size());
}

// One thread replaces the host again and again while three create containers: before the
// lock, a C_Login could run on a PIN that Init had just freed.
TEST(ExportThreads, InitWhileOthersCreateContainers) {
  constexpr int kCreators = 3;
  constexpr int kContainersEach = 8;
  constexpr int kInits = 12;
  FreshTokenStore store;
  std::vector<std::string> names;
  {
    QuietInStore quiet(store);
    ASSERT_EQ(Init(nullptr), 1);
    std::atomic<int> failedInits{0};
    std::atomic<int> failedCreations{0};
    std::vector<std::thread> threads;
    threads.emplace_back([&] {
      for (int i = 0; i < kInits; ++i) failedInits += Init(nullptr) == 1 ? 0 : 1;
    });
    for (int creator = 0; creator < kCreators; ++creator) {
      threads.emplace_back([&, creator] {
        for (int i = 0; i < kContainersEach; ++i) {
          const std::u16string name = WideText("c" + std::to_string(creator) + "-" + std::to_string(i));
          failedCreations += CreateContainer(name.c_str()) == 1 ? 0 : 1;
        }
      });
    }
    for (std::thread& thread : threads) thread.join();
    EXPECT_EQ(failedInits.load(), 0);
    EXPECT_EQ(failedCreations.load(), 0);
  }
  for (int creator = 0; creator < kCreators; ++creator) {
    for (int i = 0; i < kContainersEach; ++i) names.push_back("c" + std::to_string(creator) + "-" + std::to_string(i));
  }
  ExpectWholePairs(names);
}

// Eight threads, each calling every export in turn: each result is what the same calls
// give one after the other, and the token holds whole containers only.
TEST(ExportThreads, EightThreadsMixingEveryExport) {
  if (!GostOpenSslAvailable()) GTEST_SKIP() << "OpenSSL's GOST engine is not available";
  constexpr int kThreads = 8;
  constexpr int kRounds = 2;
  FreshTokenStore store;
  TestCa ca(store.Directory());
  ASSERT_TRUE(ca.Ready()) << ca.Error();
  std::vector<std::string> names = {"shared"};
  std::string certificatePath = store.File("shared.cer");
  std::vector<uint8_t> certificate;
  {
    QuietInStore quiet(store);
    ASSERT_EQ(Init(nullptr), 1);
    ZtCertRequest shared = EveryField(1, u"shared");
    ASSERT_EQ(CreateCertificateRequest(&shared, WideText(store.File("shared.req")).c_str()), 1);
    certificate = ca.IssueFromRequest(store.File("shared.req"));
    ASSERT_FALSE(certificate.empty()) << ca.Error();
    std::ofstream(certificatePath, std::ios::binary)
        .write(reinterpret_cast<const char*>(certificate.data()), static_cast<std::streamsize>(certificate.size()));

    std::atomic<int> failures{0};
    std::atomic<int> installed{0};
    auto expectOne = [&failures](int32_t result) { failures += result == 1 ? 0 : 1; };
    std::vector<std::thread> threads;
    threads.reserve(kThreads);
    for (int index = 0; index < kThreads; ++index) {
      threads.emplace_back([&, index] {
        for (int round = 0; round < kRounds; ++round) {
          const std::string tag = std::to_string(index) + "-" + std::to_string(round);
          const std::u16string container = WideText("k" + tag);
          const std::u16string requested = WideText("r" + tag);
          expectOne(Init(nullptr));
          expectOne(CreateContainer(container.c_str()));
          ZtCertRequest newRequest = EveryField(1, requested.c_str());
          expectOne(CreateCertificateRequest(&newRequest, WideText(store.File("new" + tag + ".req")).c_str()));
          ZtCertRequest existing = EveryField(2, container.c_str());
          expectOne(CreateRequest(&existing, WideText(store.File("existing" + tag + ".req")).c_str()));
          installed += SetCertificateToContainer(WideText(certificatePath).c_str(), u"shared");
          expectOne(GetCertificate(u"shared", WideText(store.File("got" + tag + ".cer")).c_str()) == 1 ||
                    installed.load() == 0);
          ::Test();  // the export, not GoogleTest's class
          void* block = AllocateMemory(64);
          failures += block != nullptr ? 0 : 1;
          FreeMemory(block);
          failures += GetErrorDescription(GetErrorCode()) != nullptr ? 0 : 1;
        }
      });
    }
    for (std::thread& thread : threads) thread.join();
    EXPECT_EQ(failures.load(), 0);
    EXPECT_EQ(installed.load(), 1);
    ASSERT_EQ(GetCertificate(u"shared", WideText(store.File("final.cer")).c_str()), 1);
  }
  for (int index = 0; index < kThreads; ++index) {
    for (int round = 0; round < kRounds; ++round) {
      const std::string tag = std::to_string(index) + "-" + std::to_string(round);
      names.push_back("k" + tag);
      names.push_back("r" + tag);
    }
  }
  ExpectWholePairs(names);
  TokenView token;
  EXPECT_EQ(token.Objects(CKO_CERTIFICATE, "shared").size(), 1u);
}

}  // namespace
}  // namespace zt::test
