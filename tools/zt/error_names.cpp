// The code name table and the failure message.
#include "error_names.h"

#include <p11-kit/pkcs11.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>

#include "translation.h"
#include "ztcore.h"

namespace zt::tool {
namespace {

// The name is the macro's own spelling, so a name can never drift from its code.
#define ZT_CODE(code, english) \
  ErrorName { static_cast<uint32_t>(code), #code, english }

constexpr std::array kNames = {
    ZT_CODE(CKR_OK, "The function completed successfully."),
    ZT_CODE(CKR_CANCEL, "The operation was cancelled."),
    ZT_CODE(CKR_HOST_MEMORY, "The computer ran out of memory."),
    ZT_CODE(CKR_SLOT_ID_INVALID, "The slot does not exist."),
    ZT_CODE(CKR_GENERAL_ERROR, "The token or its module failed unrecoverably."),
    ZT_CODE(CKR_FUNCTION_FAILED, "The token could not complete the function."),
    ZT_CODE(CKR_ARGUMENTS_BAD, "The token module was called with invalid arguments."),
    ZT_CODE(CKR_NO_EVENT, "No token was inserted or removed."),
    ZT_CODE(CKR_NEED_TO_CREATE_THREADS, "The module needs to create threads of its own."),
    ZT_CODE(CKR_CANT_LOCK, "The module cannot lock as the application asked."),
    ZT_CODE(CKR_ATTRIBUTE_READ_ONLY, "The attribute cannot be changed."),
    ZT_CODE(CKR_ATTRIBUTE_SENSITIVE, "The attribute cannot be revealed."),
    ZT_CODE(CKR_ATTRIBUTE_TYPE_INVALID, "The object has no such attribute."),
    ZT_CODE(CKR_ATTRIBUTE_VALUE_INVALID, "An attribute value is invalid."),
    ZT_CODE(CKR_ACTION_PROHIBITED, "The token does not allow this action."),
    ZT_CODE(CKR_DATA_INVALID, "The data is invalid."),
    ZT_CODE(CKR_DATA_LEN_RANGE, "The data has the wrong length."),
    ZT_CODE(CKR_DEVICE_ERROR, "The token or its reader failed."),
    ZT_CODE(CKR_DEVICE_MEMORY, "The token is out of memory."),
    ZT_CODE(CKR_DEVICE_REMOVED, "The token was removed during the function."),
    ZT_CODE(CKR_ENCRYPTED_DATA_INVALID, "The encrypted data is invalid."),
    ZT_CODE(CKR_ENCRYPTED_DATA_LEN_RANGE, "The encrypted data has the wrong length."),
    ZT_CODE(CKR_FUNCTION_CANCELED, "The function was cancelled."),
    ZT_CODE(CKR_FUNCTION_NOT_PARALLEL, "No function is running in parallel."),
    ZT_CODE(CKR_FUNCTION_NOT_SUPPORTED, "The token module does not support this function."),
    ZT_CODE(CKR_KEY_HANDLE_INVALID, "The key handle is invalid."),
    ZT_CODE(CKR_KEY_SIZE_RANGE, "The key size is not supported."),
    ZT_CODE(CKR_KEY_TYPE_INCONSISTENT, "The key type does not fit the mechanism."),
    ZT_CODE(CKR_KEY_NOT_NEEDED, "No key is needed here."),
    ZT_CODE(CKR_KEY_CHANGED, "The key has changed."),
    ZT_CODE(CKR_KEY_NEEDED, "A key is needed."),
    ZT_CODE(CKR_KEY_INDIGESTIBLE, "The key cannot be digested."),
    ZT_CODE(CKR_KEY_FUNCTION_NOT_PERMITTED, "The key's attributes do not allow this operation."),
    ZT_CODE(CKR_KEY_NOT_WRAPPABLE, "The key cannot be exported."),
    ZT_CODE(CKR_KEY_UNEXTRACTABLE, "The key cannot be extracted."),
    ZT_CODE(CKR_MECHANISM_INVALID, "The token does not support the mechanism."),
    ZT_CODE(CKR_MECHANISM_PARAM_INVALID, "The mechanism parameters are invalid."),
    ZT_CODE(CKR_OBJECT_HANDLE_INVALID, "The object handle is invalid."),
    ZT_CODE(CKR_OPERATION_ACTIVE, "Another operation is still active."),
    ZT_CODE(CKR_OPERATION_NOT_INITIALIZED, "The operation was not started."),
    ZT_CODE(CKR_PIN_INCORRECT, "The PIN is incorrect."),
    ZT_CODE(CKR_PIN_INVALID, "The PIN contains characters the token does not accept."),
    ZT_CODE(CKR_PIN_LEN_RANGE, "The PIN is too short or too long for the token."),
    ZT_CODE(CKR_PIN_EXPIRED, "The PIN has expired."),
    ZT_CODE(CKR_PIN_LOCKED, "The PIN is locked; the security officer can set a new one (zt pin unblock)."),
    ZT_CODE(CKR_SESSION_CLOSED, "The session was closed during the function."),
    ZT_CODE(CKR_SESSION_COUNT, "The token has too many open sessions."),
    ZT_CODE(CKR_SESSION_HANDLE_INVALID, "The session handle is invalid."),
    ZT_CODE(CKR_SESSION_PARALLEL_NOT_SUPPORTED, "The token does not support parallel sessions."),
    ZT_CODE(CKR_SESSION_READ_ONLY, "The session is read-only."),
    ZT_CODE(CKR_SESSION_EXISTS, "A session with the token is open."),
    ZT_CODE(CKR_SESSION_READ_ONLY_EXISTS, "A read-only session is open, so the security officer cannot log in."),
    ZT_CODE(CKR_SESSION_READ_WRITE_SO_EXISTS, "A read-write security officer session is open."),
    ZT_CODE(CKR_SIGNATURE_INVALID, "The signature is invalid."),
    ZT_CODE(CKR_SIGNATURE_LEN_RANGE, "The signature has the wrong length."),
    ZT_CODE(CKR_TEMPLATE_INCOMPLETE, "Attributes needed to make the object are missing."),
    ZT_CODE(CKR_TEMPLATE_INCONSISTENT, "The attributes contradict each other."),
    ZT_CODE(CKR_TOKEN_NOT_PRESENT, "The token is not present."),
    ZT_CODE(CKR_TOKEN_NOT_RECOGNIZED, "The token in the slot is not recognised."),
    ZT_CODE(CKR_TOKEN_WRITE_PROTECTED, "The token is write-protected."),
    ZT_CODE(CKR_UNWRAPPING_KEY_HANDLE_INVALID, "The unwrapping key handle is invalid."),
    ZT_CODE(CKR_UNWRAPPING_KEY_SIZE_RANGE, "The unwrapping key has the wrong size."),
    ZT_CODE(CKR_UNWRAPPING_KEY_TYPE_INCONSISTENT, "The unwrapping key type does not fit the mechanism."),
    ZT_CODE(CKR_USER_ALREADY_LOGGED_IN, "The user is already logged in."),
    ZT_CODE(CKR_USER_NOT_LOGGED_IN, "The user is not logged in."),
    ZT_CODE(CKR_USER_PIN_NOT_INITIALIZED, "The user PIN has not been set."),
    ZT_CODE(CKR_USER_TYPE_INVALID, "The user type is invalid."),
    ZT_CODE(CKR_USER_ANOTHER_ALREADY_LOGGED_IN, "Another user is already logged in."),
    ZT_CODE(CKR_USER_TOO_MANY_TYPES, "Too many user types are logged in."),
    ZT_CODE(CKR_WRAPPED_KEY_INVALID, "The wrapped key is invalid."),
    ZT_CODE(CKR_WRAPPED_KEY_LEN_RANGE, "The wrapped key has the wrong length."),
    ZT_CODE(CKR_WRAPPING_KEY_HANDLE_INVALID, "The wrapping key handle is invalid."),
    ZT_CODE(CKR_WRAPPING_KEY_SIZE_RANGE, "The wrapping key has the wrong size."),
    ZT_CODE(CKR_WRAPPING_KEY_TYPE_INCONSISTENT, "The wrapping key type does not fit the mechanism."),
    ZT_CODE(CKR_RANDOM_SEED_NOT_SUPPORTED, "The token's random generator takes no seed."),
    ZT_CODE(CKR_RANDOM_NO_RNG, "The token has no random generator."),
    ZT_CODE(CKR_BUFFER_TOO_SMALL, "The output buffer is too small."),
    ZT_CODE(CKR_SAVED_STATE_INVALID, "The saved state is invalid."),
    ZT_CODE(CKR_INFORMATION_SENSITIVE, "The information is sensitive and cannot be revealed."),
    ZT_CODE(CKR_STATE_UNSAVEABLE, "The state cannot be saved."),
    ZT_CODE(CKR_CRYPTOKI_NOT_INITIALIZED, "The token module is not initialised."),
    ZT_CODE(CKR_CRYPTOKI_ALREADY_INITIALIZED, "The token module is already initialised."),
    ZT_CODE(CKR_MUTEX_BAD, "A mutex is invalid."),
    ZT_CODE(CKR_MUTEX_NOT_LOCKED, "A mutex is not locked."),
    ZT_CODE(CKR_FUNCTION_REJECTED, "The user rejected the signature."),
    ZT_CODE(LIBR_ARGUMENTS_BAD, "The library was called with invalid arguments or an invalid setting."),
    ZT_CODE(LIBR_NOT_INITIALIZED, "The token module could not be loaded or initialised."),
    ZT_CODE(LIBR_LIBRARY_ERROR, "The library failed."),
    ZT_CODE(LIBR_TOKEN_NOT_DETECTED, "No usable token was found (check the token and ZTCORE_TOKEN / --token)."),
    ZT_CODE(LIBR_FILE_ERROR, "A file could not be read or written."),
    ZT_CODE(LIBR_REQUEST_FAILED, "The certificate request could not be made."),
    ZT_CODE(LIBR_CERT_INSTALL_FAILED, "The certificate could not be installed in the container."),
    ZT_CODE(LIBR_MEMORY_ERROR, "The library ran out of memory."),
    ZT_CODE(LIBR_CONVERSION_FAILED, "A text or encoding could not be converted."),
    ZT_CODE(LIBR_TOKEN_CONTENT_INVALID, "The token holds invalid content."),
    ZT_CODE(LIBR_CONTAINER_NOT_FOUND, "The container does not exist."),
    ZT_CODE(LIBR_CERT_MISMATCH, "The certificate does not carry the container's public key."),
    ZT_CODE(LIBR_CONTAINER_EXISTS, "The container already exists."),
    ZT_CODE(LIBR_CERT_EXISTS, "The container already has a certificate."),
    ZT_CODE(LIBR_CRYPTO_LIBS_FAILED, "The cryptographic libraries could not be loaded."),
    ZT_CODE(LIBR_CERT_READ_FAILED, "The certificate could not be read."),
};

#undef ZT_CODE

}  // namespace

std::span<const ErrorName> ErrorNames() { return kNames; }

const ErrorName* FindErrorName(uint32_t code) {
  const std::span<const ErrorName> names = kNames;
  const auto found = std::ranges::lower_bound(names, code, std::ranges::less{}, &ErrorName::code);
  return found != names.end() && found->code == code ? &*found : nullptr;
}

bool RussianMessages() {
  for (const char* variable : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
    const char* value = std::getenv(variable);
    if (value != nullptr && *value != '\0') return std::string_view(value).starts_with("ru");
  }
  return false;
}

std::string FailureText(uint32_t code, std::string_view russianDescription, bool russian, std::string_view detail,
                        std::string_view function) {
  char number[16];
  std::snprintf(number, sizeof number, "0x%x", code);
  const ErrorName* name = FindErrorName(code);
  std::string text = Tr("error");
  text.append(" ").append(number);
  if (!function.empty() && name != nullptr) {
    text.append(" (").append(function).append(": ").append(name->name).append(")");
  } else if (!function.empty() || name != nullptr) {
    text.append(" (").append(function.empty() ? std::string_view(name->name) : function).append(")");
  }
  text.append(": ").append(russianDescription);
  if (!russian && name != nullptr) {
    if (!text.ends_with('.')) text += '.';
    text.append(" ").append(name->english);
  }
  if (!detail.empty()) {
    if (!text.ends_with('.')) text += '.';
    text.append(" ").append(detail);
  }
  return text;
}

}  // namespace zt::tool
