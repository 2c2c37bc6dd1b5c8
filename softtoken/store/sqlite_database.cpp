// SQLite wrappers of the token store.
#include "store/sqlite_database.h"

#include <sys/stat.h>

namespace ztsoft::store {
namespace {

constexpr int kBusyTimeoutMs = 15000;

[[noreturn]] void Throw(sqlite3* db, int rc, const char* what) {
  std::string message = std::string(what) + ": " + (db ? sqlite3_errmsg(db) : sqlite3_errstr(rc));
  throw StoreError(message, rc);
}

}  // namespace

Statement::Statement(sqlite3* db, const char* sql) : db_(db) {
  int rc = sqlite3_prepare_v3(db, sql, -1, SQLITE_PREPARE_PERSISTENT, &statement_, nullptr);
  if (rc != SQLITE_OK) Throw(db, rc, "prepare");
}

Statement::~Statement() { sqlite3_finalize(statement_); }

void Statement::Check(int rc, const char* what) const {
  if (rc != SQLITE_OK) Throw(db_, rc, what);
}

Statement& Statement::Bind(int index, int64_t value) {
  Check(sqlite3_bind_int64(statement_, index, value), "bind");
  return *this;
}

Statement& Statement::Bind(int index, std::span<const uint8_t> blob) {
  // A zero-length blob must still be a blob, not NULL: give SQLite a valid pointer.
  static const uint8_t kEmpty = 0;
  const void* data = blob.empty() ? &kEmpty : blob.data();
  Check(sqlite3_bind_blob64(statement_, index, data, blob.size(), SQLITE_TRANSIENT), "bind");
  return *this;
}

Statement& Statement::Bind(int index, const std::string& text) {
  Check(sqlite3_bind_text64(statement_, index, text.data(), text.size(), SQLITE_TRANSIENT, SQLITE_UTF8), "bind");
  return *this;
}

Statement& Statement::BindNull(int index) {
  Check(sqlite3_bind_null(statement_, index), "bind");
  return *this;
}

bool Statement::Step() {
  int rc = sqlite3_step(statement_);
  if (rc == SQLITE_ROW) return true;
  Reset();
  if (rc != SQLITE_DONE) Throw(db_, rc, "step");
  return false;
}

void Statement::Run() {
  while (Step()) {
  }
}

void Statement::Reset() noexcept {
  sqlite3_reset(statement_);
  sqlite3_clear_bindings(statement_);
}

int64_t Statement::ColumnInt(int column) const { return sqlite3_column_int64(statement_, column); }

Bytes Statement::ColumnBlob(int column) const {
  const auto* data = static_cast<const uint8_t*>(sqlite3_column_blob(statement_, column));
  int size = sqlite3_column_bytes(statement_, column);
  return data ? Bytes(data, data + size) : Bytes();
}

bool Statement::ColumnIsNull(int column) const { return sqlite3_column_type(statement_, column) == SQLITE_NULL; }

bool Statement::ColumnIsBlob(int column) const { return sqlite3_column_type(statement_, column) == SQLITE_BLOB; }

Database::Database(const std::string& path, bool create, bool walMode) : path_(path) {
  int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX | SQLITE_OPEN_NOFOLLOW | (create ? SQLITE_OPEN_CREATE : 0);
  int rc = sqlite3_open_v2(path.c_str(), &db_, flags, nullptr);
  if (rc != SQLITE_OK) {
    std::string message = std::string("open: ") + (db_ ? sqlite3_errmsg(db_) : sqlite3_errstr(rc));
    sqlite3_close(db_);
    db_ = nullptr;
    throw StoreError(message, rc);
  }
  sqlite3_busy_timeout(db_, kBusyTimeoutMs);
  sqlite3_extended_result_codes(db_, 0);
  readOnly_ = sqlite3_db_readonly(db_, "main") == 1;
  // The constructor does not finish, so the destructor would not run: closed here.
  try {
    // Commits are durable: every commit is synced, also in WAL mode. A file that can only
    // be read keeps the journal mode it has.
    Execute(walMode && !readOnly_ ? "PRAGMA journal_mode=WAL; PRAGMA synchronous=FULL; PRAGMA foreign_keys=ON;"
                                  : "PRAGMA synchronous=FULL; PRAGMA foreign_keys=ON;");
    RecordIdentity();
  } catch (...) {
    sqlite3_close_v2(db_);
    db_ = nullptr;
    throw;
  }
  if (walMode) {
    // The WAL file and its index stay between runs: making, syncing and deleting them
    // again in every short process costs more than keeping them. Nor does closing
    // checkpoint (two more syncs, and a restart of the WAL by the next writer): every
    // commit is in the synced WAL already, and writers checkpoint it as it grows.
    int persist = 1;
    sqlite3_file_control(db_, "main", SQLITE_FCNTL_PERSIST_WAL, &persist);
    sqlite3_db_config(db_, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
  }
}

Database::~Database() { sqlite3_close_v2(db_); }

void Database::RecordIdentity() {
  struct stat status {};
  if (stat(path_.c_str(), &status) != 0) throw StoreError("the database file went away while it was opened", SQLITE_CANTOPEN);
  device_ = status.st_dev;
  inode_ = status.st_ino;
  // SQLite compares the path with the file it holds open: a file put in the path between
  // its open and the stat above would not be the one recorded.
  int moved = 0;
  if (sqlite3_file_control(db_, "main", SQLITE_FCNTL_HAS_MOVED, &moved) != SQLITE_OK || moved != 0) {
    throw StoreError("the database file was replaced while it was opened", SQLITE_CANTOPEN);
  }
}

bool Database::StillAtItsPath() const {
  struct stat status {};
  return stat(path_.c_str(), &status) == 0 && status.st_dev == device_ && status.st_ino == inode_;
}

void Database::Execute(const char* sql) {
  char* error = nullptr;
  int rc = sqlite3_exec(db_, sql, nullptr, nullptr, &error);
  if (rc != SQLITE_OK) {
    std::string message = std::string("exec: ") + (error ? error : sqlite3_errstr(rc));
    sqlite3_free(error);
    throw StoreError(message, rc);
  }
}

int64_t Database::LastInsertRowId() const { return sqlite3_last_insert_rowid(db_); }

WriteTransaction::WriteTransaction(Database& db) : db_(db) { db_.Execute("BEGIN IMMEDIATE"); }

WriteTransaction::~WriteTransaction() {
  if (done_) return;
  sqlite3_exec(db_.Handle(), "ROLLBACK", nullptr, nullptr, nullptr);
}

void WriteTransaction::Commit() {
  db_.Execute("COMMIT");
  done_ = true;
}

}  // namespace ztsoft::store
