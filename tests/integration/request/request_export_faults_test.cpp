// CreateCertificateRequest and CreateRequest through the fault proxy, which counts every
// call that reaches the module: a failing createCSR leaves no key pair behind, and bad
// arguments are refused before any module call.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "../../unit/common/every_field_request.h"
#include "fixtures/fresh_token_store.h"
#include "request_inspection.h"
#include "runtime/allocation_registry.h"
#include "ztcore.h"

namespace zt::test {
namespace {

// Through the fault proxy, which counts every call that reaches the module.
class RequestExportsThroughProxy : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(store_.Directory().empty());
    ASSERT_EQ(chdir(store_.Directory().c_str()), 0);
    PutProxyInFront(FaultProxyPath(), store_.File("counts"));
    ASSERT_EQ(Init(nullptr), 1) << std::hex << GetErrorCode();
    registryBefore_ = RegistryEntryCount();
  }
  void TearDown() override {
    unsetenv("ZTFAULT_FAIL");
    unsetenv("ZTFAULT_COUNTS_FILE");
  }

  // A request that the fault proxy fails once as the fault says (ZTFAULT_FAIL): the export
  // fails with CKR_FUNCTION_FAILED and leaves no file, no block and no key, so that the
  // next attempt under the name succeeds.
  void ExpectFailedRequestLeavesNothing(const char* fault, const std::string& name) {
    setenv("ZTFAULT_FAIL", fault, 1);
    const std::u16string container = Wide(name);
    ZtCertRequest record = EveryField(1, container.c_str(), u"info@romashka.ru");
    std::u16string file = Wide(store_.File("request.csr"));
    EXPECT_EQ(CreateCertificateRequest(&record, file.c_str()), 0);
    EXPECT_EQ(GetErrorCode(), static_cast<uint32_t>(CKR_FUNCTION_FAILED));
    EXPECT_FALSE(FileExists(store_.File("request.csr")));
    EXPECT_EQ(RegistryEntryCount(), registryBefore_);
    {
      TokenView token(SoftTokenPath());
      EXPECT_TRUE(token.Find(CKO_PRIVATE_KEY, name).empty());
      EXPECT_TRUE(token.Find(CKO_PUBLIC_KEY, name).empty());
    }
    EXPECT_EQ(CreateCertificateRequest(&record, file.c_str()), 1) << std::hex << GetErrorCode();
    EXPECT_TRUE(DecodeRequestFile(store_.File("request.csr")).has_value());
  }

  // NOLINTNEXTLINE(misc-non-private-member-variables-in-classes): the fixture's state, for its test bodies
  FreshTokenStore store_;
  // NOLINTNEXTLINE(misc-non-private-member-variables-in-classes): the fixture's state, for its test bodies
  std::size_t registryBefore_ = 0;
};

TEST_F(RequestExportsThroughProxy, AFailingCreateCsrPassesItsCodeOnAndRemovesTheKeyPair) {
  ExpectFailedRequestLeavesNothing("createCSR:1:0x6", "refused");
}

// A module that answers CKR_OK to the key generation without giving handles made no
// key: no request may be written for it.
TEST_F(RequestExportsThroughProxy, AKeyGenerationWithoutHandlesFailsAndWritesNoRequest) {
  ExpectFailedRequestLeavesNothing("C_GenerateKeyPair:1:0", "hollow");
}

struct BadArgumentCase {
  const char* name;
  bool nullRecord;
  uint32_t kind;
  const char16_t* containerName;
  const char16_t* email;
};

TEST_F(RequestExportsThroughProxy, BadArgumentsFailBeforeAnyTokenWork) {
  const BadArgumentCase cases[] = {
      {"null record", true, 1, u"name", nullptr},
      {"null container name", false, 1, nullptr, nullptr},
      {"empty container name", false, 1, u"", nullptr},
      {"kind 0", false, 0, u"name", nullptr},
      {"kind 5", false, 5, u"name", nullptr},
      {"e-mail outside ASCII", false, 3, u"name", u"иван@пример.рф"},
      {"e-mail with a second general name", false, 3, u"name", u"a@b.ru,DNS:attacker.example"},
  };
  const std::string countsBefore = ReadWholeFile(store_.File("counts")).value_or("");
  ASSERT_NE(countsBefore, "");
  std::u16string file = Wide(store_.File("request.csr"));
  for (const BadArgumentCase& c : cases) {
    SCOPED_TRACE(c.name);
    ZtCertRequest record = EveryField(c.kind, c.containerName, c.email);
    const ZtCertRequest* argument = c.nullRecord ? nullptr : &record;
    EXPECT_EQ(CreateCertificateRequest(argument, file.c_str()), 0);
    EXPECT_EQ(GetErrorCode(), LIBR_ARGUMENTS_BAD);
    EXPECT_EQ(CreateRequest(argument, file.c_str()), 0);
    EXPECT_EQ(GetErrorCode(), LIBR_ARGUMENTS_BAD);
    EXPECT_EQ(RegistryEntryCount(), registryBefore_);
  }
  EXPECT_EQ(ReadWholeFile(store_.File("counts")).value_or(""), countsBefore) << "the module was called";
  EXPECT_FALSE(FileExists(store_.File("request.csr")));
}

}  // namespace
}  // namespace zt::test
