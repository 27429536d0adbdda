#include "platform/PreferencesJournal.h"

#include <system_error>
#include <utility>

#include "platform/PreferencesDb.h"

namespace kw {
namespace fs = std::filesystem;

namespace {

// The worker checkpoints what was written this often; it bounds what a power loss costs.
constexpr auto kCheckpointPeriod = std::chrono::seconds(1);
// ...or sooner once the journal holds this many pages, so that a burst cannot grow it far.
constexpr int kEarlyCheckpointPages = 256;
// The journal's bound (about 2 MB at 4 KiB pages): commits are held past it until a
// checkpoint has caught up. At 60 frames a second, on a disk that syncs in a few
// milliseconds, the checkpoints catch up between frames and the journal never gets here.
constexpr int kHoldPages = 512;
// A checkpoint slower than this (a slow disk) lets one commit through, so that a killed
// process never loses more than this long of frames; the journal then grows past its bound
// by a frame per such moment.
constexpr auto kLongestHold = std::chrono::milliseconds(100);
// A checkpoint that finds the journal's index locked is tried again this often, after a pause.
constexpr int kBusyRetries = 10;
constexpr auto kBusyRetryPause = std::chrono::milliseconds(1);

}  // namespace

std::unique_ptr<Preferences::Checkpointer> Preferences::Checkpointer::start(const fs::path& file, std::string& error) {
  auto c = std::make_unique<Checkpointer>();
  int rc = sqlite3_open_v2(file.string().c_str(), &c->handle, SQLITE_OPEN_READWRITE, nullptr);
  // A connection sees the WAL only once it has read the file; until then a checkpoint
  // does nothing.
  if (rc == SQLITE_OK)
    rc = sqlite3_exec(c->handle, "PRAGMA synchronous=NORMAL; PRAGMA schema_version", nullptr, nullptr, nullptr);
  if (rc != SQLITE_OK) {
    error = c->handle ? sqlite3_errmsg(c->handle) : sqlite3_errstr(rc);
    sqlite3_close_v2(c->handle);
    c->handle = nullptr;
    return nullptr;
  }
  try {
    c->thread = std::thread([p = c.get()] { p->run(); });
  } catch (const std::system_error& e) {
    error = e.what();
    return nullptr;  // the destructor closes the connection
  }
  return c;
}

int Preferences::Checkpointer::onCommit(void* self, sqlite3*, const char*, int pages) {
  auto* c = static_cast<Checkpointer*>(self);
  c->dirty.store(true, std::memory_order_relaxed);
  if (pages >= kHoldPages && !c->holding) {
    // The commit is done, so any round that begins from now on copies it.
    c->holding = true;
    c->holdUntilRound = c->started.load();
    c->holdSince = Clock::now();
  }
  if (pages >= kEarlyCheckpointPages) c->request();
  return SQLITE_OK;
}

bool Preferences::Checkpointer::holdsCommits() {
  if (holding && (finished.load() > holdUntilRound || Clock::now() - holdSince >= kLongestHold)) holding = false;
  return holding;
}

void Preferences::Checkpointer::request() {
  {
    std::lock_guard lock(mutex);
    now = true;
  }
  wake.notify_one();
}

void Preferences::Checkpointer::finish() {
  if (thread.joinable()) {
    {
      std::lock_guard lock(mutex);
      stop = true;
    }
    wake.notify_one();
    thread.join();
  }
  sqlite3_close_v2(handle);
  handle = nullptr;
}

std::string Preferences::Checkpointer::takeFailure() {
  if (!failed.exchange(false)) return {};
  std::lock_guard lock(mutex);
  return std::move(failure);
}

void Preferences::Checkpointer::run() {
  bool failing = false;
  std::unique_lock lock(mutex);
  for (;;) {
    wake.wait_for(lock, kCheckpointPeriod, [this] { return stop || now; });
    const bool last = stop;
    now = false;
    lock.unlock();
    const uint64_t round = started.fetch_add(1) + 1;
    // A passive checkpoint takes no lock a writer needs; the last one also empties the
    // journal, as nothing writes any more.
    if (dirty.exchange(false) || last) {
      const int mode = last ? SQLITE_CHECKPOINT_TRUNCATE : SQLITE_CHECKPOINT_PASSIVE;
      int rc = sqlite3_wal_checkpoint_v2(handle, nullptr, mode, nullptr, nullptr);
      // A commit on the main connection can hold the journal's index for a moment (its
      // header half written): that passes at once and is no failure.
      for (int retry = 0; retry < kBusyRetries && prefs::isBusy(rc) && !last; ++retry) {
        std::this_thread::sleep_for(kBusyRetryPause);
        rc = sqlite3_wal_checkpoint_v2(handle, nullptr, mode, nullptr, nullptr);
      }
      if (rc != SQLITE_OK && !(last && prefs::isBusy(rc))) {
        dirty = true;  // tried again at the next round
        // Once per run of failures: a full disk must not add a line every second.
        if (!failing) {
          std::string message = sqlite3_errmsg(handle);
          lock.lock();
          failure = std::move(message);
          failed = true;
          lock.unlock();
        }
        failing = true;
      } else if (rc == SQLITE_OK) {
        failing = false;
      }
    }
    finished.store(round);
    lock.lock();
    if (last) return;
  }
}

}  // namespace kw
