// C_FindObjects, which can report a chosen count of objects found.
#include <algorithm>

#include "call_gate.h"

// Forwarded; where ZTFAULT_FIND_COUNT is set, a success reports that count instead, and
// the buffer's entries the real module left unwritten get the handle 1.
ZTFAULT_EXPORT CK_RV C_FindObjects(CK_SESSION_HANDLE hSession, CK_OBJECT_HANDLE_PTR phObject, CK_ULONG ulMaxObjectCount,
                                   CK_ULONG_PTR pulObjectCount) {
  using namespace zt::fault;
  const CK_RV result =
      Forward("C_FindObjects", &CK_FUNCTION_LIST::C_FindObjects, hSession, phObject, ulMaxObjectCount, pulObjectCount);
  const auto forced = ForcedFindCount();
  if (result != CKR_OK || !forced || phObject == nullptr || pulObjectCount == nullptr) return result;
  for (CK_ULONG i = std::min(*pulObjectCount, ulMaxObjectCount); i < std::min(*forced, ulMaxObjectCount); ++i) {
    phObject[i] = 1;
  }
  *pulObjectCount = *forced;
  return result;
}
