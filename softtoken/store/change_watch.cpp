// The change watch of a token database connection.
#include "store/change_watch.h"

#include <cstring>

namespace ztsoft::store {
namespace {

// The WAL index is mapped in regions of 32 KiB; its header is at the start of the first.
constexpr int kWalIndexRegionSize = 32768;
// The WAL index header's version field (its first four bytes, in native order).
constexpr uint32_t kWalIndexVersion = 3007000;

}  // namespace

bool ChangeWatch::ReadHeader(Header* header) {
  if (file_ == nullptr) {
    // The database file object lives as long as the connection.
    sqlite3_file* file = nullptr;
    if (sqlite3_file_control(db_.Handle(), "main", SQLITE_FCNTL_FILE_POINTER, &file) != SQLITE_OK || file == nullptr ||
        file->pMethods == nullptr || file->pMethods->iVersion < 2 || file->pMethods->xShmMap == nullptr ||
        file->pMethods->xShmBarrier == nullptr) {
      return false;
    }
    file_ = file;
  }
  // Maps nothing new: a region this connection has not mapped yet gives null.
  void volatile* region = nullptr;
  if (file_->pMethods->xShmMap(file_, 0, kWalIndexRegionSize, 0, &region) != SQLITE_OK || region == nullptr) {
    return false;
  }
  // A writer stores the second copy, then the first; read them the other way round, as
  // SQLite's own readers do, and trust them only when they agree.
  const auto* copies = const_cast<const uint8_t*>(static_cast<volatile uint8_t*>(region));
  Header first;
  Header second;
  std::memcpy(first.data(), copies, kHeaderSize);
  file_->pMethods->xShmBarrier(file_);
  std::memcpy(second.data(), copies + kHeaderSize, kHeaderSize);
  uint32_t version = 0;
  std::memcpy(&version, first.data(), sizeof version);
  if (first != second || version != kWalIndexVersion) return false;
  *header = first;
  return true;
}

bool ChangeWatch::Changed() {
  Header header;
  if (!ReadHeader(&header)) {
    headerSeen_ = false;  // no trustworthy header: anything may have changed
    return true;
  }
  const bool changed = !headerSeen_ || header != seenHeader_;
  seenHeader_ = header;
  headerSeen_ = true;
  return changed;
}

}  // namespace ztsoft::store
