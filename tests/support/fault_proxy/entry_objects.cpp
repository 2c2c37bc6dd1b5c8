// Forwarding entry points: object management and search (C_GetAttributeValue has its own file).
#include <algorithm>

#include "call_gate.h"

ZTFAULT_FORWARD(C_CreateObject,
                (CK_SESSION_HANDLE hSession, CK_ATTRIBUTE_PTR pTemplate, CK_ULONG ulCount,
                 CK_OBJECT_HANDLE_PTR phObject),
                (hSession, pTemplate, ulCount, phObject))
ZTFAULT_FORWARD(C_CopyObject,
                (CK_SESSION_HANDLE hSession, CK_OBJECT_HANDLE hObject, CK_ATTRIBUTE_PTR pTemplate, CK_ULONG ulCount,
                 CK_OBJECT_HANDLE_PTR phNewObject),
                (hSession, hObject, pTemplate, ulCount, phNewObject))
ZTFAULT_FORWARD(C_DestroyObject, (CK_SESSION_HANDLE hSession, CK_OBJECT_HANDLE hObject), (hSession, hObject))
ZTFAULT_FORWARD(C_GetObjectSize, (CK_SESSION_HANDLE hSession, CK_OBJECT_HANDLE hObject, CK_ULONG_PTR pulSize),
                (hSession, hObject, pulSize))
ZTFAULT_FORWARD(C_SetAttributeValue,
                (CK_SESSION_HANDLE hSession, CK_OBJECT_HANDLE hObject, CK_ATTRIBUTE_PTR pTemplate, CK_ULONG ulCount),
                (hSession, hObject, pTemplate, ulCount))
ZTFAULT_FORWARD(C_FindObjectsInit, (CK_SESSION_HANDLE hSession, CK_ATTRIBUTE_PTR pTemplate, CK_ULONG ulCount),
                (hSession, pTemplate, ulCount))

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
ZTFAULT_FORWARD(C_FindObjectsFinal, (CK_SESSION_HANDLE hSession), (hSession))
