#pragma once
// The server's SQLite store. One writing connection, used by one request at a time (the
// HTTP server answers on a thread pool), and reading connections of the page's requests,
// each its own; every statement is prepared with bound values, so no
// outside text ever becomes SQL.
#include <sqlite3.h>

#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace server {

class Database;

class Statement {
 public:
  Statement(Database& db, const char* sql);
  ~Statement();
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;

  Statement& bind(int index, const std::string& text);
  Statement& bind(int index, int64_t value);
  Statement& bind(int index, double value);
  Statement& bindNull(int index);
  /// Steps once: true while a row is there.
  bool step();
  /// Runs to the end; false on an error.
  bool run();
  int64_t integer(int column) const;
  double real(int column) const;
  std::string text(int column) const;
  bool isNull(int column) const;

 private:
  Database& db_;
  sqlite3_stmt* stmt_ = nullptr;
};

class Database {
 public:
  enum class Mode { Write, Read };
  /// Opens (or, to write, creates) `file`; ok() tells whether it worked, error() why not. A
  /// reading connection reads beside the writing one (WAL) and never waits for it.
  explicit Database(const std::string& file, Mode mode = Mode::Write);
  ~Database();
  Database(const Database&) = delete;
  Database& operator=(const Database&) = delete;

  bool ok() const { return db_ != nullptr; }
  const std::string& error() const { return error_; }
  /// Runs statements without parameters (schema).
  bool exec(const char* sql);
  int64_t changes() const;
  /// Held by each request for the time it uses the connection.
  std::mutex& mutex() { return mutex_; }
  sqlite3* handle() { return db_; }

 private:
  friend class Statement;
  sqlite3* db_ = nullptr;
  std::string error_;
  std::mutex mutex_;
};

}  // namespace server
