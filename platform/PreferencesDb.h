#pragma once
// Inside the preferences store only (platform/Preferences*.cpp): the SQLite connection that
// reads and writes the pairs, and what the store's files share.
#include <sqlite3.h>

#include <filesystem>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Preferences.h"

namespace kw {
namespace prefs {

using Values = std::map<std::string, Preferences::Value, std::less<>>;

// Beyond this many unflushed changes (no database, or a disk that keeps failing) the queue
// is folded to the last change per key, so that a long session cannot grow it without bound.
constexpr size_t kMinCompactAt = 4096;
// A lock held by another connection at start-up is waited for this long; a frame never waits.
constexpr int kOpenBusyTimeoutMs = 1000;
// At the quit, a lock held by another process is waited for this long before the changes that
// still cannot be written are reported as lost.
constexpr int kCloseBusyTimeoutMs = 2000;

// Only these mean the file itself is broken; moving it aside is then the one way forward.
// Anything else (permissions, I/O, a full disk, a lock) may pass, and the file is kept.
bool isCorrupt(int rc);
// Another connection holds the lock.
bool isBusy(int rc);

}  // namespace prefs

struct Preferences::Db {
  sqlite3* handle = nullptr;
  sqlite3_stmt* begin = nullptr;
  sqlite3_stmt* commit = nullptr;
  sqlite3_stmt* rollback = nullptr;
  sqlite3_stmt* upsert = nullptr;
  sqlite3_stmt* erase = nullptr;
  sqlite3_stmt* eraseAll = nullptr;
  int failedCode = SQLITE_OK;  ///< of the step that made open() fail
  bool failing = false;        ///< the last flush failed (its error was logged)
  bool wal = false;            ///< the journal is a WAL (not so on some file systems)

  Db() = default;
  Db(const Db&) = delete;
  Db& operator=(const Db&) = delete;
  ~Db();

  /// Checks the file (integrity, the table's shape), turns the journal to WAL and loads every
  /// readable pair into `out`. On failure failedCode says why: SQLITE_CORRUPT or
  /// SQLITE_NOTADB for a broken file, SQLITE_READONLY for one that can only be read (`out`
  /// then holds its values), anything else for a cause that may pass.
  bool open(const std::filesystem::path& file, int busyMs, prefs::Values& out, std::string& error);
  /// All or nothing: on an error the transaction is rolled back and `changes` may be retried.
  bool write(const std::vector<Change>& changes, std::string& error);
  /// Runs `sql` to the end and answers the first column of the first row in `first`.
  bool query(const char* sql, std::string& first, std::string& error);

 private:
  bool fail(std::string& error, int rc);
  bool prepare(const char* sql, sqlite3_stmt*& out, std::string& error);
  bool checkSchema(bool& exists, std::string& error);
  bool load(prefs::Values& out, std::string& error);
  bool step(sqlite3_stmt* s, std::string& error);
  void rollBack();
};

}  // namespace kw
