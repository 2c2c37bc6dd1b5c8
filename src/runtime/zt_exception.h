// ZtException: the record that carries a failure's code from the failing site to
// the export, which logs and releases it. Thrown as a pointer.
#pragma once

#include <cstdint>

#include "runtime/allocation_registry.h"

namespace zt {

struct ZtException {
  explicit ZtException(uint32_t failureCode) : code(failureCode) {}
  uint32_t code;
};

// A record registered under the label of the failing site, in an owner; ThrowFailure
// releases it from the owner as it throws it.
TrackedObject<ZtException> NewException(const char* label, uint32_t code);
void DeleteException(ZtException* record);

// The throwing pattern every failing site uses: store the code as the last
// error code, make a record under the label, throw it.
[[noreturn]] void ThrowFailure(uint32_t code, const char* label);

}  // namespace zt
