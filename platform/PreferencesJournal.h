#pragma once
// Inside the preferences store only: the worker that copies the WAL journal into the
// database and keeps the journal short.
#include <sqlite3.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "platform/Preferences.h"

namespace kw {

// Checkpoints copy the journal into the database and sync both files, which takes
// milliseconds: they run on a thread of their own with a second connection, so that a
// frame's commit only ever appends to the journal. The worker never logs (the log belongs to
// the main thread); its last failure is handed over and logged there.
//
// A checkpoint only lets the journal start over from its beginning once it has copied all
// of it before the next commit, which commits back to back never leave it time for: the
// journal then grows with every frame. Past a bound the commits are therefore held (their
// changes stay queued in memory) until a checkpoint that began after the bound was crossed
// has finished, or a short while has passed.
struct Preferences::Checkpointer {
  using Clock = std::chrono::steady_clock;

  sqlite3* handle = nullptr;
  std::thread thread;
  std::mutex mutex;
  std::condition_variable wake;
  bool stop = false;    // guarded by mutex
  bool now = false;     // guarded by mutex
  std::string failure;  // guarded by mutex
  std::atomic<bool> dirty{false};
  std::atomic<bool> failed{false};
  std::atomic<uint64_t> started{0};   ///< rounds begun
  std::atomic<uint64_t> finished{0};  ///< the number of the last round that ended
  // The hold, on the main thread only.
  bool holding = false;
  uint64_t holdUntilRound = 0;  ///< a round after this one ends it
  Clock::time_point holdSince;

  Checkpointer() = default;
  Checkpointer(const Checkpointer&) = delete;
  Checkpointer& operator=(const Checkpointer&) = delete;
  ~Checkpointer() { finish(); }

  /// Opens the worker's connection to `file` and starts the thread; nullptr (with `error`)
  /// when either fails, as where there are no threads.
  static std::unique_ptr<Checkpointer> start(const std::filesystem::path& file, std::string& error);
  /// The WAL hook of the main connection, called after every commit with the journal's size
  /// in pages. Installing it also turns off SQLite's own checkpoint inside the commit.
  static int onCommit(void* self, sqlite3*, const char*, int pages);
  /// Whether the frame's commit waits for the journal to be emptied; ends a hold whose
  /// checkpoint has finished or that has lasted long enough.
  bool holdsCommits();
  /// Asks for a checkpoint now.
  void request();
  /// The last checkpoint, which also empties the journal, runs before this returns, so that
  /// the file is complete at the quit.
  void finish();
  /// The failure of the last checkpoint not yet reported, or empty.
  std::string takeFailure();

 private:
  void run();
};

}  // namespace kw
