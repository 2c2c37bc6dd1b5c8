// Exception records and the throwing pattern.
#include "runtime/zt_exception.h"

#include "runtime/allocation_registry.h"
#include "runtime/error_codes.h"

namespace zt {

ZtException* NewException(const char* label, uint32_t code) { return NewTracked<ZtException>(label, code); }

void DeleteException(ZtException* record) { DeleteTracked(record); }

void ThrowFailure(uint32_t code, const char* label) {
  SetLastErrorCode(code);
  throw NewException(label, code);
}

}  // namespace zt
