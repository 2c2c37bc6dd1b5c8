// Checks of request fields before any token work: the Russian registration numbers
// with their check digits (INN of 10 or 12 digits, OGRN 13, OGRNIP 15, SNILS 11), KPP (9
// characters), the country (two letters), and the fields each kind of request needs.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zt::tool {

// True when every character is an ASCII digit (and for "").
bool AllDigits(std::string_view value);

// What is wrong with the value of the field, or nullopt. checkDigits false checks the
// form only (length and characters).
std::optional<std::string> CheckIdentifier(std::string_view field, std::string_view value, bool checkDigits);

// The fields a request of the kind needs ("inn", "common-name", ...); none for an unknown kind.
std::vector<std::string_view> FieldsKindNeeds(std::string_view kind);

// A UsageError naming the first field that fails its check, or that the kind needs and
// lacks ("inn" for "organisation" ...). `values` maps field names to values. Under the
// 2011 subject rules the INN attribute has twelve digits, so an organisation's ten-digit
// INN is refused there with the way out (00 first, or the 2021 rules).
void CheckRequestFields(std::string_view kind, const std::map<std::string, std::string>& values, bool checkDigits,
                        bool innHasTwelveDigits);

// The values as the request takes them: blanks around each value removed, and a SNILS
// written as on the card ("112-233-445 95") reduced to its eleven digits.
void NormaliseFieldValues(std::map<std::string, std::string>& values);

// True unless the request goes by the 2021 subject rules (--subject-rules, else
// ZTCORE_SUBJECT_RULES).
bool InnHasTwelveDigits(const std::optional<std::string>& subjectRulesOption);

}  // namespace zt::tool
