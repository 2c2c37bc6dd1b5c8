// C_GetFunctionList: the proxy's own table, so generic clients call the proxy too.
#include "call_gate.h"
#include "pkcs11_function_names.h"

namespace {

#define ZT_TABLE_ENTRY(name, ...) name,
CK_FUNCTION_LIST proxyFunctions = {
    {CRYPTOKI_VERSION_MAJOR, CRYPTOKI_VERSION_MINOR},
    ZT_PKCS11_FUNCTIONS(ZT_TABLE_ENTRY)};
#undef ZT_TABLE_ENTRY

}  // namespace

ZTFAULT_EXPORT CK_RV C_GetFunctionList(CK_FUNCTION_LIST_PTR_PTR ppFunctionList) {
  using namespace zt::fault;
  CountsFileUpdate update;
  const auto admission = AdmitCall("C_GetFunctionList");
  if (admission.injected) return *admission.injected;
  if (ppFunctionList == nullptr) return CKR_ARGUMENTS_BAD;
  *ppFunctionList = &proxyFunctions;
  return CKR_OK;
}
