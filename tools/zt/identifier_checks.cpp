// The identifier and kind checks.
#include "identifier_checks.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <span>
#include <vector>

#include "request_fields.h"
#include "tool_errors.h"
#include "translation.h"

namespace zt::tool {

bool AllDigits(std::string_view value) {
  return std::ranges::all_of(value, [](char c) { return c >= '0' && c <= '9'; });
}

namespace {

int Digit(std::string_view value, std::size_t i) { return value[i] - '0'; }

// sum(weights[i] * digit[i]) mod 11 mod 10: the INN check digit.
int WeightedCheck(std::string_view value, std::span<const int> weights) {
  int sum = 0;
  for (std::size_t i = 0; i < weights.size(); ++i) sum += weights[i] * Digit(value, i);
  return sum % 11 % 10;
}

bool LegalEntityInnHolds(std::string_view value) {
  constexpr std::array kTen = {2, 4, 10, 3, 5, 9, 4, 6, 8};
  return WeightedCheck(value, kTen) == Digit(value, 9);
}

bool InnDigitsHold(std::string_view value) {
  constexpr std::array kEleven = {7, 2, 4, 10, 3, 5, 9, 4, 6, 8};
  constexpr std::array kTwelve = {3, 7, 2, 4, 10, 3, 5, 9, 4, 6, 8};
  if (value.size() == 10) return LegalEntityInnHolds(value);
  const bool personal =
      WeightedCheck(value, kEleven) == Digit(value, 10) && WeightedCheck(value, kTwelve) == Digit(value, 11);
  // A legal entity's INN padded to twelve digits with "00", as the subject carries it.
  return personal || (value.starts_with("00") && LegalEntityInnHolds(value.substr(2)));
}

// The number formed by the digits but the last, modulo the divisor, modulo 10.
bool RemainderDigitHolds(std::string_view value, int divisor) {
  int remainder = 0;
  for (std::size_t i = 0; i + 1 < value.size(); ++i) remainder = (remainder * 10 + Digit(value, i)) % divisor;
  return remainder % 10 == Digit(value, value.size() - 1);
}

// Weights 9 down to 1 over the first nine digits; a sum of 100 or 101 gives 00, larger
// sums are taken modulo 101 first. Numbers up to 001-001-998 carry no check.
bool SnilsDigitsHold(std::string_view value) {
  if (value.substr(0, 9) <= "001001998") return true;
  int sum = 0;
  for (std::size_t i = 0; i < 9; ++i) sum += static_cast<int>(9 - i) * Digit(value, i);
  if (sum > 101) sum %= 101;
  const int check = sum == 100 || sum == 101 ? 0 : sum;
  return check == Digit(value, 9) * 10 + Digit(value, 10);
}

// Four digits of the tax office, two digits or capital Latin letters of the reason, three digits.
bool KppFormHolds(std::string_view value) {
  if (value.size() != 9) return false;
  for (std::size_t i = 0; i < 9; ++i) {
    const char c = value[i];
    const bool digit = c >= '0' && c <= '9';
    if (!digit && !((i == 4 || i == 5) && c >= 'A' && c <= 'Z')) return false;
  }
  return true;
}

bool CountryFormHolds(std::string_view value) {
  return value.size() == 2 && std::all_of(value.begin(), value.end(), [](char c) { return c >= 'A' && c <= 'Z'; });
}

std::optional<std::string> CheckInn(std::string_view value, bool checkDigits) {
  if ((value.size() != 10 && value.size() != 12) || !AllDigits(value)) return Tr("must be 10 or 12 digits");
  if (checkDigits && !InnDigitsHold(value)) return Tr("has wrong check digits");
  return std::nullopt;
}

// OGRN (13 digits, check modulo 11) and OGRNIP (15 digits, modulo 13).
std::optional<std::string> CheckRegistrationNumber(std::string_view value, std::size_t length, int divisor,
                                                   bool checkDigits) {
  if (value.size() != length || !AllDigits(value)) return TrFormat("must be %zu digits", length);
  if (checkDigits && !RemainderDigitHolds(value, divisor)) return Tr("has a wrong check digit");
  return std::nullopt;
}

std::optional<std::string> CheckSnils(std::string_view value, bool checkDigits) {
  if (value.size() != 11 || !AllDigits(value)) return Tr("must be 11 digits");
  if (checkDigits && !SnilsDigitsHold(value)) return Tr("has wrong check digits");
  return std::nullopt;
}

// What the library accepts in the subject: printable ASCII without blanks and commas,
// with an '@', up to 249 characters.
bool EmailAddressHolds(std::string_view value) {
  constexpr std::size_t kLongest = 249;
  if (value.empty() || value.size() > kLongest || value.find('@') == std::string_view::npos) return false;
  return std::all_of(value.begin(), value.end(), [](char c) { return c > ' ' && c <= '~' && c != ','; });
}

struct KindNeeds {
  std::string_view kind;
  std::array<std::string_view, 5> fields;  // "" fills the rest
};

constexpr std::array kKindNeeds = {
    KindNeeds{"entrepreneur", {"common-name", "surname", "given-name", "ogrnip", "snils"}},
    KindNeeds{"organisation", {"common-name", "organization", "ogrn", "inn", ""}},
    KindNeeds{"person", {"common-name", "surname", "given-name", "snils", ""}},
};

}  // namespace

std::optional<std::string> CheckIdentifier(std::string_view field, std::string_view value, bool checkDigits) {
  if (field == "inn") return CheckInn(value, checkDigits);
  if (field == "ogrn") return CheckRegistrationNumber(value, 13, 11, checkDigits);
  if (field == "ogrnip") return CheckRegistrationNumber(value, 15, 13, checkDigits);
  if (field == "snils") return CheckSnils(value, checkDigits);
  if (field == "kpp" && !KppFormHolds(value)) {
    return Tr("must be 9 characters: digits, the 5th and 6th may be capital Latin letters");
  }
  if (field == "country" && !CountryFormHolds(value)) return Tr("must be two capital Latin letters (RU)");
  return std::nullopt;
}

std::vector<std::string_view> FieldsKindNeeds(std::string_view kind) {
  std::vector<std::string_view> fields;
  const auto* const needs = std::ranges::find(kKindNeeds, kind, &KindNeeds::kind);
  if (needs == kKindNeeds.end()) return fields;
  for (const std::string_view field : needs->fields) {
    if (!field.empty()) fields.push_back(field);
  }
  return fields;
}

void NormaliseFieldValues(std::map<std::string, std::string>& values) {
  for (auto& [field, value] : values) {
    const auto first = value.find_first_not_of(" \t");
    value = first == std::string::npos ? "" : value.substr(first, value.find_last_not_of(" \t") - first + 1);
    if (field == "snils" && value.find_first_not_of("0123456789- ") == std::string::npos) {
      std::string digits;
      for (const char c : value) {
        if (c != '-' && c != ' ') digits += c;
      }
      if (digits.size() == 11) value = digits;
    }
  }
}

bool InnHasTwelveDigits(const std::optional<std::string>& subjectRulesOption) {
  if (subjectRulesOption) return *subjectRulesOption != "2021";
  const char* setting = std::getenv("ZTCORE_SUBJECT_RULES");
  return setting == nullptr || std::string_view(setting) != "2021";
}

void CheckRequestFields(std::string_view kindName, const std::map<std::string, std::string>& values, bool checkDigits,
                        bool innHasTwelveDigits) {
  const std::string kind = CanonicalKindName(kindName);
  for (const auto& [field, value] : values) {
    if (const auto problem = CheckIdentifier(field, value, checkDigits)) {
      throw UsageError(TrFormat("--%s '%s' %s", field.c_str(), value.c_str(), problem->c_str()));
    }
    if (field == "email" && !EmailAddressHolds(value)) {
      throw UsageError(
          TrFormat("--email '%s' is not an address the request can carry (ASCII, one @, no blanks or "
                   "commas, at most 249 characters)",
                   value.c_str()));
    }
    if (field == "inn" && value.size() == 12 && !innHasTwelveDigits && kind == "organisation") {
      std::string message =
          TrFormat("--inn '%s': under the 2021 subject rules an organisation's INN has ten digits", value.c_str());
      if (value.starts_with("00")) message += TrFormat("; write %s", value.substr(2).c_str());
      throw UsageError(message);
    }
    if (field == "inn" && value.size() == 10 && innHasTwelveDigits) {
      throw UsageError(TrFormat(
          "--inn '%s': under the 2011 subject rules the INN has twelve digits; write 00%s, or use --subject-rules 2021",
          value.c_str(), value.c_str()));
    }
  }
  for (const std::string_view field : FieldsKindNeeds(kind)) {
    const auto found = values.find(std::string(field));
    if (found == values.end() || found->second.empty()) {
      throw UsageError(TrFormat("a request of kind %s needs --%s", kind.c_str(), std::string(field).c_str()));
    }
  }
}

}  // namespace zt::tool
