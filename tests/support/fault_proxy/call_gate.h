// What every entry point of the proxy does around the real call: count it, fail it
// when a rule says so, otherwise forward it (and replace its result when a rule says so);
// then rewrite the counts file.
#pragma once

#include <p11-kit/pkcs11.h>

#include <optional>
#include <string_view>
#include <thread>
#include <type_traits>

#include "call_counter.h"
#include "fault_settings.h"
#include "real_module.h"

namespace zt::fault {

// Returned when the real module cannot be loaded.
inline constexpr CK_RV kNoRealModule = CKR_GENERAL_ERROR;

// Rewrites the counts file when the entry point returns, whatever path it took.
class CountsFileUpdate {
 public:
  CountsFileUpdate() = default;
  ~CountsFileUpdate() { WriteCountsFile(); }
  CountsFileUpdate(const CountsFileUpdate&) = delete;
  CountsFileUpdate& operator=(const CountsFileUpdate&) = delete;
};

// Counts the call and gives the injected return value, if any.
struct CallAdmission {
  unsigned long callNumber = 0;
  std::optional<CK_RV> injected;
};
inline CallAdmission AdmitCall(std::string_view function) {
  const unsigned long callNumber = CountCall(function);
  return {callNumber, InjectedFailure(function, callNumber)};
}

// Counts, maybe fails, else calls the real module's function of the same name (and waits
// after it where ZTFAULT_DELAY_AFTER says so).
template <typename... Parameters>
CK_RV Forward(std::string_view function, CK_RV (*CK_FUNCTION_LIST::*entry)(Parameters...),
              std::type_identity_t<Parameters>... arguments) {
  CountsFileUpdate update;
  const auto admission = AdmitCall(function);
  if (admission.injected) return *admission.injected;
  const RealModule* real = TheRealModule();
  if (real == nullptr) return kNoRealModule;
  auto target = real->functions->*entry;
  if (target == nullptr) return CKR_FUNCTION_NOT_SUPPORTED;
  const CK_RV result = target(arguments...);
  std::this_thread::sleep_for(DelayAfterForwarding(function));
  return FailureAfterForwarding(function, admission.callNumber).value_or(result);
}

}  // namespace zt::fault

#define ZTFAULT_EXPORT extern "C" __attribute__((visibility("default")))

// Defines the exported entry point `name` that forwards its arguments unchanged.
#define ZTFAULT_FORWARD(name, parameters, arguments)                                     \
  ZTFAULT_EXPORT CK_RV name parameters {                                                 \
    return zt::fault::Forward(#name, &CK_FUNCTION_LIST::name, ZTFAULT_UNPACK arguments); \
  }
#define ZTFAULT_UNPACK(...) __VA_ARGS__
