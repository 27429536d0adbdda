/*
 * Wraps an SQLite connection and its prepared statements in objects that release them on
 * destruction. A Statement is prepared when constructed, bound by chained calls, then stepped row
 * by row or run to its end. It refers to its Database and must be destroyed first. Nothing here
 * takes the database mutex; callers hold it around their statements, as the ads routes do.
 */
#include "server/Database.h"

#include <cstdio>

namespace server {

Statement::Statement(Database& db, const char* sql) : db_(db) {
  if (sqlite3_prepare_v2(db.db_, sql, -1, &stmt_, nullptr) != SQLITE_OK) {
    std::fprintf(stderr, "knitwalk-server: sql: %s\n", sqlite3_errmsg(db.db_));
    // A null handle makes step and run return false, and finalize accepts it.
    stmt_ = nullptr;
  }
}

Statement::~Statement() { sqlite3_finalize(stmt_); }

Statement& Statement::bind(int index, const std::string& text) {
  // SQLITE_TRANSIENT makes SQLite copy the text, so a temporary may be bound. Parameter indexes
  // start at 1, while result columns start at 0.
  sqlite3_bind_text(stmt_, index, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
  return *this;
}
Statement& Statement::bind(int index, int64_t value) {
  sqlite3_bind_int64(stmt_, index, value);
  return *this;
}
Statement& Statement::bind(int index, double value) {
  sqlite3_bind_double(stmt_, index, value);
  return *this;
}
Statement& Statement::bindNull(int index) {
  sqlite3_bind_null(stmt_, index);
  return *this;
}

bool Statement::step() {
  if (!stmt_) return false;
  int rc = sqlite3_step(stmt_);
  if (rc == SQLITE_ROW) return true;
  if (rc != SQLITE_DONE) std::fprintf(stderr, "knitwalk-server: sql: %s\n", sqlite3_errmsg(db_.db_));
  // False means either no more rows or an error; use run where success must be known.
  return false;
}

bool Statement::run() {
  if (!stmt_) return false;
  int rc;
  // Rows are discarded, and only reaching the end counts as success.
  while ((rc = sqlite3_step(stmt_)) == SQLITE_ROW) {
  }
  if (rc != SQLITE_DONE) std::fprintf(stderr, "knitwalk-server: sql: %s\n", sqlite3_errmsg(db_.db_));
  return rc == SQLITE_DONE;
}

int64_t Statement::integer(int column) const { return sqlite3_column_int64(stmt_, column); }
double Statement::real(int column) const { return sqlite3_column_double(stmt_, column); }
std::string Statement::text(int column) const {
  // The text is fetched before its byte count because fetching may convert the value. NULL reads
  // as an empty string; isNull tells them apart.
  const unsigned char* t = sqlite3_column_text(stmt_, column);
  return t ? std::string(reinterpret_cast<const char*>(t), sqlite3_column_bytes(stmt_, column)) : std::string();
}
bool Statement::isNull(int column) const { return sqlite3_column_type(stmt_, column) == SQLITE_NULL; }

Database::Database(const std::string& file, Mode mode) {
  const int flags = mode == Mode::Read ? SQLITE_OPEN_READONLY : SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE;
  if (sqlite3_open_v2(file.c_str(), &db_, flags, nullptr) != SQLITE_OK) {
    // A failed open usually still yields a handle, which holds the message and must be closed.
    error_ = db_ ? sqlite3_errmsg(db_) : "out of memory";
    sqlite3_close(db_);
    db_ = nullptr;
    return;
  }
  // Waits up to 2000 ms for another connection's lock before failing as busy.
  sqlite3_busy_timeout(db_, 2000);
  // Foreign key enforcement is a per-connection setting, so it is repeated at each open.
  if (mode == Mode::Write) exec("PRAGMA journal_mode=WAL; PRAGMA foreign_keys=ON;");
}

Database::~Database() { sqlite3_close(db_); }

bool Database::exec(const char* sql) {
  char* message = nullptr;
  // Runs several statements in turn and stops at the first error. The message is copied before
  // SQLite's buffer is freed.
  if (sqlite3_exec(db_, sql, nullptr, nullptr, &message) != SQLITE_OK) {
    error_ = message ? message : "sql error";
    sqlite3_free(message);
    std::fprintf(stderr, "knitwalk-server: sql: %s\n", error_.c_str());
    return false;
  }
  return true;
}

int64_t Database::changes() const { return sqlite3_changes64(db_); }

}  // namespace server
