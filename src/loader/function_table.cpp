// Taking the function table of a module: C_GetInterface first, C_GetFunctionList after.
#include "loader/function_table.h"

#include <cstdio>

namespace zt::loader {
namespace {

std::string Hex(CK_RV rv) {
  char text[24];
  std::snprintf(text, sizeof text, "0x%lx", static_cast<unsigned long>(rv));
  return text;
}

// The module's default "PKCS 11" interface when it is of version 3.x, else null: a module
// without C_GetInterface, or one that offers only another version, is asked the 2.x way.
CK_FUNCTION_LIST* InterfaceTable(const SharedLibrary& library) {
  auto getInterface = reinterpret_cast<GetInterfaceFunction>(library.Symbol("C_GetInterface"));
  if (getInterface == nullptr) return nullptr;
  CK_UTF8CHAR name[] = "PKCS 11";
  Pkcs11Interface* interface = nullptr;
  if (getInterface(name, nullptr, &interface, 0) != CKR_OK || interface == nullptr) return nullptr;
  auto* table = static_cast<CK_FUNCTION_LIST*>(interface->pFunctionList);
  if (table == nullptr || table->version.major != 3) return nullptr;
  return table;
}

}  // namespace

CK_FUNCTION_LIST* FunctionTableOf(const SharedLibrary& library, std::string* error) {
  if (CK_FUNCTION_LIST* table = InterfaceTable(library)) return table;
  auto getFunctionList = reinterpret_cast<CK_C_GetFunctionList>(library.Symbol("C_GetFunctionList"));
  std::string why;
  CK_FUNCTION_LIST* table = nullptr;
  if (getFunctionList == nullptr) {
    why = "exports neither C_GetInterface nor C_GetFunctionList";
  } else if (const CK_RV rv = getFunctionList(&table); rv != CKR_OK) {
    why = "answered C_GetFunctionList with " + Hex(rv);
    table = nullptr;
  } else if (table == nullptr) {
    why = "gave no function table from C_GetFunctionList";
  }
  if (table == nullptr && error != nullptr) *error = why;
  return table;
}

}  // namespace zt::loader
