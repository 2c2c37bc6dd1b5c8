// A null output path fails the request exports at the write, with 0x8000014, after every
// other check: a bad kind, an existing or a missing container and a wrong PIN keep their
// own codes, and a key pair made on the way is removed again.
#include <gtest/gtest.h>
#include <unistd.h>

#include <functional>
#include <string>

#include "../../unit/common/every_field_request.h"
#include "fixtures/fresh_token_store.h"
#include "request_inspection.h"
#include "ztcore.h"

namespace zt::test {
namespace {

class NullOutputPath : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(store_.Directory().empty());
    ASSERT_EQ(chdir(store_.Directory().c_str()), 0);
  }

  // NOLINTNEXTLINE(misc-non-private-member-variables-in-classes): the fixture's state, for its test bodies
  FreshTokenStore store_;
};

TEST_F(NullOutputPath, FailsAfterTheChecksOfKindAndContainer) {
  ASSERT_EQ(Init(nullptr), 1) << std::hex << GetErrorCode();
  ASSERT_EQ(CreateContainer(u"taken"), 1) << std::hex << GetErrorCode();
  const ZtCertRequest kindZero = EveryField(0, u"fresh");
  const ZtCertRequest taken = EveryField(1, u"taken");
  const ZtCertRequest fresh = EveryField(1, u"fresh");
  const ZtCertRequest missing = EveryField(1, u"missing");
  const struct {
    const char* name;
    std::function<int32_t()> call;
    uint32_t code;
  } cases[] = {
      {"new request of kind 0", [&] { return CreateCertificateRequest(&kindZero, nullptr); }, LIBR_ARGUMENTS_BAD},
      {"new request for an existing container", [&] { return CreateCertificateRequest(&taken, nullptr); },
       LIBR_CONTAINER_EXISTS},
      {"new request otherwise", [&] { return CreateCertificateRequest(&fresh, nullptr); }, LIBR_FILE_ERROR},
      {"request of kind 0", [&] { return CreateRequest(&kindZero, nullptr); }, LIBR_ARGUMENTS_BAD},
      {"request for no container", [&] { return CreateRequest(&missing, nullptr); }, LIBR_CONTAINER_NOT_FOUND},
      {"request otherwise", [&] { return CreateRequest(&taken, nullptr); }, LIBR_FILE_ERROR},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.call(), 0);
    EXPECT_EQ(GetErrorCode(), c.code) << std::hex << GetErrorCode();
  }
  // The new request's key pair was made and removed again.
  TokenView token(SoftTokenPath());
  EXPECT_TRUE(token.Find(CKO_PRIVATE_KEY, "fresh").empty());
  EXPECT_TRUE(token.Find(CKO_PUBLIC_KEY, "fresh").empty());
  EXPECT_EQ(token.Find(CKO_PRIVATE_KEY, "taken").size(), 1u);
}

// The PIN is checked at the login, before the write: a wrong one gives the module's code.
TEST_F(NullOutputPath, FailsAfterTheLoginOfAWrongPin) {
  ASSERT_EQ(Init(u"0000"), 1) << std::hex << GetErrorCode();
  const ZtCertRequest record = EveryField(1, u"any");
  EXPECT_EQ(CreateCertificateRequest(&record, nullptr), 0);
  EXPECT_EQ(GetErrorCode(), CKR_PIN_INCORRECT) << std::hex << GetErrorCode();
  EXPECT_EQ(CreateRequest(&record, nullptr), 0);
  EXPECT_EQ(GetErrorCode(), CKR_PIN_INCORRECT) << std::hex << GetErrorCode();
}

}  // namespace
}  // namespace zt::test
