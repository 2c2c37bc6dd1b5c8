// The bound token module: the seventeen PKCS#11 functions the library calls and the
// optional ones for signing requests, resolved by name or else from the module's function
// table, and the optional vendor functions, by name only. Every module call goes through
// the funnel of token/module_call.h.
#pragma once

#include <p11-kit/pkcs11.h>

#include <string>

#include "loader/module_functions.h"
#include "token/module_call.h"
#include "ztpkcs11_vendor.h"

namespace zt {

// The standard functions (loader/module_functions.h lists them) and the vendor ones.
struct ZtModuleFunctions : loader::ModuleFunctions {
  ZtCreateCsrFunction createCSR = nullptr;    // optional
  ZtFreeBufferFunction freeBuffer = nullptr;  // optional
};

// Loads the module named by ZTCORE_MODULE (default libztpkcs11.so; a bare name is looked
// for as platform::ModuleCandidates says) once; false with a reason when it cannot be loaded or lacks a standard
// function.
bool BindModule(std::string* reason);
bool ModuleBound();
// The bound functions; only valid after BindModule succeeded.
const ZtModuleFunctions& Module();

}  // namespace zt
