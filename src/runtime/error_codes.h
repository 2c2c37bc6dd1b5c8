// The process-wide last error code and the Russian description of every code. Where
// each export decides the code is the table at the top of api/export_frame.h.
#pragma once

#include <cstddef>
#include <cstdint>

#include "ztcore.h"

namespace zt {

// The last error code of the process (not of a thread): 0 after load.
uint32_t LastErrorCode();
void SetLastErrorCode(uint32_t code);

// Keeps the last error code across a step whose own failures must not replace it: the
// code found on construction is the code again on destruction.
class LastErrorCodeKeeper {
 public:
  LastErrorCodeKeeper() noexcept : kept_(LastErrorCode()) {}
  ~LastErrorCodeKeeper() { SetLastErrorCode(kept_); }
  LastErrorCodeKeeper(const LastErrorCodeKeeper&) = delete;
  LastErrorCodeKeeper& operator=(const LastErrorCodeKeeper&) = delete;

 private:
  uint32_t kept_;
};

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
