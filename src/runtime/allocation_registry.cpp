// The allocation registry, its mutex and the tag counter. Every entry and erase holds the
// mutex (correctness: the map has no other guard); holds over a whole creation or release
// are for speed (reentrant_mutex.h says which is which). The registry is built on first use
// and torn down after the unload hook (api/library_lifetime.cpp), so that the host tree's
// releases at unload still find it.
#include "runtime/allocation_registry.h"

#include <atomic>
#include <charconv>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <limits>
#include <map>
#include <string_view>
#include <vector>

#include "platform/platform.h"

namespace zt {
namespace {

using TagMap = std::map<const void*, std::string>;

// Map nodes given back by erased entries, kept for the next entries: a released block's
// node (and its tag's storage) carries the next tag, so a short-lived block costs no heap
// traffic for its registry entry. The map holds exactly the live entries all the same.
constexpr std::size_t kSpareNodes = 64;

struct Registry {
  Registry() { spare.reserve(kSpareNodes); }  // so that keeping a node never allocates
  ReentrantMutex mutex;
  TagMap tags;
  std::vector<TagMap::node_type> spare;
};

// Constructed on first use; the unload hook touches it first so that it outlives the hook.
Registry& TheRegistry() {
  static Registry registry;
  return registry;
}

std::atomic<uint32_t> tagCounter{0};

// A zero-filled array of count elements, not yet registered (DeleteArray frees it all the same).
template <typename T>
TrackedArray<T> AllocateZeroed(std::size_t count) {
  constexpr std::size_t unit = sizeof(T);
  if (count > SIZE_MAX / unit) throw std::bad_alloc();
  // calloc(0) may give null; every creation must yield a distinct valid block.
  void* block = std::calloc(count == 0 ? 1 : count, unit);
  if (block == nullptr) throw std::bad_alloc();
  return TrackedArray<T>(static_cast<T*>(block));
}

}  // namespace

ReentrantMutex& RegistryMutex() { return TheRegistry().mutex; }

namespace {

// Writes the tag into out (whose storage is reused): "mem#" [label "#"] n, each piece
// copied once into place.
void WriteTag(std::string& out, const char* label) {
  const uint32_t number = tagCounter.fetch_add(1) + 1;
  char digits[std::numeric_limits<uint32_t>::digits10 + 1];
  const auto written = std::to_chars(std::begin(digits), std::end(digits), number);
  const auto digitCount = static_cast<std::size_t>(written.ptr - digits);
  constexpr std::string_view kPrefix = "mem#";
  const std::size_t labelLength = label != nullptr ? std::strlen(label) : 0;
  const std::size_t labelPart = label != nullptr ? labelLength + 1 : 0;
  out.resize(kPrefix.size() + labelPart + digitCount);
  char* at = out.data();
  std::memcpy(at, kPrefix.data(), kPrefix.size());
  at += kPrefix.size();
  if (label != nullptr) {
    // NOLINTNEXTLINE(bugprone-not-null-terminated-result): copies into the middle of a sized string
    std::memcpy(at, label, labelLength);
    at[labelLength] = '#';
    at += labelPart;
  }
  std::memcpy(at, digits, digitCount);
}

// The entry of a block, with the mutex held: a spare node carries it when there is one.
void EnterBlock(Registry& registry, const void* block, const char* label) {
  TagMap::node_type node;
  if (!registry.spare.empty()) {
    node = std::move(registry.spare.back());
    registry.spare.pop_back();
  } else {
    TagMap single;
    single.try_emplace(nullptr);
    node = single.extract(single.begin());
  }
  node.key() = block;
  WriteTag(node.mapped(), label);
  // An address already present keeps its entry; the new tag is dropped (its node kept).
  auto inserted = registry.tags.insert(std::move(node));
  if (!inserted.inserted && registry.spare.size() < kSpareNodes) registry.spare.push_back(std::move(inserted.node));
}

// Erases the block's entry, if any, with the mutex held; its node is kept for reuse.
void EraseBlock(Registry& registry, const void* block) {
  auto found = registry.tags.find(block);
  if (found == registry.tags.end()) return;
  TagMap::node_type node = registry.tags.extract(found);
  if (registry.spare.size() < kSpareNodes) registry.spare.push_back(std::move(node));
}

// A zero-filled array registered under the label, all under one hold of the mutex.
// A failing entry frees the block through its owner (it has no entry to erase).
template <typename T>
TrackedArray<T> NewRegisteredArray(std::size_t count, const char* label) {
  Registry& registry = TheRegistry();
  std::lock_guard lock(registry.mutex);
  TrackedArray<T> block = AllocateZeroed<T>(count);
  EnterBlock(registry, block.get(), label);
  return block;
}

}  // namespace

std::string BuildTag(const char* label) {
  std::string tag;
  WriteTag(tag, label);
  return tag;
}

void RegisterBlock(const void* block, const char* label) {
  Registry& registry = TheRegistry();
  std::lock_guard lock(registry.mutex);
  EnterBlock(registry, block, label);
}

void UnregisterBlock(const void* block) {
  Registry& registry = TheRegistry();
  std::lock_guard lock(registry.mutex);
  EraseBlock(registry, block);
}

TrackedArray<uint8_t> NewBytes(std::size_t size, const char* label) { return NewRegisteredArray<uint8_t>(size, label); }

TrackedArray<char> NewChars(std::size_t size, const char* label) { return NewRegisteredArray<char>(size, label); }

TrackedArray<char16_t> NewWideChars(std::size_t count) {
  return NewRegisteredArray<char16_t>(count, "ZtCertRequestData::GetValue_size_t_ZtException");
}

TrackedArray<char*> NewPointerArray(std::size_t count) {
  return NewRegisteredArray<char*>(
      count, "ZtSession::CreateCertificateRequest_CK_OBJECT_HANDLE_ZtCertRequestData*_ULONG*_CK_CHAR_PTR");
}

TrackedArray<char> NewUntrackedArray(std::size_t size) { return AllocateZeroed<char>(size); }

void DeleteArray(const void* block) {
  Registry& registry = TheRegistry();
  std::lock_guard lock(registry.mutex);
  if (block == nullptr) return;
  EraseBlock(registry, block);
  std::free(const_cast<void*>(block));
}

// A secret block starts with its size, so that its release knows how much to wipe.
constexpr std::size_t kSecretHeader = alignof(std::max_align_t);

SecretArray NewSecretBytes(std::size_t size, const char* label) {
  std::lock_guard lock(RegistryMutex());
  if (size > SIZE_MAX - kSecretHeader) throw std::bad_alloc();
  auto* mapped = static_cast<uint8_t*>(platform::AllocateProtected(kSecretHeader + size));
  *reinterpret_cast<std::size_t*>(mapped) = size;
  uint8_t* block = mapped + kSecretHeader;
  try {
    RegisterBlock(block, label);
  } catch (...) {
    platform::ReleaseProtected(mapped, kSecretHeader + size);
    throw;
  }
  return SecretArray(block);
}

void DeleteSecretArray(const void* block) noexcept {
  if (block == nullptr) return;
  std::lock_guard lock(RegistryMutex());
  UnregisterBlock(block);
  auto* mapped = const_cast<uint8_t*>(static_cast<const uint8_t*>(block)) - kSecretHeader;
  platform::ReleaseProtected(mapped, kSecretHeader + *reinterpret_cast<const std::size_t*>(mapped));
}

std::size_t RegistryEntryCount() {
  std::lock_guard lock(RegistryMutex());
  return TheRegistry().tags.size();
}

std::optional<std::string> RegistryTagOf(const void* block) {
  std::lock_guard lock(RegistryMutex());
  auto found = TheRegistry().tags.find(block);
  if (found == TheRegistry().tags.end()) return std::nullopt;
  return found->second;
}

}  // namespace zt
