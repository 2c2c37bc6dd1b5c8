// The proxy's fault settings. Each function reads its environment variable anew
// on every call, so a test may change a setting between two PKCS#11 calls.
//   ZTFAULT_FAIL              FUNCTION:N:RV or FUNCTION:N+:RV, comma-separated
//   ZTFAULT_FAIL_AFTER        the same rules, but the call is forwarded first and only its
//                             result is replaced (what the real module did stays done)
//   ZTFAULT_NO_SLOTS          N: the Nth and later C_GetSlotList calls report no slot
//   ZTFAULT_REFUSE_ATTRIBUTE  TYPE:RV, comma-separated (TYPE in hexadecimal)
//   ZTFAULT_REWRITE_CLASS     FROM:TO: CKA_CLASS values FROM are reported as TO
//   ZTFAULT_HIDE_MECHANISMS   TYPE,... (hexadecimal): left out of C_GetMechanismList's answers
//   ZTFAULT_DELAY_AFTER       FUNCTION:MS, comma-separated: a forwarded call of FUNCTION returns
//                             only MS milliseconds after the real module answered (widens
//                             the window between two calls, for race tests)
//   ZTFAULT_FIND_COUNT        N: every C_FindObjects that the real module answers with CKR_OK
//                             reports N objects found, however many were asked for (a
//                             hostile module: a search without end, or a count past the
//                             caller's buffer); only the buffer's entries are written
//   ZTFAULT_COUNTS_FILE       path rewritten with the call counts after every call
#pragma once

#include <p11-kit/pkcs11.h>

#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zt::fault {

// The return value the callNumber-th call (1-based) of the function must give instead of
// being forwarded, if a rule of ZTFAULT_FAIL says so; the first matching rule wins.
std::optional<CK_RV> InjectedFailure(std::string_view function, unsigned long callNumber);
// The result a forwarded call must report instead of its own, if a rule of
// ZTFAULT_FAIL_AFTER says so.
std::optional<CK_RV> FailureAfterForwarding(std::string_view function, unsigned long callNumber);

// True when the slotListCall-th C_GetSlotList call must report an empty list.
bool SlotsHidden(unsigned long slotListCall);

struct AttributeRefusal {
  CK_ATTRIBUTE_TYPE type;
  CK_RV rv;
};
std::vector<AttributeRefusal> AttributeRefusals();

struct ClassRewrite {
  CK_OBJECT_CLASS from;
  CK_OBJECT_CLASS to;
};
std::optional<ClassRewrite> ClassRewriteSetting();

std::vector<CK_MECHANISM_TYPE> HiddenMechanisms();

// How long a forwarded call of the function waits before it returns (zero: not at all).
std::chrono::milliseconds DelayAfterForwarding(std::string_view function);

// The count every successful C_FindObjects must report instead of its own, if set.
std::optional<CK_ULONG> ForcedFindCount();

// "" when no counts file is wanted.
std::string CountsFilePath();

}  // namespace zt::fault
