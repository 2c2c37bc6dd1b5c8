// The token database: schema, settings and object rows.
#include "store/token_database.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "crypto/gost_crypto.h"

namespace ztsoft::store {
namespace {

constexpr const char* kSchema =
    "CREATE TABLE IF NOT EXISTS settings(name TEXT PRIMARY KEY, value) WITHOUT ROWID;"
    "CREATE TABLE IF NOT EXISTS objects(id INTEGER PRIMARY KEY AUTOINCREMENT, class INTEGER NOT NULL,"
    " ckaid BLOB NOT NULL, private INTEGER NOT NULL, attributes BLOB NOT NULL, checksum BLOB);"
    "CREATE INDEX IF NOT EXISTS objects_by_class_id ON objects(class, ckaid);"
    "CREATE INDEX IF NOT EXISTS objects_by_id ON objects(ckaid);"
    "PRAGMA user_version = 1;";

// The user version in the database header says that the rows carry checksums (stores made
// before them have 0), so that damage to the schema that hides the checksum column is not
// taken for such an earlier store, whose rows would then get checksums over damaged values.
constexpr int64_t kChecksummedVersion = 1;

// The private column filter: ?3 is 1 when private objects may be listed.
#define ZT_VISIBLE " AND (private = 0 OR ?3 = 1) ORDER BY id"

void AppendLittleEndian(Bytes& out, uint64_t value) {
  for (int i = 0; i < 8; ++i) out.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

// Over everything the row says, its number included: a row read under another number
// fails as surely as a changed byte.
Bytes ChecksumOf(int64_t rowId, const ObjectRow& row) {
  static const uint8_t kTag[] = {'z', 't', 'o', 'b', 'j', 1};
  Bytes fields;
  AppendLittleEndian(fields, static_cast<uint64_t>(rowId));
  AppendLittleEndian(fields, row.objectClass);
  fields.push_back(row.isPrivate ? 1 : 0);
  AppendLittleEndian(fields, row.id.size());
  return crypto::RecordChecksum({kTag, fields, row.id, row.attributes});
}

bool HasChecksumColumn(Database& db) {
  Statement column(db.Handle(), "SELECT 1 FROM pragma_table_info('objects') WHERE name = 'checksum'");
  const bool found = column.Step();
  column.Reset();
  return found;
}

int64_t UserVersion(Database& db) {
  Statement version(db.Handle(), "PRAGMA user_version");
  const int64_t value = version.Step() ? version.ColumnInt(0) : 0;
  version.Reset();
  return value;
}

// A store whose header says its rows carry checksums, but whose schema shows no checksum
// column, is damaged.
void CheckChecksumsNotLost(Database& db) {
  if (UserVersion(db) >= kChecksummedVersion) {
    throw StoreError("the token database has lost its checksum column", SQLITE_CORRUPT);
  }
}

// The checksum column and every row's checksum for a store made before rows had them;
// false when the store lacks them and can only be read. A store whose rows had checksums
// before its header said so gets the mark in its header.
bool UpgradeToChecksums(Database& db) {
  if (HasChecksumColumn(db)) {
    if (!db.ReadOnly() && UserVersion(db) < kChecksummedVersion) {
      WriteTransaction transaction(db);
      db.Execute("PRAGMA user_version = 1");
      transaction.Commit();
    }
    return true;
  }
  CheckChecksumsNotLost(db);
  if (db.ReadOnly()) return false;
  WriteTransaction transaction(db);
  if (!HasChecksumColumn(db)) {  // another process may have upgraded it meanwhile
    CheckChecksumsNotLost(db);
    db.Execute("ALTER TABLE objects ADD COLUMN checksum BLOB; PRAGMA user_version = 1;");
    std::vector<std::pair<int64_t, Bytes>> checksums;
    Statement rows(db.Handle(), "SELECT id, class, ckaid, private, attributes FROM objects");
    while (rows.Step()) {
      const ObjectRow row{static_cast<uint64_t>(rows.ColumnInt(1)), rows.ColumnBlob(2), rows.ColumnInt(3) != 0,
                          rows.ColumnBlob(4)};
      checksums.emplace_back(rows.ColumnInt(0), ChecksumOf(rows.ColumnInt(0), row));
    }
    Statement put(db.Handle(), "UPDATE objects SET checksum = ?1 WHERE id = ?2");
    for (const auto& [rowId, checksum] : checksums) put.Bind(1, checksum).Bind(2, rowId).Run();
  }
  transaction.Commit();
  return true;
}

std::vector<int64_t> Collect(Statement& statement) {
  std::vector<int64_t> ids;
  while (statement.Step()) ids.push_back(statement.ColumnInt(0));
  return ids;
}

}  // namespace

TokenDatabase::TokenDatabase(const std::string& path)
    : db_(path, false, true),
      checksummed_(UpgradeToChecksums(db_)),
      getSetting_(db_.Handle(), "SELECT value FROM settings WHERE name = ?1"),
      putSetting_(db_.Handle(), "INSERT OR REPLACE INTO settings(name, value) VALUES(?1, ?2)"),
      deleteSetting_(db_.Handle(), "DELETE FROM settings WHERE name = ?1"),
      insert_(db_.Handle(), "INSERT INTO objects(class, ckaid, private, attributes) VALUES(?1, ?2, ?3, ?4)"),
      update_(db_.Handle(), "UPDATE objects SET class = ?1, ckaid = ?2, private = ?3, attributes = ?4 WHERE id = ?5"),
      delete_(db_.Handle(), "DELETE FROM objects WHERE id = ?1"),
      load_(db_.Handle(), checksummed_ ? "SELECT class, ckaid, private, attributes, checksum FROM objects WHERE id = ?1"
                                       : "SELECT class, ckaid, private, attributes, NULL FROM objects WHERE id = ?1"),
      findAll_(db_.Handle(), "SELECT id FROM objects WHERE 1" ZT_VISIBLE),
      findByClass_(db_.Handle(), "SELECT id FROM objects WHERE class = ?1" ZT_VISIBLE),
      findById_(db_.Handle(), "SELECT id FROM objects WHERE ckaid = ?2" ZT_VISIBLE),
      findByClassAndId_(db_.Handle(), "SELECT id FROM objects WHERE class = ?1 AND ckaid = ?2" ZT_VISIBLE),
      putChecksum_(db_.Handle(), checksummed_ ? "UPDATE objects SET checksum = ?1 WHERE id = ?2" : "SELECT ?1, ?2"),
      changes_(db_) {}

DamagedRecord::DamagedRecord(int64_t rowId)
    : StoreError("stored object " + std::to_string(rowId) + " does not match its checksum", SQLITE_CORRUPT) {}

#undef ZT_VISIBLE

bool TokenDatabase::CreateExclusive(const std::string& path, const InitialSettings& settings) {
  std::string temporary = path + ".new-" + std::to_string(getpid());
  unlink(temporary.c_str());
  {
    Database db(temporary, true, false);
    db.Execute(kSchema);
    WriteTransaction transaction(db);
    Statement put(db.Handle(), "INSERT OR REPLACE INTO settings(name, value) VALUES(?1, ?2)");
    for (const auto& [name, value] : settings) put.Bind(1, name).Bind(2, value).Run();
    transaction.Commit();
  }
  // The token file and SQLite's companion files (which copy its mode) are the owner's only.
  chmod(temporary.c_str(), 0600);
  // link() refuses to replace an existing file, so two processes never both create one token.
  bool created = link(temporary.c_str(), path.c_str()) == 0;
  int error = errno;
  if (!created && error != EEXIST) created = rename(temporary.c_str(), path.c_str()) == 0;
  unlink(temporary.c_str());
  if (!created && error != EEXIST) throw StoreError("cannot create the token database", SQLITE_CANTOPEN);
  return created;
}

std::optional<Bytes> TokenDatabase::Setting(const std::string& name) {
  getSetting_.Bind(1, name);
  std::optional<Bytes> value;
  if (getSetting_.Step()) value = getSetting_.ColumnBlob(0);
  getSetting_.Reset();
  return value;
}

int64_t TokenDatabase::SettingInt(const std::string& name, int64_t fallback) {
  getSetting_.Bind(1, name);
  int64_t value = fallback;
  if (getSetting_.Step() && !getSetting_.ColumnIsNull(0)) value = getSetting_.ColumnInt(0);
  getSetting_.Reset();
  return value;
}

void TokenDatabase::PutSetting(const std::string& name, const Bytes& value) {
  putSetting_.Bind(1, name).Bind(2, value).Run();
}

void TokenDatabase::PutSettingInt(const std::string& name, int64_t value) {
  putSetting_.Bind(1, name).Bind(2, value).Run();
}

void TokenDatabase::DeleteSetting(const std::string& name) { deleteSetting_.Bind(1, name).Run(); }

int64_t TokenDatabase::InsertObject(const ObjectRow& row) {
  insert_.Bind(1, static_cast<int64_t>(row.objectClass))
      .Bind(2, row.id)
      .Bind(3, int64_t{row.isPrivate})
      .Bind(4, row.attributes)
      .Run();
  const int64_t rowId = db_.LastInsertRowId();
  if (checksummed_) putChecksum_.Bind(1, ChecksumOf(rowId, row)).Bind(2, rowId).Run();
  return rowId;
}

bool TokenDatabase::UpdateObject(int64_t rowId, const ObjectRow& row) {
  update_.Bind(1, static_cast<int64_t>(row.objectClass))
      .Bind(2, row.id)
      .Bind(3, int64_t{row.isPrivate})
      .Bind(4, row.attributes)
      .Bind(5, rowId)
      .Run();
  const bool updated = sqlite3_changes(db_.Handle()) > 0;
  if (updated && checksummed_) putChecksum_.Bind(1, ChecksumOf(rowId, row)).Bind(2, rowId).Run();
  return updated;
}

bool TokenDatabase::DeleteObject(int64_t rowId) {
  delete_.Bind(1, rowId).Run();
  return sqlite3_changes(db_.Handle()) > 0;
}

void TokenDatabase::DeleteAllObjects() { db_.Execute("DELETE FROM objects"); }

std::optional<ObjectRow> TokenDatabase::LoadObject(int64_t rowId) {
  load_.Bind(1, rowId);
  std::optional<ObjectRow> row;
  Bytes checksum;
  bool hasChecksum = false;
  if (load_.Step()) {
    row = ObjectRow{static_cast<uint64_t>(load_.ColumnInt(0)), load_.ColumnBlob(1), load_.ColumnInt(2) != 0,
                    load_.ColumnBlob(3)};
    hasChecksum = load_.ColumnIsBlob(4);
    checksum = load_.ColumnBlob(4);
  }
  load_.Reset();
  if (row && checksummed_ && (!hasChecksum || checksum != ChecksumOf(rowId, *row))) throw DamagedRecord(rowId);
  return row;
}

std::vector<int64_t> TokenDatabase::FindObjects(const ObjectQuery& query) {
  Statement& statement =
      query.objectClass ? (query.id ? findByClassAndId_ : findByClass_) : (query.id ? findById_ : findAll_);
  if (query.objectClass) statement.Bind(1, static_cast<int64_t>(*query.objectClass));
  if (query.id) statement.Bind(2, *query.id);
  statement.Bind(3, int64_t{query.includePrivate});
  return Collect(statement);
}

}  // namespace ztsoft::store
