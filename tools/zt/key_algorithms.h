// The key algorithms of zt: the --key-algorithm, --paramset and --subject-rules options
// (which become the library's settings ZTCORE_KEY_ALGORITHM, ZTCORE_KEY_PARAMSET and
// ZTCORE_SUBJECT_RULES), and which algorithms a token's mechanism list allows.
#pragma once

#include <p11-kit/pkcs11.h>

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "command_line.h"

namespace zt::tool {

// --key-algorithm and --paramset; with subjectRules also --subject-rules.
std::vector<OptionDefinition> KeyOptions(bool subjectRules);

// Sets the library's settings from the options given; a UsageError for an algorithm or
// rules zt does not know. The parameter set is checked by the library (Init: 0x8000010).
void ApplyKeyOptions(const ParsedArguments& arguments);

// The names of the key algorithms whose key-pair generation and a signature mechanism
// are in the list, in zt's order, e.g. {"gost2001", "gost2012-256"}.
std::vector<std::string_view> AllowedKeyAlgorithms(std::span<const CK_MECHANISM_TYPE> mechanisms);

// The same as one text, e.g. "gost2001, gost2012-256"; "none" when there is none.
std::string KeyAlgorithmsAllowed(std::span<const CK_MECHANISM_TYPE> mechanisms);

}  // namespace zt::tool
