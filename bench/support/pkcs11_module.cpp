// Loading a PKCS#11 module and preparing a token on it for the benchmarks.
#include "pkcs11_module.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>
#include <vector>

#include "loader/loaded_module.h"
#include "loader/padded_label.h"

namespace ztbench {
namespace {

std::vector<CK_SLOT_ID> Slots(CK_FUNCTION_LIST* module) {
  CK_ULONG count = 0;
  Check(module->C_GetSlotList(CK_FALSE, nullptr, &count), "C_GetSlotList");
  std::vector<CK_SLOT_ID> slots(count);
  Check(module->C_GetSlotList(CK_FALSE, slots.data(), &count), "C_GetSlotList");
  slots.resize(count);
  return slots;
}

CK_UTF8CHAR_PTR Text(const std::string& text) {
  return reinterpret_cast<CK_UTF8CHAR_PTR>(const_cast<char*>(text.data()));
}

}  // namespace

void Check(CK_RV rv, const char* call) {
  if (rv != CKR_OK) throw std::runtime_error(std::string(call) + " returned " + std::to_string(rv));
}

namespace {

// The module's table; the module stays loaded for the process, so the table stays valid.
CK_FUNCTION_LIST* LoadFunctionList(const std::string& path) {
  zt::loader::LoadedModule module = zt::loader::LoadedModule::Load(path);
  if (!module) throw std::runtime_error(module.Error());
  module.KeepLoaded();
  return module.Functions();
}

}  // namespace

// dlopen hands out the instance the process already has.
CK_FUNCTION_LIST* FunctionListOf(const std::string& path) { return LoadFunctionList(path); }

Pkcs11Module::Pkcs11Module(const std::string& path) : functions_(LoadFunctionList(path)) {
  Check(functions_->C_Initialize(nullptr), "C_Initialize");
}

// The library stays loaded: OpenSSL state of the module may outlive C_Finalize.
Pkcs11Module::~Pkcs11Module() { functions_->C_Finalize(nullptr); }

CK_SLOT_ID Pkcs11Module::InitialiseToken(const std::string& label, const std::string& soPin,
                                         const std::string& userPin) {
  const std::string padded = zt::loader::PaddedLabel(label);
  bool initialised = false;
  for (CK_SLOT_ID slot : Slots(functions_)) {
    CK_TOKEN_INFO info{};
    if (functions_->C_GetTokenInfo(slot, &info) != CKR_OK || (info.flags & CKF_TOKEN_INITIALIZED) != 0) continue;
    Check(functions_->C_InitToken(slot, Text(soPin), soPin.size(), Text(padded)), "C_InitToken");
    initialised = true;
    break;
  }
  if (!initialised) throw std::runtime_error("no slot with an uninitialised token");
  // Modules may renumber their slots once a token is initialised.
  for (CK_SLOT_ID slot : Slots(functions_)) {
    CK_TOKEN_INFO info{};
    if (functions_->C_GetTokenInfo(slot, &info) != CKR_OK) continue;
    if (std::memcmp(info.label, padded.data(), sizeof info.label) != 0) continue;
    CK_SESSION_HANDLE session = CK_INVALID_HANDLE;
    Check(functions_->C_OpenSession(slot, CKF_SERIAL_SESSION | CKF_RW_SESSION, nullptr, nullptr, &session),
          "C_OpenSession");
    Check(functions_->C_Login(session, CKU_SO, Text(soPin), soPin.size()), "C_Login(SO)");
    Check(functions_->C_InitPIN(session, Text(userPin), userPin.size()), "C_InitPIN");
    functions_->C_Logout(session);
    functions_->C_CloseSession(session);
    return slot;
  }
  throw std::runtime_error("the new token is not in any slot");
}

CK_SESSION_HANDLE Pkcs11Module::OpenUserSession(CK_SLOT_ID slot, const std::string& userPin) {
  CK_SESSION_HANDLE session = CK_INVALID_HANDLE;
  Check(functions_->C_OpenSession(slot, CKF_SERIAL_SESSION | CKF_RW_SESSION, nullptr, nullptr, &session),
        "C_OpenSession");
  Check(functions_->C_Login(session, CKU_USER, Text(userPin), userPin.size()), "C_Login(user)");
  return session;
}

}  // namespace ztbench
