// The PKCS#11 functions libztcore calls, and how they are taken from a loaded module: by
// name where the module exports them, else from its function table (C_GetInterface or
// C_GetFunctionList). zt asks the same question to say why a module cannot be used.
#pragma once

#include <p11-kit/pkcs11.h>

#include <string>

#include "loader/shared_library.h"

// NOLINTBEGIN(cppcoreguidelines-macro-usage): a list of names is what a macro is for
#define ZT_REQUIRED_MODULE_FUNCTIONS(X) \
  X(C_Initialize)                       \
  X(C_Finalize)                         \
  X(C_GetInfo)                          \
  X(C_GetSlotList)                      \
  X(C_GetSlotInfo)                      \
  X(C_GetTokenInfo)                     \
  X(C_OpenSession)                      \
  X(C_CloseSession)                     \
  X(C_Login)                            \
  X(C_Logout)                           \
  X(C_CreateObject)                     \
  X(C_DestroyObject)                    \
  X(C_GetAttributeValue)                \
  X(C_FindObjectsInit)                  \
  X(C_FindObjects)                      \
  X(C_FindObjectsFinal)                 \
  X(C_GenerateKeyPair)
// The signing of requests the library builds; a module without them still binds.
#define ZT_OPTIONAL_MODULE_FUNCTIONS(X) \
  X(C_GetMechanismList)                 \
  X(C_SignInit)                         \
  X(C_Sign)                             \
  X(C_DigestInit)                       \
  X(C_Digest)
// NOLINTEND(cppcoreguidelines-macro-usage)

namespace zt::loader {

struct ModuleFunctions {
#define ZT_MODULE_FUNCTION_MEMBER(name) CK_##name name = nullptr;
  ZT_REQUIRED_MODULE_FUNCTIONS(ZT_MODULE_FUNCTION_MEMBER)
  ZT_OPTIONAL_MODULE_FUNCTIONS(ZT_MODULE_FUNCTION_MEMBER)
#undef ZT_MODULE_FUNCTION_MEMBER
};

// Every function by name; when a required one is not exported by name, every function
// still missing from the module's table. False when a required function is in neither;
// *reason then completes "<module> ..." ("exports no C_Login and exports neither
// C_GetInterface nor C_GetFunctionList", "has no C_Login in its function table").
bool ResolveModuleFunctions(const SharedLibrary& library, ModuleFunctions& functions, std::string* reason);

// The first function the library requires that a function table leaves null, or null when
// it has them all: for a program that calls through the table alone (zt).
const char* FirstMissingRequiredFunction(const CK_FUNCTION_LIST& table);

// Why the module cannot be bound: "cannot load <module>: <the loader's message>" or
// "<module> <reason of ResolveModuleFunctions>"; "" when it loads and has every required
// function.
std::string ModuleBindingProblem(const std::string& nameOrPath);

}  // namespace zt::loader
