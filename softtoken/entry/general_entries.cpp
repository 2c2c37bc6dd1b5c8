// C_Initialize, C_Finalize, C_GetInfo.
#include <cstring>

#include "core/module_version.h"
#include "core/token_info.h"
#include "entry/entry_guard.h"

using namespace ztsoft;

namespace {

// Application locking callbacks are accepted only together with CKF_OS_LOCKING_OK: the
// module always locks with the operating system's primitives.
CK_RV CheckInitializeArguments(const CK_C_INITIALIZE_ARGS* args) {
  if (args == nullptr) return CKR_OK;
  if (args->pReserved != nullptr) return CKR_ARGUMENTS_BAD;
  int callbacks = (args->CreateMutex != nullptr) + (args->DestroyMutex != nullptr) + (args->LockMutex != nullptr) +
                  (args->UnlockMutex != nullptr);
  if (callbacks != 0 && callbacks != 4) return CKR_ARGUMENTS_BAD;
  if (callbacks == 4 && (args->flags & CKF_OS_LOCKING_OK) == 0) return CKR_CANT_LOCK;
  return CKR_OK;
}

}  // namespace

ZT_ENTRY CK_RV C_Initialize(CK_VOID_PTR pInitArgs) {
  return entry::Guarded([&]() -> CK_RV {
    CK_RV checked = CheckInitializeArguments(static_cast<const CK_C_INITIALIZE_ARGS*>(pInitArgs));
    if (checked != CKR_OK) return checked;
    core::Module& module = core::TheModule();
    std::lock_guard<std::mutex> lock(module.Mutex());
    if (module.Initialised()) return CKR_CRYPTOKI_ALREADY_INITIALIZED;
    try {
      module.Initialise();
    } catch (...) {
      module.Finalise();
      throw;
    }
    return CKR_OK;
  });
}

ZT_ENTRY CK_RV C_Finalize(CK_VOID_PTR pReserved) {
  return entry::WithModule([&](core::Module& module) -> CK_RV {
    if (pReserved != nullptr) return CKR_ARGUMENTS_BAD;
    module.Finalise();
    return CKR_OK;
  });
}

ZT_ENTRY CK_RV C_GetInfo(CK_INFO_PTR pInfo) {
  return entry::WithModule([&](core::Module&) -> CK_RV {
    if (pInfo == nullptr) return CKR_ARGUMENTS_BAD;
    std::memset(pInfo, 0, sizeof *pInfo);
    pInfo->cryptokiVersion = {CRYPTOKI_VERSION_MAJOR, CRYPTOKI_VERSION_MINOR};
    core::CopyPadded(pInfo->manufacturerID, sizeof pInfo->manufacturerID, "ztcore");
    core::CopyPadded(pInfo->libraryDescription, sizeof pInfo->libraryDescription, "ztcore GOST software token");
    pInfo->libraryVersion = {ZT_SOFTTOKEN_VERSION_MAJOR, ZT_SOFTTOKEN_VERSION_MINOR};
    return CKR_OK;
  });
}
