// The two exports that read the last error code and describe a code. Neither
// changes any state, and neither can fail.
#include "runtime/error_codes.h"
#include "ztcore.h"

extern "C" {

ZTCORE_API uint32_t GetErrorCode(void) { return zt::LastErrorCode(); }

// The text is constant and owned by the library; the same code always gives the same pointer.
ZTCORE_API const ZtUtf16Char* GetErrorDescription(uint32_t code) { return zt::ErrorDescription(code); }

}  // extern "C"
