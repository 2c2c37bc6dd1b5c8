// The bytes the process's heap has handed out and not yet taken back: what shows that a
// block no registry tracks was really released. Under AddressSanitizer its allocator
// says it; otherwise glibc's malloc statistics do.
#pragma once

#include <malloc.h>

#include <cstddef>

#if defined(__SANITIZE_ADDRESS__)
#define ZT_TEST_ADDRESS_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define ZT_TEST_ADDRESS_SANITIZER 1
#endif
#endif

#if defined(ZT_TEST_ADDRESS_SANITIZER)
// The sanitizer runtime exports this with GCC too, whose headers do not declare it.
extern "C" std::size_t __sanitizer_get_current_allocated_bytes();
#endif

namespace zt::test {

inline std::size_t HeapBytesInUse() {
#if defined(ZT_TEST_ADDRESS_SANITIZER)
  return __sanitizer_get_current_allocated_bytes();
#else
  return mallinfo2().uordblks;
#endif
}

// A block large enough to show in the heap's figures, small enough to come from the heap
// itself rather than from a mapping of its own.
constexpr std::size_t kMeasurableBlockSize = std::size_t{32} * 1024;

}  // namespace zt::test
