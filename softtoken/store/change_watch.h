// Tells cheaply whether another connection may have committed to a WAL-mode database since
// the last look, without starting a transaction. SQLite keeps the WAL index header (two
// copies of 48 bytes at the start of the -shm file, which every connection maps) and every
// commit rewrites it, its change counter included, so an unchanged header means nothing was
// committed. Where the header cannot be read (not mapped yet, or being rewritten), the
// answer is "changed".
#pragma once

#include <array>
#include <cstdint>

#include "store/sqlite_database.h"

namespace ztsoft::store {

class ChangeWatch {
 public:
  explicit ChangeWatch(Database& db) : db_(db) {}

  // True when the database may have changed since the previous call (always on the first).
  bool Changed();

 private:
  static constexpr std::size_t kHeaderSize = 48;
  using Header = std::array<uint8_t, kHeaderSize>;

  // Reads the WAL index header; false when it is not mapped or a writer is rewriting it.
  bool ReadHeader(Header* header);

  Database& db_;
  sqlite3_file* file_ = nullptr;
  Header seenHeader_{};
  bool headerSeen_ = false;
};

}  // namespace ztsoft::store
