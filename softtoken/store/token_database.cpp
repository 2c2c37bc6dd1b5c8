// The token database: schema, settings and object rows.
#include "store/token_database.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace ztsoft::store {
namespace {

constexpr const char* kSchema =
    "CREATE TABLE IF NOT EXISTS settings(name TEXT PRIMARY KEY, value) WITHOUT ROWID;"
    "CREATE TABLE IF NOT EXISTS objects(id INTEGER PRIMARY KEY AUTOINCREMENT, class INTEGER NOT NULL,"
    " ckaid BLOB NOT NULL, private INTEGER NOT NULL, attributes BLOB NOT NULL);"
    "CREATE INDEX IF NOT EXISTS objects_by_class_id ON objects(class, ckaid);"
    "CREATE INDEX IF NOT EXISTS objects_by_id ON objects(ckaid);";

// The private column filter: ?3 is 1 when private objects may be listed.
#define ZT_VISIBLE " AND (private = 0 OR ?3 = 1) ORDER BY id"

std::vector<int64_t> Collect(Statement& statement) {
  std::vector<int64_t> ids;
  while (statement.Step()) ids.push_back(statement.ColumnInt(0));
  return ids;
}

}  // namespace

TokenDatabase::TokenDatabase(const std::string& path)
    : db_(path, false, true),
      getSetting_(db_.Handle(), "SELECT value FROM settings WHERE name = ?1"),
      putSetting_(db_.Handle(), "INSERT OR REPLACE INTO settings(name, value) VALUES(?1, ?2)"),
      deleteSetting_(db_.Handle(), "DELETE FROM settings WHERE name = ?1"),
      insert_(db_.Handle(), "INSERT INTO objects(class, ckaid, private, attributes) VALUES(?1, ?2, ?3, ?4)"),
      update_(db_.Handle(), "UPDATE objects SET class = ?1, ckaid = ?2, private = ?3, attributes = ?4 WHERE id = ?5"),
      delete_(db_.Handle(), "DELETE FROM objects WHERE id = ?1"),
      load_(db_.Handle(), "SELECT class, ckaid, private, attributes FROM objects WHERE id = ?1"),
      findAll_(db_.Handle(), "SELECT id FROM objects WHERE 1" ZT_VISIBLE),
      findByClass_(db_.Handle(), "SELECT id FROM objects WHERE class = ?1" ZT_VISIBLE),
      findById_(db_.Handle(), "SELECT id FROM objects WHERE ckaid = ?2" ZT_VISIBLE),
      findByClassAndId_(db_.Handle(), "SELECT id FROM objects WHERE class = ?1 AND ckaid = ?2" ZT_VISIBLE),
      changes_(db_) {}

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
  return db_.LastInsertRowId();
}

bool TokenDatabase::UpdateObject(int64_t rowId, const ObjectRow& row) {
  update_.Bind(1, static_cast<int64_t>(row.objectClass))
      .Bind(2, row.id)
      .Bind(3, int64_t{row.isPrivate})
      .Bind(4, row.attributes)
      .Bind(5, rowId)
      .Run();
  return sqlite3_changes(db_.Handle()) > 0;
}

bool TokenDatabase::DeleteObject(int64_t rowId) {
  delete_.Bind(1, rowId).Run();
  return sqlite3_changes(db_.Handle()) > 0;
}

void TokenDatabase::DeleteAllObjects() { db_.Execute("DELETE FROM objects"); }

std::optional<ObjectRow> TokenDatabase::LoadObject(int64_t rowId) {
  load_.Bind(1, rowId);
  std::optional<ObjectRow> row;
  if (load_.Step()) {
    row = ObjectRow{static_cast<uint64_t>(load_.ColumnInt(0)), load_.ColumnBlob(1), load_.ColumnInt(2) != 0,
                    load_.ColumnBlob(3)};
  }
  load_.Reset();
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
