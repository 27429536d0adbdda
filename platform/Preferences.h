#pragma once
// Persisted key-value pairs (integers, floats, strings) on SQLite. Reads are served from
// memory; writes are collected and flushed in one transaction per frame (WAL journal), and
// at save, pause and quit, so a crash loses at most the current frame's writes and a frame
// never waits for a disk sync. A database that cannot be opened or is corrupt is moved
// aside with an error line and the store starts fresh.
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace kw {

class Preferences {
 public:
  using Value = std::variant<int, float, std::string>;

  Preferences();  ///< memory only, until open()
  ~Preferences();
  Preferences(const Preferences&) = delete;
  Preferences& operator=(const Preferences&) = delete;

  /// Opens (or creates) the database file and loads every pair into memory. On a corrupt
  /// or unreadable file: moves it aside as "<file>.corrupt-<n>", logs an error, starts
  /// fresh. Returns false only when even a fresh database cannot be created (the store
  /// then keeps working in memory).
  bool open(const std::filesystem::path& file);
  bool isOpen() const;
  const std::filesystem::path& file() const { return file_; }

  bool hasKey(std::string_view key) const;
  void deleteKey(std::string_view key);
  void deleteAll();

  /// A key holding another type answers the default, as a typed store does.
  int getInt(std::string_view key, int fallback = 0) const;
  float getFloat(std::string_view key, float fallback = 0.0f) const;
  std::string getString(std::string_view key, std::string_view fallback = {}) const;
  void setInt(std::string_view key, int value);
  void setFloat(std::string_view key, float value);
  void setString(std::string_view key, std::string_view value);

  /// Writes the pending changes in one transaction (the engine calls it once per frame).
  void flush();
  /// Flushes and waits for the data to reach the disk (save, pause, quit).
  void save();
  /// Pending (unflushed) change count, for tests.
  size_t pendingCount() const { return pending_.size(); }
  const std::map<std::string, Value, std::less<>>& entries() const { return values_; }

 private:
  struct Db;
  // In order of the calls: a key with a value is an upsert, without one a delete; `all`
  // deletes everything (so that the empty string stays an ordinary key).
  struct Change {
    std::string key;
    std::optional<Value> value;
    bool all = false;
  };
  void set(std::string_view key, Value value);
  void push(Change change);
  void compactPending();
  std::map<std::string, Value, std::less<>> values_;
  std::vector<Change> pending_;
  // pending_ is folded to one change per key beyond this size (see compactPending).
  size_t compactAt_ = 0;
  std::unique_ptr<Db> db_;
  std::filesystem::path file_;
};

}  // namespace kw
