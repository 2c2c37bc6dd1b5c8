// The PKCS#11 module that token administration talks to directly (C_InitToken,
// C_InitPIN, slot and token information): --module or ZTCORE_MODULE, else the software
// token, a file name looked for where libztcore looks for it (platform/module_candidates).
// Initialised for the life of the object.
#pragma once

#include <p11-kit/pkcs11.h>

#include <string>
#include <vector>

#include "command_line.h"
#include "loader/loaded_module.h"

namespace zt::tool {

class AdminModule {
 public:
  // Throws ToolFailure when the module cannot be loaded or lacks a function libztcore
  // requires, CodeFailure when C_Initialize fails.
  explicit AdminModule(const ParsedArguments& arguments);
  ~AdminModule();
  AdminModule(const AdminModule&) = delete;
  AdminModule& operator=(const AdminModule&) = delete;

  // The module's table with the checks of CheckedTable (admin_module.cpp).
  CK_FUNCTION_LIST& Functions() const { return functions_; }
  // Every slot (C_GetSlotList with CK_FALSE), in the module's order.
  std::vector<CK_SLOT_ID> Slots() const;

 private:
  std::string path_;
  loader::LoadedModule module_;
  mutable CK_FUNCTION_LIST functions_;
  bool finalises_ = false;  // false when the module was initialised before (by libztcore)
};

// A CodeFailure with the return value of the named PKCS#11 function unless it is CKR_OK;
// zt names the function before the code ("zt: error 0x30 (C_OpenSession: CKR_DEVICE_ERROR): ..."), as
// pkcs11-tool's p11_fatal does.
void CheckRv(const char* function, CK_RV rv);

// The module administration uses, as described above.
std::string AdminModulePath(const ParsedArguments& arguments);

}  // namespace zt::tool
