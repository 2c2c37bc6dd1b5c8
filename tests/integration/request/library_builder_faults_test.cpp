// Requests built by the library through the fault proxy: every signing call that fails
// (C_GetMechanismList, C_SignInit, C_Sign, C_DigestInit, C_Digest) fails the export with
// the module's code, leaves no key pair and releases every block; a token that lists no
// one-step mechanism has the digest made on the token, or on the host when it lists no
// digest either; one that cannot sign with the key at all fails with CKR_MECHANISM_INVALID.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "../../unit/common/every_field_request.h"
#include "fixtures/proxy_call_counts.h"
#include "fixtures/fresh_token_store.h"
#include "request_inspection.h"
#include "runtime/allocation_registry.h"
#include "ztcore.h"

namespace zt::test {
namespace {

// CKM_GOSTR3410 0x1201, CKM_GOSTR3410_WITH_GOSTR3411 0x1202, CKM_GOSTR3411 0x1210.
constexpr char kNoOneStep[] = "0x1202";
constexpr char kNoOneStepNoDigest[] = "0x1202,0x1210";
constexpr char kNoSigning[] = "0x1201,0x1202";

class LibraryBuilderFaults : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(store_.Directory().empty());
    ASSERT_EQ(chdir(store_.Directory().c_str()), 0);
    PutProxyInFront(FaultProxyPath(), Counts());
    setenv("ZTCORE_REQUEST_BUILDER", "library", 1);
    ASSERT_EQ(Init(nullptr), 1) << std::hex << GetErrorCode();
    registryBefore_ = RegistryEntryCount();
  }
  void TearDown() override {
    for (const char* name : {"ZTFAULT_FAIL", "ZTFAULT_FAIL_AFTER", "ZTFAULT_HIDE_MECHANISMS", "ZTFAULT_COUNTS_FILE",
                             "ZTCORE_REQUEST_BUILDER", "ZTCORE_MODULE"}) {
      unsetenv(name);
    }
  }

  std::string Counts() const { return store_.File("counts"); }
  unsigned long Calls(const char* function) const { return ReadCallCount(Counts(), function); }

  // NOLINTNEXTLINE(misc-non-private-member-variables-in-classes): the fixture's state, for its test bodies
  FreshTokenStore store_;
  // NOLINTNEXTLINE(misc-non-private-member-variables-in-classes): the fixture's state, for its test bodies
  std::size_t registryBefore_ = 0;
};

struct SigningFault {
  const char* name;
  const char* hidden;  // ZTFAULT_HIDE_MECHANISMS, "" for none
  const char* rule;    // ZTFAULT_FAIL, "" for none
  // ZTFAULT_FAIL_AFTER: the call reaches the module first, so that an operation the
  // module ends on its own is not left active there by the injected failure.
  const char* ruleAfter;
  CK_RV expected;
};

TEST_F(LibraryBuilderFaults, EveryFailingSigningStepFailsTheExportAndRemovesTheKeyPair) {
  const SigningFault faults[] = {
      {"mechanism count", "", "C_GetMechanismList:1+:0x30", "", CKR_DEVICE_ERROR},
      {"mechanism list", "", "C_GetMechanismList:2+:0x30", "", CKR_DEVICE_ERROR},
      {"sign init", "", "C_SignInit:1+:0x68", "", CKR_KEY_FUNCTION_NOT_PERMITTED},
      {"sign", "", "", "C_Sign:1+:0x6", CKR_FUNCTION_FAILED},
      {"digest init", kNoOneStep, "C_DigestInit:1+:0x70", "", CKR_MECHANISM_INVALID},
      {"digest", kNoOneStep, "", "C_Digest:1+:0x30", CKR_DEVICE_ERROR},
      {"raw sign", kNoOneStep, "", "C_Sign:1+:0x6", CKR_FUNCTION_FAILED},
      {"no mechanism for the key", kNoSigning, "", "", CKR_MECHANISM_INVALID},
  };
  const std::u16string file = Wide(store_.File("request.csr"));
  for (const SigningFault& fault : faults) {
    SCOPED_TRACE(fault.name);
    setenv("ZTFAULT_HIDE_MECHANISMS", fault.hidden, 1);
    setenv("ZTFAULT_FAIL", fault.rule, 1);
    setenv("ZTFAULT_FAIL_AFTER", fault.ruleAfter, 1);
    ZtCertRequest record = EveryField(1, u"отказ", u"info@romashka.ru");
    EXPECT_EQ(CreateCertificateRequest(&record, file.c_str()), 0);
    EXPECT_EQ(GetErrorCode(), static_cast<uint32_t>(fault.expected));
    EXPECT_FALSE(FileExists(store_.File("request.csr")));
    EXPECT_EQ(RegistryEntryCount(), registryBefore_);
    TokenView token(SoftTokenPath());
    EXPECT_TRUE(token.Find(CKO_PRIVATE_KEY, "отказ").empty());
    EXPECT_TRUE(token.Find(CKO_PUBLIC_KEY, "отказ").empty());
  }
}

struct DigestPlace {
  const char* name;
  const char* hidden;
  unsigned long tokenDigests;  // C_Digest calls per request
  unsigned long signatures;    // C_Sign calls per request
};

TEST_F(LibraryBuilderFaults, TheDigestIsMadeOnTheTokenOrOnTheHostWhenNoOneStepMechanismIsListed) {
  const DigestPlace places[] = {
      {"one-step mechanism", "", 0, 1},
      {"digest on the token", kNoOneStep, 1, 1},
      {"digest on the host", kNoOneStepNoDigest, 0, 1},
  };
  int container = 0;
  for (const DigestPlace& place : places) {
    SCOPED_TRACE(place.name);
    setenv("ZTFAULT_HIDE_MECHANISMS", place.hidden, 1);
    const std::u16string name = u"место" + std::u16string(1, static_cast<char16_t>(u'0' + container++));
    ZtCertRequest record = EveryField(2, name.c_str(), u"info@romashka.ru");
    const std::string path = store_.File(std::string("request") + std::to_string(container) + ".csr");
    const unsigned long digestsBefore = Calls("C_Digest");
    const unsigned long signaturesBefore = Calls("C_Sign");
    ASSERT_EQ(CreateCertificateRequest(&record, Wide(path).c_str()), 1) << std::hex << GetErrorCode();
    EXPECT_EQ(Calls("C_Digest") - digestsBefore, place.tokenDigests);
    EXPECT_EQ(Calls("C_Sign") - signaturesBefore, place.signatures);
    EXPECT_EQ(RegistryEntryCount(), registryBefore_);
    std::string output;
    EXPECT_TRUE(OpensslVerifiesRequest(path, &output)) << output;
  }
}

TEST_F(LibraryBuilderFaults, AFailingSignatureForAnExistingContainerLeavesItsKeyPair) {
  ZtCertRequest record = EveryField(3, u"остаётся", nullptr);
  const std::u16string file = Wide(store_.File("request.csr"));
  ASSERT_EQ(CreateCertificateRequest(&record, file.c_str()), 1) << std::hex << GetErrorCode();
  ASSERT_EQ(unlink(store_.File("request.csr").c_str()), 0);
  setenv("ZTFAULT_FAIL_AFTER", "C_Sign:1+:0x6", 1);
  EXPECT_EQ(CreateRequest(&record, file.c_str()), 0);
  EXPECT_EQ(GetErrorCode(), static_cast<uint32_t>(CKR_FUNCTION_FAILED));
  EXPECT_FALSE(FileExists(store_.File("request.csr")));
  EXPECT_EQ(RegistryEntryCount(), registryBefore_);
  TokenView token(SoftTokenPath());
  EXPECT_EQ(token.Find(CKO_PRIVATE_KEY, "остаётся").size(), 1u);
  EXPECT_EQ(token.Find(CKO_PUBLIC_KEY, "остаётся").size(), 1u);
}

}  // namespace
}  // namespace zt::test
