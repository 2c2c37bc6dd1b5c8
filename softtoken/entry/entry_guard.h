// The frame of every entry point: nothing escapes as an exception, each failure becomes
// its CK_RV, and the module state is used only while initialised and under its lock.
#pragma once

#include <p11-kit/pkcs11.h>

#include <algorithm>
#include <functional>
#include <mutex>
#include <new>

#include "core/module.h"
#include "core/pkcs11_error.h"
#include "crypto/gost_crypto.h"
#include "store/sqlite_database.h"

#define ZT_ENTRY extern "C" __attribute__((visibility("default")))

namespace ztsoft::entry {

template <typename Body>
CK_RV Guarded(Body&& body) noexcept {
  try {
    return body();
  } catch (const Pkcs11Error& error) {
    return error.Rv();
  } catch (const std::bad_alloc&) {
    return CKR_HOST_MEMORY;
  } catch (const store::StoreError& error) {
    // A store that can only be read refuses every change as the write-protected token it is.
    return error.IsReadOnly() ? CKR_TOKEN_WRITE_PROTECTED : CKR_DEVICE_ERROR;
  } catch (const crypto::CryptoError&) {
    return CKR_FUNCTION_FAILED;
  } catch (...) {
    return CKR_GENERAL_ERROR;
  }
}

// Runs body(module) under the module lock; CKR_CRYPTOKI_NOT_INITIALIZED before C_Initialize
// and after C_Finalize.
template <typename Body>
CK_RV WithModule(Body&& body) noexcept {
  return Guarded([&]() -> CK_RV {
    core::Module& module = core::TheModule();
    std::lock_guard<std::mutex> lock(module.Mutex());
    if (!module.Initialised()) return CKR_CRYPTOKI_NOT_INITIALIZED;
    return body(module);
  });
}

// As WithModule, with the session of the handle.
template <typename Body>
CK_RV WithSession(CK_SESSION_HANDLE hSession, Body&& body) noexcept {
  return WithModule([&](core::Module& module) -> CK_RV { return body(module, module.SessionOf(hSession)); });
}

// A null PIN would ask for a protected authentication path, which this token has not:
// refused before it could count as a wrong PIN.
inline crypto::ByteView PinBytes(CK_UTF8CHAR_PTR pin, CK_ULONG length) {
  FailUnless(pin != nullptr, CKR_ARGUMENTS_BAD);
  return {pin, length};
}

// Copies a list of known length (of items, made into the caller's type by project) by the
// two-call convention: a null buffer asks for the count; a short buffer gets
// CKR_BUFFER_TOO_SMALL with the count.
template <typename Items, typename Out, typename Project = std::identity>
CK_RV CopyOut(const Items& items, Out* out, CK_ULONG_PTR count, Project project = {}) {
  FailUnless(count != nullptr, CKR_ARGUMENTS_BAD);
  if (out == nullptr) {
    *count = items.size();
    return CKR_OK;
  }
  if (*count < items.size()) {
    *count = items.size();
    return CKR_BUFFER_TOO_SMALL;
  }
  std::ranges::transform(items, out, project);
  *count = items.size();
  return CKR_OK;
}

}  // namespace ztsoft::entry
