// A loaded module's PKCS#11 function table: the "PKCS 11" interface of version 3.x from
// C_GetInterface where the module offers one, else the table of C_GetFunctionList.
#pragma once

#include <p11-kit/pkcs11.h>

#include <string>

#include "loader/shared_library.h"

namespace zt::loader {

// PKCS#11 3.0's interface record and C_GetInterface, which the system header (p11-kit
// 0.24) predates; the layout is the standard's.
struct Pkcs11Interface {
  CK_UTF8CHAR* pInterfaceName;
  void* pFunctionList;
  CK_FLAGS flags;
};
using GetInterfaceFunction = CK_RV (*)(CK_UTF8CHAR* pInterfaceName, CK_VERSION* pVersion, Pkcs11Interface** ppInterface,
                                       CK_FLAGS flags);

// The table, owned by the module and valid while it stays loaded. A 3.x table begins
// with the 2.x functions in the same order, so it serves as a CK_FUNCTION_LIST. Null when
// neither call yields one; *error then says why, as a clause about the module ("exports
// neither C_GetInterface nor C_GetFunctionList", "answered C_GetFunctionList with 0x5").
CK_FUNCTION_LIST* FunctionTableOf(const SharedLibrary& library, std::string* error);

}  // namespace zt::loader
