// ZtSlot: slot information, the slot's token, and the slot's dump.
#include "token/zt_slot.h"

#include <cstdio>
#include <mutex>

#include "token/token_module.h"

namespace zt {
namespace {

constexpr const char* kTokenLabel = "ZtSlot::ZtSlot_CK_SLOT_ID_ZtToken";
constexpr const char* kQueryInfoLabel = "ZtSlot::QueryInfo_ZtException";

}  // namespace

ZtSlot::ZtSlot(CK_SLOT_ID slotId, const char* userPin, const char* soPin) : slotId_(slotId) {
  QueryInfo();
  token_ = NewTracked<ZtToken>(kTokenLabel, slotId_, userPin, soPin);
}

ZtSlot::~ZtSlot() {
  // For speed only, as in ~ZtHost: the token's nested releases only count the mutex.
  std::lock_guard lock(RegistryMutex());
  token_.reset();
}

void ZtSlot::QueryInfo() { CallModule(kQueryInfoLabel, Module().C_GetSlotInfo, slotId_, &slotInfo_); }

ZtToken& ZtSlot::GetToken() { return *token_; }

void ZtSlot::Dump() {
  const CK_SLOT_INFO& s = slotInfo_;
  std::printf(
      "\nSlot #%u:\nManufacturer: %.32s\nDescription: %.64s\nHardware version: %d.%d\nFirmware version: "
      "%d.%d\nToken type: %s\nToken slot type: %s\nToken %s\n",
      static_cast<unsigned>(slotId_), reinterpret_cast<const char*>(s.manufacturerID),
      reinterpret_cast<const char*>(s.slotDescription), s.hardwareVersion.major, s.hardwareVersion.minor,
      s.firmwareVersion.major, s.firmwareVersion.minor,
      (s.flags & CKF_REMOVABLE_DEVICE) != 0 ? "removable" : "not removable",
      (s.flags & CKF_HW_SLOT) != 0 ? "hardware" : "not hardware",
      (s.flags & CKF_TOKEN_PRESENT) != 0 ? "present" : "not present");
}

}  // namespace zt
