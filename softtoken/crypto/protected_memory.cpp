// Protected blocks: the platform's own (an anonymous mapping per block, rounded up to whole
// pages, left out of core dumps, locked where the limit allows, wiped when given back), with
// released one-page blocks wiped and kept, still mapped, locked and out of dumps, for the
// next secret: a signature or an unsealed key then costs no mmap, mlock and munmap.
#include "crypto/protected_memory.h"

#include <unistd.h>

#include <mutex>
#include <vector>

#include "crypto/secret_bytes.h"
#include "platform/platform.h"

namespace ztsoft::crypto {
namespace {

std::size_t PageSize() {
  static const auto size = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
  return size;
}

// Wiped one-page blocks ready for reuse. Never destroyed: secrets released during the
// process's exit still find it.
class SparePages {
 public:
  static constexpr std::size_t kMaxSpare = 16;

  SparePages() { pages_.reserve(kMaxSpare); }

  void* Take() {
    const std::lock_guard<std::mutex> lock(mutex_);
    if (pages_.empty()) return nullptr;
    void* page = pages_.back();
    pages_.pop_back();
    return page;
  }
  // False when enough pages are kept already.
  bool Keep(void* page) noexcept {
    const std::lock_guard<std::mutex> lock(mutex_);
    if (pages_.size() >= kMaxSpare) return false;
    pages_.push_back(page);  // within the reserved capacity: never allocates
    return true;
  }

 private:
  std::mutex mutex_;
  std::vector<void*> pages_;
};

SparePages& Spare() {
  static auto* spare = new SparePages();
  return *spare;
}

}  // namespace

void* AllocateProtected(std::size_t size) {
  if (size <= PageSize()) {
    if (void* page = Spare().Take()) return page;  // wiped to zero when it was kept
  }
  return zt::platform::AllocateProtected(size);
}

void ReleaseProtected(void* block, std::size_t size) noexcept {
  if (block == nullptr) return;
  if (size <= PageSize()) {
    Wipe(block, PageSize());
    if (Spare().Keep(block)) return;
  }
  zt::platform::ReleaseProtected(block, size);
}

}  // namespace ztsoft::crypto
