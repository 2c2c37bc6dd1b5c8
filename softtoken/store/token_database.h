// One token's SQLite database: its settings (label, serial, PIN records, counters) and
// its objects, each row holding the encoded attributes plus the class, CKA_ID and
// CKA_PRIVATE columns that searches use (indexed, so lookups never scan the table), and a
// checksum over the row's number and all of these, checked whenever the row is read, so
// that a damaged file never passes a changed value (or another row's) for the object's.
//
// A store made before rows had checksums gets the column, and every row its checksum, in
// one transaction when it is first opened for writing; one that can only be read is read
// as it is, unchecked. A store with checksums says so in its header's user version, and
// one whose schema then shows no checksum column fails to open as damaged.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "store/change_watch.h"
#include "store/sqlite_database.h"

namespace ztsoft::store {

// The searchable columns of an object row and its encoded attributes.
struct ObjectRow {
  uint64_t objectClass = 0;
  Bytes id;
  bool isPrivate = false;
  Bytes attributes;
};

// A stored object row that does not match its checksum: the store is damaged.
class DamagedRecord : public StoreError {
 public:
  explicit DamagedRecord(int64_t rowId);
};

struct ObjectQuery {
  std::optional<uint64_t> objectClass;
  std::optional<Bytes> id;
  bool includePrivate = false;
};

class TokenDatabase {
 public:
  // Opens an existing token database; StoreError when it is missing, unreadable or has
  // lost its checksum column.
  explicit TokenDatabase(const std::string& path);
  TokenDatabase(const TokenDatabase&) = delete;
  TokenDatabase& operator=(const TokenDatabase&) = delete;

  // Writes a complete new database to path without ever exposing a half-made file:
  // it is built under a temporary name and linked into place. False when path exists.
  using InitialSettings = std::vector<std::pair<std::string, Bytes>>;
  static bool CreateExclusive(const std::string& path, const InitialSettings& settings);

  std::optional<Bytes> Setting(const std::string& name);
  int64_t SettingInt(const std::string& name, int64_t fallback);
  void PutSetting(const std::string& name, const Bytes& value);
  void PutSettingInt(const std::string& name, int64_t value);
  // Nothing happens when the setting is absent.
  void DeleteSetting(const std::string& name);

  int64_t InsertObject(const ObjectRow& row);
  // False when the row is gone (another process destroyed it).
  bool UpdateObject(int64_t rowId, const ObjectRow& row);
  bool DeleteObject(int64_t rowId);
  void DeleteAllObjects();
  // DamagedRecord when the row does not match its checksum.
  std::optional<ObjectRow> LoadObject(int64_t rowId);
  std::vector<int64_t> FindObjects(const ObjectQuery& query);
  // True when any connection may have committed since the previous call.
  bool MayHaveChanged() { return changes_.Changed(); }

  Database& Db() { return db_; }

 private:
  Database db_;
  bool checksummed_;  // false only for an old store that can only be read
  Statement getSetting_;
  Statement putSetting_;
  Statement deleteSetting_;
  Statement insert_;
  Statement update_;
  Statement delete_;
  Statement load_;
  Statement findAll_;
  Statement findByClass_;
  Statement findById_;
  Statement findByClassAndId_;
  Statement putChecksum_;
  ChangeWatch changes_;
};

}  // namespace ztsoft::store
