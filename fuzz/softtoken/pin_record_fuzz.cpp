// Fuzz target over the PIN record of a store: a damaged or hostile record opens with no
// PIN or is refused, never crashes. The derivation cost a record names is kept small so
// that the slow derivation does not slow the search down: in a PBKDF2 record (form 1) any
// round count from 1 to 64, in an Argon2id record (form 2) one or two passes over 8 to 64
// KiB in one lane; counts the token refuses (zero, over its limits) stay as they are.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "core/pin_vault.h"

namespace {

uint32_t ReadField(const std::vector<uint8_t>& record, std::size_t at) {
  uint32_t value = 0;
  for (int i = 0; i < 4; ++i) value |= uint32_t{record[at + i]} << (8 * i);
  return value;
}

void WriteField(std::vector<uint8_t>& record, std::size_t at, uint32_t value) {
  for (int i = 0; i < 4; ++i) record[at + i] = static_cast<uint8_t>(value >> (8 * i));
}

void KeepCostSmall(std::vector<uint8_t>& record) {
  if (record.size() >= 5 && record[0] == 1) {
    const uint32_t rounds = ReadField(record, 1);
    if (rounds != 0 && rounds <= 10'000'000) WriteField(record, 1, rounds % 64 + 1);
  } else if (record.size() >= 13 && record[0] == 2) {
    const uint32_t passes = ReadField(record, 1);
    const uint32_t memory = ReadField(record, 5);
    const uint32_t lanes = ReadField(record, 9);
    if (passes == 0 || passes > 16 || lanes == 0 || lanes > 16 || memory < 8 * lanes || memory > 1024 * 1024) return;
    WriteField(record, 1, passes % 2 + 1);
    WriteField(record, 5, memory % 57 + 8);
    WriteField(record, 9, 1);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  std::vector<uint8_t> record(data, data + size);
  KeepCostSmall(record);
  const std::vector<uint8_t> pin = {'1', '2', '3', '4', '5', '6'};
  for (auto role : {ztsoft::core::PinRole::User, ztsoft::core::PinRole::SecurityOfficer}) {
    auto key = ztsoft::core::UnwrapTokenKey(record, pin, role);
    if (key && key->size() != ztsoft::core::kTokenKeySize) std::abort();
  }
  return 0;
}
