// Exception records and the throwing pattern.
#include "runtime/zt_exception.h"

#include "runtime/allocation_registry.h"
#include "runtime/error_codes.h"

namespace zt {

TrackedObject<ZtException> NewException(const char* label, uint32_t code) {
  return NewTracked<ZtException>(label, code);
}

void DeleteException(ZtException* record) { DeleteTracked(record); }

void ThrowFailure(uint32_t code, const char* label) {
  SetLastErrorCode(code);
  // The catch clauses of the export log and release the record (runtime/catch_clauses.h).
  throw NewException(label, code).release();
}

}  // namespace zt
