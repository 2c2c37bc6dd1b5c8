// ZtHost: library information, the slot list (loader/two_call_reads.h), the token the exports
// work on put first, the depth-first teardown, and the host's dump.
#include "token/zt_host.h"

#include <p11-kit/pkcs11x.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <mutex>
#include <new>
#include <optional>
#include <vector>

#include "loader/two_call_reads.h"
#include "runtime/error_codes.h"
#include "token/key_settings.h"
#include "token/token_module.h"
#include "token/token_settings.h"

namespace zt {
namespace {

constexpr const char* kHostLabel = "ZtHost::ZtHost_ZtException";
constexpr const char* kQueryInfoLabel = "ZtHost::QueryInfo_ZtException";
constexpr const char* kSlotIdsLabel = "ZtHost::ZtHost_CK_SLOT_ID";
constexpr const char* kSlotLabel = "ZtHost::ZtHost_ZtSlot";

void CheckSlotCount(CK_ULONG count) {
  if (count == 0) ThrowFailure(LIBR_TOKEN_NOT_DETECTED, kHostLabel);
}

// A slot whose token reports itself uninitialised (the free slot of a module that creates
// tokens with C_InitToken) cannot open a session and holds nothing to work on; it is left
// out. When the token information cannot be read, the slot is built anyway and the token
// reports the failure. With ZTCORE_TOKEN set, every token but the chosen one is left out
// too, and so is one whose information cannot be read (it cannot be shown to be chosen).
bool LeftOut(CK_SLOT_ID slotId) {
  CK_TOKEN_INFO info{};
  if (ModuleResult(Module().C_GetTokenInfo, slotId, &info) != CKR_OK) return ChosenToken() != nullptr;
  return (info.flags & CKF_TOKEN_INITIALIZED) == 0 || !IsChosenToken(info);
}

// The key-pair generation of the key algorithm in force (the 2001 one when a setting is unknown).
CK_MECHANISM_TYPE KeyPairMechanismInForce() {
  const std::optional<KeySettings> settings = KeySettingsInForce();
  return settings ? KeyPairMechanismOf(settings->algorithm) : CKM_GOSTR3410_KEY_PAIR_GEN;
}

// Whether the slot's token lists the wanted key-pair generation. A module without
// C_GetMechanismList, or one that fails it, is taken at its word that it can.
bool GeneratesContainerKeys(CK_SLOT_ID slotId, CK_MECHANISM_TYPE wanted) {
  CK_ULONG count = 0;
  if (ModuleResult(Module().C_GetMechanismList, slotId, nullptr, &count) != CKR_OK) return true;
  // Far beyond any token's list; a larger count is not believed.
  constexpr CK_ULONG kMaxMechanisms = 4096;
  if (count == 0) return false;
  if (count > kMaxMechanisms) return true;
  std::vector<CK_MECHANISM_TYPE> mechanisms(count);
  if (ModuleResult(Module().C_GetMechanismList, slotId, mechanisms.data(), &count) != CKR_OK) return true;
  mechanisms.resize(std::min<CK_ULONG>(count, mechanisms.size()));
  return std::find(mechanisms.begin(), mechanisms.end(), wanted) != mechanisms.end();
}

}  // namespace

ZtHost::ZtHost(const char* userPin, const char* soPin) {
  QueryInfo();
  // The IDs of the slots with a token, in two calls; a list that grew between them fails
  // with the module's CKR_BUFFER_TOO_SMALL like any other failure of the call.
  TrackedArray<uint8_t> slotIdBlock;
  CK_ULONG count = 0;
  const CK_RV result = loader::ReadSlotList(
      [](CK_SLOT_ID* list, CK_ULONG* listCount) {
        return ModuleResult(Module().C_GetSlotList, CK_TRUE, list, listCount);
      },
      [&](CK_ULONG room) {
        if (room > SIZE_MAX / sizeof(CK_SLOT_ID)) throw std::bad_alloc();
        slotIdBlock = NewBytes(room * sizeof(CK_SLOT_ID), kSlotIdsLabel);
        return reinterpret_cast<CK_SLOT_ID*>(slotIdBlock.get());
      },
      count, 0);
  if (result != CKR_OK) FailWithModuleResult(result, kHostLabel);
  CheckSlotCount(count);
  const auto* slotIds = reinterpret_cast<const CK_SLOT_ID*>(slotIdBlock.get());
  slots_.reserve(count);
  for (CK_ULONG i = 0; i < count; ++i) {
    if (LeftOut(slotIds[i])) continue;
    slots_.emplace_back(NewTracked<ZtSlot>(kSlotLabel, slotIds[i], userPin, soPin));
  }
  CheckSlotCount(slots_.size());
  PutKeyMakingTokenFirst();
}

void ZtHost::PutKeyMakingTokenFirst() {
  // A token that was named is the only one; with a single token there is nothing to choose.
  if (ChosenToken() != nullptr || slots_.size() < 2) return;
  // The settings are read once for all the slots asked; the first maker is put first.
  const CK_MECHANISM_TYPE wanted = KeyPairMechanismInForce();
  const auto maker = std::find_if(slots_.begin(), slots_.end(), [wanted](const TrackedObject<ZtSlot>& slot) {
    return GeneratesContainerKeys(slot->SlotId(), wanted);
  });
  if (maker != slots_.end()) std::rotate(slots_.begin(), maker, maker + 1);
}

ZtHost::~ZtHost() {
  // Depth first, one slot at a time and in list order: slot, token, the token's PIN copies
  // (wiped), then its session (its own PIN copies wiped, C_Logout, C_CloseSession). The
  // registry mutex is held for speed only, so that each slot's nested releases only count
  // it; when the host goes through DeleteHost it is held already. The export lock (or
  // LibFinit's hold of it) is what keeps other threads away.
  for (TrackedObject<ZtSlot>& slot : slots_) {
    std::lock_guard lock(RegistryMutex());
    slot.reset();
  }
  slots_.clear();
}

void ZtHost::QueryInfo() { CallModule(kQueryInfoLabel, Module().C_GetInfo, &libraryInfo_); }

const ZtSlotList& ZtHost::GetSlots() { return slots_; }

void ZtHost::Dump() {
  const CK_INFO& info = libraryInfo_;
  std::printf(
      "\nLibrary information:\nPKCS#11 version: %d.%d\nManufacturer: %.32s\nDescription: %.32s\nLibrary version: "
      "%d.%d\n",
      info.cryptokiVersion.major, info.cryptokiVersion.minor, reinterpret_cast<const char*>(info.manufacturerID),
      reinterpret_cast<const char*>(info.libraryDescription), info.libraryVersion.major, info.libraryVersion.minor);
}

}  // namespace zt
