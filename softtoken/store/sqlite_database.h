// Thin owning wrappers over SQLite: a connection, a prepared statement, a write transaction.
// Every SQLite failure becomes a StoreError; statements reset themselves after each use.
#pragma once

#include <sqlite3.h>
#include <sys/types.h>

#include <cstdint>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

namespace ztsoft::store {

using Bytes = std::vector<uint8_t>;

// An SQLite failure; SQLITE_BUSY after the busy timeout shows up as IsBusy().
class StoreError : public std::runtime_error {
 public:
  StoreError(const std::string& what, int code) : std::runtime_error(what), code_(code) {}
  bool IsBusy() const { return code_ == SQLITE_BUSY || code_ == SQLITE_LOCKED; }
  bool IsReadOnly() const { return code_ == SQLITE_READONLY; }

 private:
  int code_;
};

class Statement {
 public:
  Statement(sqlite3* db, const char* sql);
  ~Statement();
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;

  // Binding positions start at 1, as in SQLite.
  Statement& Bind(int index, int64_t value);
  Statement& Bind(int index, std::span<const uint8_t> blob);
  Statement& Bind(int index, const std::string& text);
  Statement& BindNull(int index);

  // One step: true while a row is available. The statement resets itself at the end.
  bool Step();
  // Runs a statement that returns no rows.
  void Run();
  void Reset() noexcept;

  int64_t ColumnInt(int column) const;
  Bytes ColumnBlob(int column) const;
  bool ColumnIsNull(int column) const;
  bool ColumnIsBlob(int column) const;

 private:
  void Check(int rc, const char* what) const;
  sqlite3* db_;
  sqlite3_stmt* statement_ = nullptr;
};

class Database {
 public:
  // Opens (creating when asked) the file; WAL, full synchronous commits and a busy timeout.
  Database(const std::string& path, bool create, bool walMode);
  ~Database();
  Database(const Database&) = delete;
  Database& operator=(const Database&) = delete;

  void Execute(const char* sql);
  int64_t LastInsertRowId() const;
  sqlite3* Handle() const { return db_; }
  // The file could only be opened for reading (its permissions, a read-only file system).
  bool ReadOnly() const { return readOnly_; }
  // False once the path no longer names the file this connection has open: the file was
  // deleted (its folder removed), or another file was put in its place. The connection
  // would go on reading and writing the orphaned file, which nobody else will see.
  bool StillAtItsPath() const;

 private:
  // The device and inode of the open file, taken at open and checked against SQLite's
  // own record of the file it opened.
  void RecordIdentity();

  sqlite3* db_ = nullptr;
  bool readOnly_ = false;
  std::string path_;
  dev_t device_ = 0;
  ino_t inode_ = 0;
};

// BEGIN IMMEDIATE at construction (so the write lock is taken up front and the busy
// timeout applies); rolled back unless Commit() ran.
class WriteTransaction {
 public:
  explicit WriteTransaction(Database& db);
  ~WriteTransaction();
  WriteTransaction(const WriteTransaction&) = delete;
  WriteTransaction& operator=(const WriteTransaction&) = delete;
  void Commit();

 private:
  Database& db_;
  bool done_ = false;
};

}  // namespace ztsoft::store
