#pragma once
// Persisted key-value pairs (integers, floats, strings) on SQLite. Reads are served from
// memory; writes are collected and flushed in one transaction per frame (WAL journal, no
// sync), so a killed process loses at most the current frame's writes and a frame never
// waits for a disk sync. A worker thread with its own connection checkpoints the journal
// into the database about once a second and at save(), so a power loss costs at most the
// last second or so of writes. The journal is kept to a couple of megabytes: when frames
// write back to back faster than a checkpoint can catch up, their commits wait in memory
// for a few milliseconds (never more than a tenth of a second) while it empties the
// journal, and a kill then loses those frames' writes. Only a corrupt database is moved
// aside (with an error line, the store starting fresh); one that cannot be opened for any
// other reason (permissions, a full disk, a lock) is left untouched while the store runs on
// memory and tries again.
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

  /// Opens (or creates) the database file and loads every pair into memory. A corrupt file
  /// (not a database, malformed, a foreign table) is moved aside as "<file>.corrupt-<n>"
  /// with an error line and the store starts fresh. Any other failure logs an error, keeps
  /// the file as it is and returns false: the store then works in memory, tries the file
  /// again every couple of seconds of frames, at save() and at close(); once it opens, the values
  /// it holds win over what was changed meanwhile (those changes were made without sight of
  /// them), while keys it lacks keep the values of the session.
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
  /// Never waits for a lock or a disk sync. While the worker empties a journal that has
  /// reached its bound, the changes stay pending instead (pendingCount() says so).
  void flush();
  /// Flushes, even while the journal is being emptied, and asks the worker to make
  /// everything durable now (pause, explicit saves); returns at once. A file that could not
  /// be opened is tried again first.
  void save();
  /// The quit: flushes, waiting a moment for a lock held by another process, makes the file
  /// durable and closes it. What still cannot be written is reported as lost. Later changes
  /// are written by the next close() (the destructor runs one).
  void close();
  /// Pending (unflushed) change count, for tests.
  size_t pendingCount() const { return pending_.size(); }
  const std::map<std::string, Value, std::less<>>& entries() const { return values_; }

 private:
  struct Db;
  struct Checkpointer;
  // In order of the calls: a key with a value is an upsert, without one a delete; `all`
  // deletes everything (so that the empty string stays an ordinary key).
  struct Change {
    std::string key;
    std::optional<Value> value;
    bool all = false;
  };
  // How an attempt to open the file treats what the session holds.
  enum class Attach {
    Start,   // open(): changes made before it apply on top of the file
    Retry,   // the file could not be opened before: its values win
    Reopen,  // after close(): the changes since apply on top
  };
  void set(std::string_view key, Value value);
  void push(Change change);
  void flushPending(bool evenWhileHeld);
  void compactPending();
  bool attach(Attach how, int busyMs);
  void stopCheckpointer();
  void applyPending(std::map<std::string, Value, std::less<>>& to) const;
  std::map<std::string, Value, std::less<>> values_;
  std::vector<Change> pending_;
  // pending_ is folded to one change per key beyond this size (see compactPending).
  size_t compactAt_ = 0;
  std::unique_ptr<Db> db_;
  std::unique_ptr<Checkpointer> checkpointer_;
  std::filesystem::path file_;
  // The file could not be opened (not for corruption): it is tried again every
  // kRetryOpenEvery flushes and at close().
  bool retryOpen_ = false;
  // The file was read but could not be written (read-only): values_ started from it.
  bool sawFile_ = false;
  int flushesSinceRetry_ = 0;
};

}  // namespace kw
