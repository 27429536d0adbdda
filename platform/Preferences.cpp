// The typed pairs in memory, the queue of changes, and when they reach the file: each
// frame's flush, the pause and the quit. The connection is in PreferencesDb.cpp, the journal's
// worker in PreferencesJournal.cpp, opening and recovery in PreferencesRecovery.cpp.
#include "platform/Preferences.h"

#include <algorithm>
#include <utility>

#include "platform/Log.h"
#include "platform/PreferencesDb.h"
#include "platform/PreferencesJournal.h"

namespace kw {

namespace {

// A file that could not be opened is tried again after this many flushes (frames).
constexpr int kRetryOpenEvery = 120;

}  // namespace

Preferences::Preferences() : compactAt_(prefs::kMinCompactAt) {}

Preferences::~Preferences() {
  try {
    close();
  } catch (...) {
    // Only an allocation failure in a log line can get here; quitting must not abort.
  }
}

bool Preferences::isOpen() const { return db_ != nullptr; }

bool Preferences::hasKey(std::string_view key) const { return values_.find(key) != values_.end(); }

void Preferences::deleteKey(std::string_view key) {
  if (auto it = values_.find(key); it != values_.end()) values_.erase(it);
  push({std::string(key), std::nullopt, false});
}

void Preferences::deleteAll() {
  values_.clear();
  push({std::string(), std::nullopt, true});
}

int Preferences::getInt(std::string_view key, int fallback) const {
  auto it = values_.find(key);
  if (it == values_.end()) return fallback;
  const int* v = std::get_if<int>(&it->second);
  return v ? *v : fallback;
}

float Preferences::getFloat(std::string_view key, float fallback) const {
  auto it = values_.find(key);
  if (it == values_.end()) return fallback;
  const float* v = std::get_if<float>(&it->second);
  return v ? *v : fallback;
}

std::string Preferences::getString(std::string_view key, std::string_view fallback) const {
  auto it = values_.find(key);
  if (it == values_.end()) return std::string(fallback);
  const std::string* v = std::get_if<std::string>(&it->second);
  return v ? *v : std::string(fallback);
}

void Preferences::setInt(std::string_view key, int value) { set(key, value); }
void Preferences::setFloat(std::string_view key, float value) { set(key, value); }
void Preferences::setString(std::string_view key, std::string_view value) { set(key, std::string(value)); }

void Preferences::set(std::string_view key, Value value) {
  if (auto it = values_.find(key); it != values_.end())
    it->second = value;
  else
    values_.emplace(std::string(key), value);
  push({std::string(key), std::move(value), false});
}

void Preferences::push(Change change) {
  pending_.push_back(std::move(change));
  if (pending_.size() >= compactAt_) compactPending();
}

// Only the order per key and relative to a delete-all matters, so the last delete-all and,
// after it, the last change of each key give the same result when flushed.
void Preferences::compactPending() {
  size_t start = 0;
  for (size_t i = 0; i < pending_.size(); ++i)
    if (pending_[i].all) start = i;
  // Decided before anything is moved: the map's keys view the strings in pending_.
  std::vector<bool> keep(pending_.size(), false);
  std::map<std::string_view, size_t> last;
  for (size_t i = start; i < pending_.size(); ++i)
    if (!pending_[i].all) last[pending_[i].key] = i;
  for (const auto& [key, index] : last) keep[index] = true;
  keep[start] = keep[start] || pending_[start].all;
  std::vector<Change> kept;
  kept.reserve(last.size() + 1);
  for (size_t i = start; i < pending_.size(); ++i)
    if (keep[i]) kept.push_back(std::move(pending_[i]));
  pending_ = std::move(kept);
  compactAt_ = std::max(prefs::kMinCompactAt, 2 * pending_.size());
}

void Preferences::flush() { flushPending(false); }

void Preferences::flushPending(bool evenWhileHeld) {
  if (!db_) {
    if (!retryOpen_ || ++flushesSinceRetry_ < kRetryOpenEvery) return;
    flushesSinceRetry_ = 0;
    // Never waits for a lock: this is inside a frame.
    if (!attach(Attach::Retry, 0)) return;
  }
  if (checkpointer_) {
    if (std::string failure = checkpointer_->takeFailure(); !failure.empty())
      log::error("Preferences: cannot checkpoint " + file_.string() + " (" + failure + ")");
  }
  if (pending_.empty()) return;
  // While the journal is being emptied a frame's changes wait in memory; a pause, after which
  // the app may be ended without a word, writes them at once.
  if (!evenWhileHeld && checkpointer_ && checkpointer_->holdsCommits()) return;
  std::string error;
  if (!db_->write(pending_, error)) {
    // Once per run of failures: a full disk must not add a line every frame.
    if (!db_->failing)
      log::error("Preferences: cannot write " + std::to_string(pending_.size()) + " change(s) to " + file_.string() +
                 " (" + error + "); keeping them in memory to retry");
    db_->failing = true;
    return;
  }
  if (db_->failing) log::info("Preferences: writing to " + file_.string() + " works again");
  db_->failing = false;
  pending_.clear();
  compactAt_ = prefs::kMinCompactAt;
}

void Preferences::save() {
  // A pause is no frame: a good moment to try a file that could not be opened.
  if (!db_ && retryOpen_) attach(Attach::Retry, 0);
  flushPending(true);
  if (checkpointer_) {
    checkpointer_->request();
  } else if (db_) {
    // No worker (no WAL, or no thread): the commits have synced already.
    int rc = sqlite3_wal_checkpoint_v2(db_->handle, nullptr, SQLITE_CHECKPOINT_PASSIVE, nullptr, nullptr);
    if (rc != SQLITE_OK)
      log::error("Preferences: cannot checkpoint " + file_.string() + " (" + sqlite3_errmsg(db_->handle) + ")");
  }
}

void Preferences::stopCheckpointer() {
  if (!checkpointer_) return;
  checkpointer_->finish();
  if (std::string failure = checkpointer_->takeFailure(); !failure.empty())
    log::error("Preferences: cannot checkpoint " + file_.string() + " (" + failure + ")");
  checkpointer_.reset();
}

void Preferences::close() {
  if (file_.empty()) return;  // memory only by choice
  if (!db_ && (retryOpen_ || !pending_.empty()))
    attach(retryOpen_ ? Attach::Retry : Attach::Reopen, prefs::kCloseBusyTimeoutMs);
  std::string error = "it cannot be opened";
  if (db_ && !pending_.empty()) {
    // The last chance: another process holding the lock is given a moment.
    sqlite3_busy_timeout(db_->handle, prefs::kCloseBusyTimeoutMs);
    if (db_->write(pending_, error)) {
      if (db_->failing) log::info("Preferences: writing to " + file_.string() + " works again");
      pending_.clear();
    }
  }
  if (!pending_.empty()) {
    log::error("Preferences: could not write " + std::to_string(pending_.size()) + " change(s) to " + file_.string() +
               " before closing it (" + error + "); they are lost");
    pending_.clear();
  }
  compactAt_ = prefs::kMinCompactAt;
  // The main connection first: the worker's is then the last, and the final checkpoint is
  // its own.
  db_.reset();
  stopCheckpointer();
  retryOpen_ = false;
  sawFile_ = false;
  flushesSinceRetry_ = 0;
}

}  // namespace kw
