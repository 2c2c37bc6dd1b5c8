// The last error code of the process.
#include "runtime/error_codes.h"

#include <atomic>

namespace zt {
namespace {
// Process-wide, as ever; atomic because GetErrorCode reads it without the export lock.
std::atomic<uint32_t> lastErrorCode{0};
}  // namespace

uint32_t LastErrorCode() { return lastErrorCode.load(std::memory_order_relaxed); }
void SetLastErrorCode(uint32_t code) { lastErrorCode.store(code, std::memory_order_relaxed); }

}  // namespace zt
