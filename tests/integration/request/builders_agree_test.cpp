// The two request builders, the software token's createCSR and libztcore's own
// (ZTCORE_REQUEST_BUILDER=library), fed the same subjects: every kind, each field empty,
// names at their usual upper bound and past it, identifiers of every length from 9 to 16
// digits, non-ASCII text in every field, under both subject rules. For each, both succeed
// with the same CertificationRequestInfo or both fail with the same code.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <deque>
#include <string>
#include <vector>

#include "../../unit/common/every_field_request.h"
#include "fixtures/fresh_token_store.h"
#include "request_der_parts.h"
#include "request_inspection.h"
#include "ztcore.h"

namespace zt::test {
namespace {

constexpr char kBuilderSetting[] = "ZTCORE_REQUEST_BUILDER";
constexpr char kRulesSetting[] = "ZTCORE_SUBJECT_RULES";
constexpr char16_t kContainer[] = u"общий ключ";

struct SubjectCase {
  std::string name;
  ZtCertRequest record;
};

struct Outcome {
  int32_t result = 0;
  uint32_t code = 0;
  std::vector<uint8_t> body;
};

// The text members of the record that enter a subject, with their names.
struct Member {
  const char* name;
  const ZtUtf16Char* ZtCertRequest::*member;
};
constexpr Member kSubjectMembers[] = {
    {"ogrnip", &ZtCertRequest::ogrnip},
    {"snils", &ZtCertRequest::snils},
    {"givenName", &ZtCertRequest::givenName},
    {"surname", &ZtCertRequest::surname},
    {"commonName", &ZtCertRequest::commonName},
    {"locality", &ZtCertRequest::locality},
    {"stateOrProvince", &ZtCertRequest::stateOrProvince},
    {"country", &ZtCertRequest::country},
    {"email", &ZtCertRequest::email},
    {"inn", &ZtCertRequest::inn},
    {"ogrn", &ZtCertRequest::ogrn},
    {"organizationalUnit", &ZtCertRequest::organizationalUnit},
    {"organization", &ZtCertRequest::organization},
    {"title", &ZtCertRequest::title},
    {"street", &ZtCertRequest::street},
    {"kpp", &ZtCertRequest::kpp},
};

// Holds the texts the cases point to for the whole test.
class SubjectTable {
 public:
  SubjectTable() {
    for (uint32_t kind : {1u, 2u, 3u, 4u}) {
      Add("kind " + std::to_string(kind), EveryField(kind, kContainer));
      for (const Member& m : kSubjectMembers) {
        Add(std::string(m.name) + " empty, kind " + std::to_string(kind), With(kind, m.member, u""));
        Add(std::string(m.name) + " non-ASCII, kind " + std::to_string(kind), With(kind, m.member, u"Ёлки-ü№"));
      }
    }
    const struct {
      const ZtUtf16Char* ZtCertRequest::*member;
      const char* name;
      std::size_t limit;
    } bounded[] = {
        {&ZtCertRequest::commonName, "commonName", 64},  {&ZtCertRequest::organization, "organization", 64},
        {&ZtCertRequest::organizationalUnit, "unit", 64}, {&ZtCertRequest::title, "title", 64},
        {&ZtCertRequest::locality, "locality", 128},     {&ZtCertRequest::stateOrProvince, "state", 128},
        {&ZtCertRequest::street, "street", 128},         {&ZtCertRequest::surname, "surname", 64},
        {&ZtCertRequest::givenName, "givenName", 64},    {&ZtCertRequest::email, "email", 249},
    };
    for (const auto& b : bounded) {
      for (std::size_t length : {b.limit, b.limit + 1, b.limit + 100}) {
        std::u16string text = b.member == &ZtCertRequest::email ? std::u16string(length - 6, u'e') + u"@ya.ru"
                                                                 : std::u16string(length, u'Щ');
        Add(std::string(b.name) + " of " + std::to_string(length), With(1, b.member, Keep(text)));
      }
    }
    const struct {
      const ZtUtf16Char* ZtCertRequest::*member;
      const char* name;
      uint32_t kind;
    } identifiers[] = {
        {&ZtCertRequest::inn, "inn", 1},   {&ZtCertRequest::inn, "inn", 3},     {&ZtCertRequest::ogrn, "ogrn", 1},
        {&ZtCertRequest::ogrnip, "ogrnip", 2}, {&ZtCertRequest::snils, "snils", 3}, {&ZtCertRequest::kpp, "kpp", 1},
    };
    for (const auto& id : identifiers) {
      for (std::size_t digits = 9; digits <= 16; ++digits) {
        Add(std::string(id.name) + " of " + std::to_string(digits) + " digits, kind " + std::to_string(id.kind),
            With(id.kind, id.member, Keep(std::u16string(digits, u'7'))));
      }
      Add(std::string(id.name) + " with a space, kind " + std::to_string(id.kind),
          With(id.kind, id.member, u"77012 34567"));
    }
  }

  const std::vector<SubjectCase>& Cases() const { return cases_; }

 private:
  void Add(std::string name, ZtCertRequest record) { cases_.push_back({std::move(name), record}); }
  const char16_t* Keep(std::u16string text) { return texts_.emplace_back(std::move(text)).c_str(); }
  static ZtCertRequest With(uint32_t kind, const ZtUtf16Char* ZtCertRequest::*member, const char16_t* value) {
    ZtCertRequest record = EveryField(kind, kContainer);
    record.*member = value;
    return record;
  }

  std::vector<SubjectCase> cases_;
  std::deque<std::u16string> texts_;  // stable addresses
};

class RequestBuilders : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(store_.Directory().empty());
    ASSERT_EQ(chdir(store_.Directory().c_str()), 0);
    ASSERT_EQ(Init(nullptr), 1) << std::hex << GetErrorCode();
    ASSERT_EQ(CreateContainer(kContainer), 1) << std::hex << GetErrorCode();
  }
  void TearDown() override {
    unsetenv(kBuilderSetting);
    unsetenv(kRulesSetting);
  }

  // A request for the one container through the builder the setting names.
  Outcome RequestThrough(const char* builder, const ZtCertRequest& record) {
    setenv(kBuilderSetting, builder, 1);
    const std::string path = store_.File("request.csr");
    unlink(path.c_str());
    // Only a failure sets the code (CreateRequest keeps an earlier one), so only failures
    // compare it.
    Outcome outcome;
    outcome.result = CreateRequest(&record, Wide(path).c_str());
    outcome.code = GetErrorCode();
    if (outcome.result == 1) {
      std::optional<DecodedRequest> decoded = DecodeRequestFile(path);
      EXPECT_TRUE(decoded.has_value());
      if (decoded) outcome.body = SplitRequest(decoded->der).value_or(RequestParts{}).body;
    }
    return outcome;
  }

  // NOLINTNEXTLINE(misc-non-private-member-variables-in-classes): the fixture's state, for its test bodies
  FreshTokenStore store_;
};

TEST_F(RequestBuilders, EitherBothMakeTheSameBodyOrBothFailWithTheSameCode) {
  const SubjectTable table;
  int succeeded = 0;
  int failed = 0;
  for (const char* rules : {"2011", "2021"}) {
    setenv(kRulesSetting, rules, 1);
    for (const SubjectCase& c : table.Cases()) {
      SCOPED_TRACE(c.name + ", rules of " + rules);
      const Outcome module = RequestThrough("module", c.record);
      const Outcome library = RequestThrough("library", c.record);
      ASSERT_EQ(module.result, library.result) << std::hex << "module 0x" << module.code << ", library 0x"
                                               << library.code;
      if (module.result == 1) {
        EXPECT_FALSE(module.body.empty());
        EXPECT_EQ(module.body, library.body);
        ++succeeded;
      } else {
        EXPECT_EQ(module.code, library.code) << std::hex;
        ++failed;
      }
    }
  }
  // The table reaches both outcomes.
  EXPECT_GT(succeeded, 0);
  EXPECT_GT(failed, 0);
}

}  // namespace
}  // namespace zt::test
