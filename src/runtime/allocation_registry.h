// The allocation registry: every block the library makes is entered under a tag
// "mem#<label>#<n>" (or "mem#<n>" without a label) and erased when it is released.
//
// Arrays come from the array creators below in a TrackedArray (released with DeleteArray),
// secrets in a SecretArray (wiped and released with DeleteSecretArray), class objects
// from NewTracked<T> in a TrackedObject (released with DeleteTracked).
// One recursive mutex guards the registry: tracked creations nest (a host builds
// its slots while its own creation holds the mutex); a nested lock only counts.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <new>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>

#include "runtime/reentrant_mutex.h"

namespace zt {

ReentrantMutex& RegistryMutex();

// "mem#" + label + "#" + n, or "mem#" + n; n from a process-wide atomic counter starting at 1.
std::string BuildTag(const char* label);

// Enters a block under a tag built from the label; an address already present keeps its entry.
void RegisterBlock(const void* block, const char* label);
// Erases the block's entry if there is one.
void UnregisterBlock(const void* block);

// Releases an array of any of the creators below, tracked or not; null does nothing.
void DeleteArray(const void* block);
// Wipes and releases a secret array of NewSecretBytes; null does nothing.
void DeleteSecretArray(const void* block) noexcept;

// Tracked release: entry erased, destructor run, memory freed, all under the mutex.
template <typename T>
void DeleteTracked(T* object) {
  std::lock_guard lock(RegistryMutex());
  if (object == nullptr) return;
  UnregisterBlock(object);
  delete object;
}

// The owners every creator below returns; each releases through the registry on every
// path. A block handed on (to the caller of an export, into an attribute record, into
// retrieval's object slot) leaves its owner with release() exactly there.
struct ArrayReleaser {
  void operator()(const void* block) const noexcept { DeleteArray(block); }
};
template <typename T>
using TrackedArray = std::unique_ptr<T, ArrayReleaser>;

struct SecretReleaser {
  void operator()(const void* block) const noexcept { DeleteSecretArray(block); }
};
using SecretArray = std::unique_ptr<uint8_t, SecretReleaser>;

template <typename T>
struct TrackedReleaser {
  TrackedReleaser() = default;
  // An owner of a derived class converts to an owner of its base (the destructors are virtual).
  template <typename U>
    requires std::is_convertible_v<U*, T*>
  TrackedReleaser(const TrackedReleaser<U>& /*derived*/) noexcept {}  // implicit, as unique_ptr converts
  void operator()(T* object) const noexcept { DeleteTracked(object); }
};
template <typename T>
using TrackedObject = std::unique_ptr<T, TrackedReleaser<T>>;

// Zero-filled arrays, registered under the label. Allocation failure throws std::bad_alloc.
TrackedArray<uint8_t> NewBytes(std::size_t size, const char* label = nullptr);
TrackedArray<char> NewChars(std::size_t size, const char* label);
TrackedArray<char16_t> NewWideChars(std::size_t count);
TrackedArray<char*> NewPointerArray(std::size_t count);
// A plain, untracked array that DeleteArray also releases (the base64 encoders' results).
TrackedArray<char> NewUntrackedArray(std::size_t size);

// A zero-filled array for a secret (a PIN copy), registered under the label like any other,
// but in protected memory (out of core dumps, locked where allowed). Released only with
// DeleteSecretArray, which wipes it.
SecretArray NewSecretBytes(std::size_t size, const char* label);

// Tracked creation of a class object: the mutex is held for the whole construction,
// and a constructor that throws leaves no entry and frees the memory.
template <typename T, typename... Args>
TrackedObject<T> NewTracked(const char* label, Args&&... args) {
  std::lock_guard lock(RegistryMutex());
  T* object = new T(std::forward<Args>(args)...);
  try {
    RegisterBlock(object, label);
  } catch (...) {
    delete object;
    throw;
  }
  return TrackedObject<T>(object);
}

// For tests only (not exported from the shared library).
std::size_t RegistryEntryCount();
std::optional<std::string> RegistryTagOf(const void* block);

}  // namespace zt
