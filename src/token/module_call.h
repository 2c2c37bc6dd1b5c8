// The one way the library calls its token module, and so the one place that says how a
// module's answer becomes the library's:
//   CallModule             a result other than CKR_OK fails with that code under the label;
//   CallModuleFailingWith  any result other than CKR_OK fails with the library's own code;
//   ModuleResult           hands the result back to a caller that interprets it (an
//                          attribute the object lacks, a token left out when it cannot be read);
//   CallModuleIgnoringResult  for clean-up whose answer does not change the outcome (log-out
//                          and close, ending a search that already failed, freeing a buffer).
// A caller that interprets a result and then fails with it uses FailWithModuleResult.
// A function the module does not have (an optional one left unbound) answers
// CKR_FUNCTION_NOT_SUPPORTED instead of being called.
#pragma once

#include <p11-kit/pkcs11.h>

#include <cstdint>
#include <utility>

#include "runtime/zt_exception.h"

namespace zt {

template <typename... Params, typename... Args>
[[nodiscard]] CK_RV ModuleResult(CK_RV (*function)(Params...), Args&&... args) noexcept {
  if (function == nullptr) return CKR_FUNCTION_NOT_SUPPORTED;
  // cppcheck-suppress uselessAssignmentPtrArg ; cppcheck 2.10 takes the call for an assignment to the parameter
  return function(static_cast<Params>(std::forward<Args>(args))...);
}

// Fails with the module's result under the label.
[[noreturn]] inline void FailWithModuleResult(CK_RV result, const char* label) {
  ThrowFailure(static_cast<uint32_t>(result), label);
}

template <typename... Params, typename... Args>
void CallModule(const char* label, CK_RV (*function)(Params...), Args&&... args) {
  const CK_RV result = ModuleResult(function, std::forward<Args>(args)...);
  if (result != CKR_OK) FailWithModuleResult(result, label);
}

template <typename... Params, typename... Args>
void CallModuleFailingWith(uint32_t code, const char* label, CK_RV (*function)(Params...), Args&&... args) {
  if (ModuleResult(function, std::forward<Args>(args)...) != CKR_OK) ThrowFailure(code, label);
}

template <typename... Params, typename... Args>
void CallModuleIgnoringResult(CK_RV (*function)(Params...), Args&&... args) noexcept {
  static_cast<void>(ModuleResult(function, std::forward<Args>(args)...));
}

}  // namespace zt
