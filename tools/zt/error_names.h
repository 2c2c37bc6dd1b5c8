// The names of error codes as guides and forums write them (CKR_PIN_INCORRECT,
// LIBR_CONTAINER_NOT_FOUND) with a short English sentence each, and the failure message
// built from them. The Russian description always comes from the library.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace zt::tool {

struct ErrorName {
  uint32_t code;
  std::string_view name;
  std::string_view english;
};

// Sorted by code.
std::span<const ErrorName> ErrorNames();
// Null for a code without a name.
const ErrorName* FindErrorName(uint32_t code);

// True when LC_ALL, else LC_MESSAGES, else LANG names a Russian locale ("ru...").
bool RussianMessages();

// "error 0x<code> (<NAME>): <Russian description>", followed by the English sentence
// unless the messages are Russian, then the detail (a sentence of zt's own: what the
// code was about, what to do), if any. Without a name the parenthesis is left out. The
// code of a PKCS#11 call names the function in the parenthesis as pkcs11-tool's p11_fatal
// does: "error 0xa0 (C_Login: CKR_PIN_INCORRECT): ...".
std::string FailureText(uint32_t code, std::string_view russianDescription, bool russian, std::string_view detail = {},
                        std::string_view function = {});

}  // namespace zt::tool
