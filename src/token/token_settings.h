// The library's settings read from the environment: the PINs used when nobody passes one,
// who builds requests, and which token to use. Built-in PIN defaults come from the build
// (ZT_DEFAULT_USER_PIN, ZT_DEFAULT_SO_PIN); ZTCORE_DEFAULT_USER_PIN and
// ZTCORE_DEFAULT_SO_PIN override them. ZTCORE_TOKEN restricts the library to the token
// with that label or serial number.
#pragma once

#include <p11-kit/pkcs11.h>

namespace zt {

// Zero-terminated texts that stay valid until the environment is changed; never null.
const char* DefaultUserPin();
const char* DefaultSoPin();

// Who builds certificate requests (ZTCORE_REQUEST_BUILDER): "module" (the default) uses the
// module's createCSR where it has one, "library" always builds them in the library.
enum class RequestBuilder { kModule, kLibrary, kUnknown };
RequestBuilder RequestBuilderSetting();

// The label or serial number named by ZTCORE_TOKEN; null when it is not set (any token).
const char* ChosenToken();
// True when no token is chosen, or when the token's label or serial number (without its
// blank padding) is the chosen text.
bool IsChosenToken(const CK_TOKEN_INFO& info);

}  // namespace zt
