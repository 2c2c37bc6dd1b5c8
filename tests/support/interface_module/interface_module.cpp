// A stand-in PKCS#11 module for the module loader's tests: it offers a version 3.0
// "PKCS 11" interface through C_GetInterface and a 2.40 table through C_GetFunctionList.
// ZT_TEST_MODULE_OFFERS chooses its answers at each call: "3.0" (the default), "2.40"
// (the interface is of another version), "none" (C_GetInterface fails) or "broken"
// (C_GetInterface and C_GetFunctionList both fail). The tables hold only their versions:
// the tests look at which one the loader took, never call through it.
#include <p11-kit/pkcs11.h>

#include <cstdlib>
#include <string_view>

namespace {

struct Interface {
  CK_UTF8CHAR* pInterfaceName;
  void* pFunctionList;
  CK_FLAGS flags;
};

CK_FUNCTION_LIST TableOfVersion(CK_BYTE major, CK_BYTE minor) {
  CK_FUNCTION_LIST table{};
  table.version = {major, minor};
  return table;
}

CK_FUNCTION_LIST interfaceTable = TableOfVersion(3, 0);
CK_FUNCTION_LIST interfaceTableOfVersion2 = TableOfVersion(2, 40);
CK_FUNCTION_LIST legacyTable = TableOfVersion(2, 40);
CK_UTF8CHAR interfaceName[] = "PKCS 11";
Interface interface3{interfaceName, &interfaceTable, 0};
Interface interface2{interfaceName, &interfaceTableOfVersion2, 0};

std::string_view Offers() {
  const char* offers = std::getenv("ZT_TEST_MODULE_OFFERS");
  return offers != nullptr ? offers : "3.0";
}

}  // namespace

extern "C" __attribute__((visibility("default"))) CK_RV C_GetInterface(CK_UTF8CHAR* pInterfaceName,
                                                                       CK_VERSION* pVersion, Interface** ppInterface,
                                                                       CK_FLAGS) {
  if (ppInterface == nullptr) return CKR_ARGUMENTS_BAD;
  if (pInterfaceName != nullptr && std::string_view(reinterpret_cast<char*>(pInterfaceName)) != "PKCS 11") {
    return CKR_ARGUMENTS_BAD;
  }
  if (pVersion != nullptr || Offers() == "none" || Offers() == "broken") return CKR_FUNCTION_FAILED;
  *ppInterface = Offers() == "2.40" ? &interface2 : &interface3;
  return CKR_OK;
}

extern "C" __attribute__((visibility("default"))) CK_RV C_GetFunctionList(CK_FUNCTION_LIST** ppFunctionList) {
  if (ppFunctionList == nullptr) return CKR_ARGUMENTS_BAD;
  if (Offers() == "broken") return CKR_GENERAL_ERROR;
  *ppFunctionList = &legacyTable;
  return CKR_OK;
}
