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

std::size_t PageSize() noexcept {
  static const auto page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
  return page;
}

// The whole pages that hold size bytes, for a size that cannot overflow when rounded up (a
// block's size was checked when it was allocated).
std::size_t PagesFor(std::size_t size) noexcept {
  const std::size_t page = PageSize();
  if (size == 0) return page;
  return (size + page - 1) / page * page;
}

// The whole pages for a new block of size bytes; too large a size is an allocation failure.
std::size_t MappedSize(std::size_t size) {
  if (size > SIZE_MAX - PageSize()) throw std::bad_alloc();
  return PagesFor(size);
}

// Stores that the compiler may not drop, though the memory is unmapped right after.
void WipeBytes(void* block, std::size_t size) noexcept {
  volatile auto* bytes = static_cast<volatile uint8_t*>(block);
  for (std::size_t i = 0; i < size; ++i) bytes[i] = 0;
}

}  // namespace

void* AllocateProtected(std::size_t size) {
  const std::size_t mapped = MappedSize(size);
  // cppcheck-suppress invalidFunctionArg ; an anonymous mapping takes no file: fd -1 is what MAP_ANONYMOUS asks for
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
  const std::size_t mapped = PagesFor(size);
  WipeBytes(block, mapped);
  munlock(block, mapped);
  munmap(block, mapped);
}

}  // namespace zt::platform
