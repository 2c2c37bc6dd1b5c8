// The library on a store that cannot be written: every reading export works (Init, the
// certificate back, a request for an existing container, the dump), and an export that
// would change the token fails with the module's write-protection code.
#include "fixtures/read_only_store.h"

#include <gtest/gtest.h>
#include <p11-kit/pkcs11.h>
#include <sys/stat.h>

#include <string>

#include "fixtures/fresh_token_store.h"
#include "fixtures/process_race.h"
#include "forked_library.h"
#include "ztcore.h"

namespace zt::test {
namespace {

enum Step : int { kAllDone = 0, kInit, kGetCertificate, kCreateRequest, kCreateContainer };

TEST(ReadOnlyStore, ServesEveryReadingExportAndRefusesChanges) {
  FreshTokenStore store;
  const std::u16string certificate = PrepareContainerAndCertificate(store, "kept");
  auto installed = RaceProcesses(1, [&](int, const StartLine& start) {
    const bool ready = InitialiseInChild(store);
    start.Wait();
    return ready && SetCertificateToContainer(certificate.c_str(), u"kept") == 1 ? 0 : 1;
  });
  ASSERT_EQ(installed[0], 0);
  // The outputs go to a folder anyone may write to: the reader may be nobody.
  const std::string outputs = store.File("outputs");
  ASSERT_EQ(mkdir(outputs.c_str(), 0777), 0);
  ASSERT_EQ(chmod(outputs.c_str(), 0777), 0);
  const std::u16string certificateOut = std::u16string(outputs.begin(), outputs.end()) + u"/kept.cer";
  const std::u16string requestOut = std::u16string(outputs.begin(), outputs.end()) + u"/kept.csr";

  const int failedStep = InReadOnlyStore(store, [&] {
    if (!InitialiseInChild(store)) return static_cast<int>(kInit);
    if (GetCertificate(u"kept", certificateOut.c_str()) != 1) return static_cast<int>(kGetCertificate);
    ZtCertRequest request{};
    request.kind = ZT_REQUEST_PERSON;
    request.containerName = u"kept";
    request.commonName = u"Иванов Иван";
    request.country = u"RU";
    if (CreateRequest(&request, requestOut.c_str()) != 1) return static_cast<int>(kCreateRequest);
    ::Test();  // the dump
    if (CreateContainer(u"new") != 0 || GetErrorCode() != CKR_TOKEN_WRITE_PROTECTED) {
      return static_cast<int>(kCreateContainer);
    }
    return static_cast<int>(kAllDone);
  });
  EXPECT_EQ(failedStep, kAllDone);
}

}  // namespace
}  // namespace zt::test
