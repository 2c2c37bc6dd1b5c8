// Memory for secrets (PINs, the token key, PIN-derived keys, private key values): pages of
// their own that are left out of core dumps, locked in RAM where the process's limit
// allows, and wiped before they are given back. Other parts of the token that keep a
// secret (a cache of verified PINs, say) take their memory from here too.
#pragma once

#include <cstddef>
#include <cstdint>
#include <new>

namespace ztsoft::crypto {

// A zero-filled block of at least size bytes; std::bad_alloc when none can be mapped.
// The block is excluded from core dumps; locking it is tried and may be refused.
void* AllocateProtected(std::size_t size);
// Wipes and unmaps a block from AllocateProtected (size as asked); null does nothing.
void ReleaseProtected(void* block, std::size_t size) noexcept;

// A standard allocator over the protected blocks, for containers that hold secrets.
template <typename T>
struct ProtectedAllocator {
  using value_type = T;
  ProtectedAllocator() = default;
  template <typename U>
  ProtectedAllocator(const ProtectedAllocator<U>& /*other*/) noexcept {}
  T* allocate(std::size_t count) {
    if (count > SIZE_MAX / sizeof(T)) throw std::bad_alloc();
    return static_cast<T*>(AllocateProtected(count * sizeof(T)));
  }
  void deallocate(T* block, std::size_t count) noexcept { ReleaseProtected(block, count * sizeof(T)); }
  template <typename U>
  bool operator==(const ProtectedAllocator<U>& /*other*/) const noexcept {
    return true;
  }
};

}  // namespace ztsoft::crypto
