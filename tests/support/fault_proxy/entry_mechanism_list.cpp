// C_GetMechanismList, which can leave chosen mechanisms out of the module's answer, so a
// client meets a token that lacks them.
#include <algorithm>
#include <vector>

#include "call_gate.h"

namespace zt::fault {
namespace {

// The real list without the hidden mechanisms, in the caller's two-pass form.
CK_RV FilteredList(const RealModule& real, CK_SLOT_ID slotID, CK_MECHANISM_TYPE_PTR pMechanismList,
                   CK_ULONG_PTR pulCount, const std::vector<CK_MECHANISM_TYPE>& hidden) {
  CK_ULONG count = 0;
  CK_RV result = real.functions->C_GetMechanismList(slotID, nullptr, &count);
  if (result != CKR_OK) return result;
  std::vector<CK_MECHANISM_TYPE> all(count);
  result = real.functions->C_GetMechanismList(slotID, all.data(), &count);
  if (result != CKR_OK) return result;
  all.resize(std::min<std::size_t>(count, all.size()));
  std::erase_if(
      all, [&hidden](CK_MECHANISM_TYPE type) { return std::find(hidden.begin(), hidden.end(), type) != hidden.end(); });
  const CK_ULONG capacity = *pulCount;
  *pulCount = all.size();
  if (pMechanismList == nullptr) return CKR_OK;
  if (capacity < all.size()) return CKR_BUFFER_TOO_SMALL;
  std::copy(all.begin(), all.end(), pMechanismList);
  return CKR_OK;
}

}  // namespace
}  // namespace zt::fault

ZTFAULT_EXPORT CK_RV C_GetMechanismList(CK_SLOT_ID slotID, CK_MECHANISM_TYPE_PTR pMechanismList,
                                        CK_ULONG_PTR pulCount) {
  using namespace zt::fault;
  CountsFileUpdate update;
  const auto admission = AdmitCall("C_GetMechanismList");
  if (admission.injected) return *admission.injected;
  const RealModule* real = TheRealModule();
  if (real == nullptr) return kNoRealModule;
  const std::vector<CK_MECHANISM_TYPE> hidden = HiddenMechanisms();
  const CK_RV result = hidden.empty() || pulCount == nullptr
                           ? real->functions->C_GetMechanismList(slotID, pMechanismList, pulCount)
                           : FilteredList(*real, slotID, pMechanismList, pulCount, hidden);
  return FailureAfterForwarding("C_GetMechanismList", admission.callNumber).value_or(result);
}
