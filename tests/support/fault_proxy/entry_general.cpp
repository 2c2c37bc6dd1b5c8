// Forwarding entry points: module, slot, token and PIN functions (C_GetSlotList has its own file).
#include "call_gate.h"

ZTFAULT_FORWARD(C_Initialize, (CK_VOID_PTR pInitArgs), (pInitArgs))
ZTFAULT_FORWARD(C_Finalize, (CK_VOID_PTR pReserved), (pReserved))
ZTFAULT_FORWARD(C_GetInfo, (CK_INFO_PTR pInfo), (pInfo))
ZTFAULT_FORWARD(C_GetSlotInfo, (CK_SLOT_ID slotID, CK_SLOT_INFO_PTR pInfo), (slotID, pInfo))
ZTFAULT_FORWARD(C_GetTokenInfo, (CK_SLOT_ID slotID, CK_TOKEN_INFO_PTR pInfo), (slotID, pInfo))
ZTFAULT_FORWARD(C_WaitForSlotEvent, (CK_FLAGS flags, CK_SLOT_ID_PTR pSlot, CK_VOID_PTR pReserved),
                (flags, pSlot, pReserved))
ZTFAULT_FORWARD(C_GetMechanismInfo, (CK_SLOT_ID slotID, CK_MECHANISM_TYPE type, CK_MECHANISM_INFO_PTR pInfo),
                (slotID, type, pInfo))
ZTFAULT_FORWARD(C_InitToken, (CK_SLOT_ID slotID, CK_UTF8CHAR_PTR pPin, CK_ULONG ulPinLen, CK_UTF8CHAR_PTR pLabel),
                (slotID, pPin, ulPinLen, pLabel))
ZTFAULT_FORWARD(C_InitPIN, (CK_SESSION_HANDLE hSession, CK_UTF8CHAR_PTR pPin, CK_ULONG ulPinLen),
                (hSession, pPin, ulPinLen))
ZTFAULT_FORWARD(C_SetPIN,
                (CK_SESSION_HANDLE hSession, CK_UTF8CHAR_PTR pOldPin, CK_ULONG ulOldLen, CK_UTF8CHAR_PTR pNewPin,
                 CK_ULONG ulNewLen),
                (hSession, pOldPin, ulOldLen, pNewPin, ulNewLen))
