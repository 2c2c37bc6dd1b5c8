// C_GetFunctionList and the function table: every entry is a real function.
#include "entry/entry_guard.h"
#include "pkcs11_function_names.h"

namespace {

#define ZT_TABLE_ENTRY(name, ...) name,
CK_FUNCTION_LIST kFunctionList = {
    {CRYPTOKI_VERSION_MAJOR, CRYPTOKI_VERSION_MINOR},
    ZT_PKCS11_FUNCTIONS(ZT_TABLE_ENTRY)};
#undef ZT_TABLE_ENTRY

}  // namespace

ZT_ENTRY CK_RV C_GetFunctionList(CK_FUNCTION_LIST_PTR_PTR ppFunctionList) {
  if (ppFunctionList == nullptr) return CKR_ARGUMENTS_BAD;
  *ppFunctionList = &kFunctionList;
  return CKR_OK;
}
