// The process-wide last error code and the Russian description of every code.
#pragma once

#include <cstddef>
#include <cstdint>

#include "ztcore.h"

namespace zt {

// The last error code of the process (not of a thread): 0 after load.
uint32_t LastErrorCode();
void SetLastErrorCode(uint32_t code);

// The constant description of a code (the default text for unknown codes); never null.
const char16_t* ErrorDescription(uint32_t code);

// The description table, sorted by code; exposed for its consistency test.
struct ErrorDescriptionEntry {
  uint32_t code;
  const char16_t* text;
};
const ErrorDescriptionEntry* ErrorDescriptionTable(std::size_t* count);
extern const char16_t kDefaultErrorDescription[];

}  // namespace zt
