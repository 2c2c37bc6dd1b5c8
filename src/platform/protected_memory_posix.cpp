// Protected blocks on POSIX: an anonymous mapping per block, marked MADV_DONTDUMP so that a
// core dump leaves it out, and mlock'ed so that it is never swapped (a refused lock, over
// RLIMIT_MEMLOCK, leaves the block usable and still out of dumps).
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <new>

#include "platform/platform.h"

namespace zt::platform {
namespace {

std::size_t MappedSize(std::size_t size) {
  static const auto page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
  if (size == 0) return page;
  if (size > SIZE_MAX - page) throw std::bad_alloc();
  return (size + page - 1) / page * page;
}

// Stores that the compiler may not drop, though the memory is unmapped right after.
void WipeBytes(void* block, std::size_t size) noexcept {
  volatile auto* bytes = static_cast<volatile uint8_t*>(block);
  for (std::size_t i = 0; i < size; ++i) bytes[i] = 0;
}

}  // namespace

void* AllocateProtected(std::size_t size) {
  const std::size_t mapped = MappedSize(size);
  void* block = mmap(nullptr, mapped, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (block == MAP_FAILED) throw std::bad_alloc();
  // A block that cannot be kept out of dumps is no place for a secret.
  if (madvise(block, mapped, MADV_DONTDUMP) != 0) {
    munmap(block, mapped);
    throw std::bad_alloc();
  }
  (void)mlock(block, mapped);
  return block;
}

void ReleaseProtected(void* block, std::size_t size) noexcept {
  if (block == nullptr) return;
  const std::size_t mapped = MappedSize(size);
  WipeBytes(block, mapped);
  munlock(block, mapped);
  munmap(block, mapped);
}

}  // namespace zt::platform
