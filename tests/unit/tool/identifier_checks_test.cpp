// The identifier checks of zt request: forms, check digits, and the fields of each kind.
#include "identifier_checks.h"

#include <gtest/gtest.h>

#include "tool_errors.h"

namespace zt::tool {
namespace {

TEST(IdentifierChecks, ValidIdentifiersPassAndEachFaultIsNamed) {
  const struct {
    const char* field;
    const char* value;
    const char* problem;  // null: valid
  } cases[] = {
      {"inn", "7707083893", nullptr},
      {"inn", "500100732259", nullptr},
      {"inn", "007707083893", nullptr},  // a legal entity's INN padded to twelve digits
      {"inn", "7707083894", "has wrong check digits"},
      {"inn", "123456789012", "has wrong check digits"},
      {"inn", "77070838", "must be 10 or 12 digits"},
      {"inn", "77070838a3", "must be 10 or 12 digits"},
      {"ogrn", "1027700132195", nullptr},
      {"ogrn", "1027700132196", "has a wrong check digit"},
      {"ogrn", "102770013219", "must be 13 digits"},
      {"ogrnip", "304500116000157", nullptr},
      {"ogrnip", "304500116000158", "has a wrong check digit"},
      {"ogrnip", "3045001160001570", "must be 15 digits"},
      {"snils", "11223344595", nullptr},
      {"snils", "00100199800", nullptr},  // the first numbers carry no check
      {"snils", "12345678901", "has wrong check digits"},
      {"snils", "1122334459", "must be 11 digits"},
      {"kpp", "773601001", nullptr},
      {"kpp", "7736AB001", nullptr},
      {"kpp", "77360100", "must be 9 characters"},
      {"kpp", "AB3601001", "must be 9 characters"},
      {"country", "RU", nullptr},
      {"country", "ru", "two capital Latin letters"},
      {"country", "RUS", "two capital Latin letters"},
      {"surname", "anything at all", nullptr},
  };
  for (const auto& testCase : cases) {
    const auto problem = CheckIdentifier(testCase.field, testCase.value, true);
    if (testCase.problem == nullptr) {
      EXPECT_FALSE(problem.has_value()) << testCase.field << " " << testCase.value << ": " << *problem;
    } else {
      ASSERT_TRUE(problem.has_value()) << testCase.field << " " << testCase.value;
      EXPECT_NE(problem->find(testCase.problem), std::string::npos) << *problem;
    }
  }
}

TEST(IdentifierChecks, WithoutCheckDigitsOnlyTheFormCounts) {
  EXPECT_FALSE(CheckIdentifier("inn", "123456789012", false).has_value());
  EXPECT_FALSE(CheckIdentifier("snils", "12345678901", false).has_value());
  EXPECT_FALSE(CheckIdentifier("ogrn", "1027700132196", false).has_value());
  EXPECT_TRUE(CheckIdentifier("inn", "12345", false).has_value());
}

TEST(IdentifierChecks, EachKindNeedsItsFields) {
  const std::map<std::string, std::string> person = {
      {"common-name", "Иванов Иван"}, {"surname", "Иванов"}, {"given-name", "Иван"}, {"snils", "11223344595"}};
  EXPECT_NO_THROW(CheckRequestFields("person", person, true, true));
  auto withoutSnils = person;
  withoutSnils.erase("snils");
  try {
    CheckRequestFields("person", withoutSnils, true, true);
    ADD_FAILURE() << "no error";
  } catch (const UsageError& error) {
    EXPECT_STREQ(error.what(), "a request of kind person needs --snils");
  }
  EXPECT_THROW(CheckRequestFields("entrepreneur", person, true, true), UsageError);  // no OGRNIP
  auto badInn = person;
  badInn["inn"] = "123456789012";
  try {
    CheckRequestFields("person", badInn, true, true);
    ADD_FAILURE() << "no error";
  } catch (const UsageError& error) {
    EXPECT_STREQ(error.what(), "--inn '123456789012' has wrong check digits");
  }
  EXPECT_NO_THROW(CheckRequestFields("person", badInn, false, true));
  const std::map<std::string, std::string> organisation = {{"common-name", "ООО Ромашка"},
                                                           {"organization", "ООО Ромашка"},
                                                           {"ogrn", "1027700132195"},
                                                           {"inn", "7707083893"}};
  EXPECT_NO_THROW(CheckRequestFields("organisation", organisation, true, false));  // the 2021 rules
  try {
    CheckRequestFields("organisation", organisation, true, true);
    ADD_FAILURE() << "no error";
  } catch (const UsageError& error) {
    EXPECT_NE(std::string(error.what()).find("write 007707083893, or use --subject-rules 2021"), std::string::npos)
        << error.what();
  }
  auto padded = organisation;
  padded["inn"] = "007707083893";
  EXPECT_NO_THROW(CheckRequestFields("organisation", padded, true, true));
}

}  // namespace
}  // namespace zt::tool
