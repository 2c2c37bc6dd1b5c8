// Fuzz target over the PIN record of a store: a damaged or hostile record opens with no
// PIN or is refused, never crashes. The record's round count is kept small (any count
// from 1 to 64, the refused 0 and counts over the limit as they are) so that the slow
// derivation does not slow the search down.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "core/pin_vault.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  std::vector<uint8_t> record(data, data + size);
  if (record.size() >= 5) {
    uint32_t rounds = 0;
    for (int i = 0; i < 4; ++i) rounds |= uint32_t{record[1 + i]} << (8 * i);
    if (rounds != 0 && rounds <= 10'000'000) {
      rounds = rounds % 64 + 1;
      for (int i = 0; i < 4; ++i) record[1 + i] = static_cast<uint8_t>(rounds >> (8 * i));
    }
  }
  const std::vector<uint8_t> pin = {'1', '2', '3', '4', '5', '6'};
  for (auto role : {ztsoft::core::PinRole::User, ztsoft::core::PinRole::SecurityOfficer}) {
    auto key = ztsoft::core::UnwrapTokenKey(record, pin, role);
    if (key && key->size() != ztsoft::core::kTokenKeySize) std::abort();
  }
  return 0;
}
