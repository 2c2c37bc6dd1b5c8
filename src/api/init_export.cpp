// The Init export: clears the last error code and initialises the library.
#include "api/export_lock.h"
#include "api/process_state.h"
#include "runtime/error_codes.h"
#include "ztcore.h"

extern "C" ZTCORE_API int32_t Init(const ZtUtf16Char* userPin) {
  const zt::ExportLock serialised;
  zt::SetLastErrorCode(0);
  return zt::LibInit(userPin);
}
