// Opening the file, and what happens when it cannot be used: a corrupt file moved aside, one
// that cannot be opened or written tried again, and how the session's changes meet the file's
// values once it opens.
#include <algorithm>
#include <optional>
#include <system_error>

#include "platform/Log.h"
#include "platform/Preferences.h"
#include "platform/PreferencesDb.h"
#include "platform/PreferencesJournal.h"

namespace kw {
namespace fs = std::filesystem;
using prefs::Values;

namespace {

bool pathExists(const fs::path& p) {
  std::error_code ec;
  return fs::exists(fs::symlink_status(p, ec));
}

fs::path withSuffix(const fs::path& p, std::string_view suffix) {
  fs::path out = p;
  out += suffix;
  return out;
}

// Renames `file` and its WAL companions to "<file>.corrupt-<n>" with the first free n. A
// companion that cannot be moved is removed: a stale WAL must not be replayed into the fresh
// database.
std::optional<fs::path> moveAside(const fs::path& file, std::string& error) {
  fs::path target;
  for (int n = 1;; ++n) {
    if (n > 100000) {
      error = "no free name";
      return std::nullopt;
    }
    target = withSuffix(file, ".corrupt-" + std::to_string(n));
    if (!pathExists(target) && !pathExists(withSuffix(target, "-wal")) && !pathExists(withSuffix(target, "-shm")))
      break;
  }
  std::error_code ec;
  fs::rename(file, target, ec);
  if (ec) {
    error = ec.message();
    return std::nullopt;
  }
  for (std::string_view suffix : {"-wal", "-shm"}) {
    fs::path from = withSuffix(file, suffix);
    if (!pathExists(from)) continue;
    fs::rename(from, withSuffix(target, suffix), ec);
    if (ec) fs::remove(from, ec);
  }
  return target;
}

}  // namespace

bool Preferences::open(const std::filesystem::path& file) {
  if (db_ || retryOpen_) close();
  file_ = file;
  if (file.empty()) {
    log::error("Preferences: no file given; keeping preferences in memory only");
    return false;
  }
  return attach(Attach::Start, prefs::kOpenBusyTimeoutMs);
}

bool Preferences::attach(Attach how, int busyMs) {
  std::error_code ec;
  // A failure here shows up as a file that cannot be opened below.
  if (file_.has_parent_path()) fs::create_directories(file_.parent_path(), ec);

  Values loaded;
  std::string error;
  auto db = std::make_unique<Db>();
  // A file read before, though not written, holds what the session started from: the
  // changes since apply on top of it, as after a close.
  if (how == Attach::Retry && sawFile_) how = Attach::Reopen;
  if (!db->open(file_, busyMs, loaded, error)) {
    const int code = db->failedCode;
    if ((code & 0xff) == SQLITE_READONLY && !sawFile_ && how != Attach::Reopen) {
      // First sight of the file's values: they win over changes made from defaults (an
      // earlier retry), as below; on a start the changes apply on top.
      db.reset();
      if (how == Attach::Retry) {
        pending_.clear();
        for (const auto& [key, value] : values_)
          if (loaded.emplace(key, value).second) pending_.push_back({key, value, false});
      } else {
        applyPending(loaded);
      }
      values_ = std::move(loaded);
      sawFile_ = true;
    }
    if ((code & 0xff) == SQLITE_READONLY) {
      if (!retryOpen_)
        log::error("Preferences: cannot write " + file_.string() + " (" + error +
                   "); keeping changes in memory and trying again later");
      retryOpen_ = true;
      flushesSinceRetry_ = 0;
      return false;
    }
    db.reset();  // closed before the file is moved
    loaded.clear();
    std::string message = "Preferences: cannot use " + file_.string() + " (" + error + ")";
    if (!prefs::isCorrupt(code) || !pathExists(file_)) {
      // Permissions, I/O, a full disk, a lock: the file may be whole, and moving it would
      // hide the player's progress. Said once; the retries are quiet until one works.
      if (!retryOpen_)
        log::error(message + "; leaving the file as it is, keeping preferences in memory and trying again later");
      retryOpen_ = true;
      flushesSinceRetry_ = 0;
      return false;
    }
    std::string moveError;
    if (std::optional<fs::path> moved = moveAside(file_, moveError)) {
      message += "; moved it to " + moved->string();
      db = std::make_unique<Db>();
      if (db->open(file_, busyMs, loaded, error)) {
        message += ", starting fresh";
      } else {
        message += ", and a fresh database failed too (" + error + ")";
        // A fresh file that fails for want of space or rights may work later.
        retryOpen_ = !prefs::isCorrupt(db->failedCode);
        db.reset();
        loaded.clear();
      }
    } else {
      message += "; could not move it aside (" + moveError + ")";
    }
    if (!db)
      message += retryOpen_ ? "; keeping preferences in memory and trying again later"
                            : "; keeping preferences in memory only";
    log::error(message);
    if (!db) return false;
  }

  if (how == Attach::Retry) {
    // The session's changes were made without sight of the file, from defaults: a counter
    // restarted at 1, a level at the first. Where the file holds a key, it wins; the keys it
    // lacks keep the session's values and are written.
    pending_.clear();
    for (const auto& [key, value] : values_)
      if (loaded.find(key) == loaded.end()) {
        loaded.emplace(key, value);
        pending_.push_back({key, value, false});
      }
    compactAt_ = std::max(prefs::kMinCompactAt, 2 * pending_.size());
    log::info("Preferences: " + file_.string() + " can be used again; it keeps its values, and " +
              std::to_string(pending_.size()) + " key(s) it lacked keep the session's");
  } else {
    // Changes made before are not dropped: they apply on top and reach the file with the
    // next flush.
    applyPending(loaded);
    if (sawFile_) log::info("Preferences: " + file_.string() + " can be written again");
  }
  values_ = std::move(loaded);
  db_ = std::move(db);
  retryOpen_ = false;
  sawFile_ = false;

  if (db_->wal) {
    std::string why;
    checkpointer_ = Checkpointer::start(file_, why);
    if (checkpointer_) {
      sqlite3_wal_hook(db_->handle, &Checkpointer::onCommit, checkpointer_.get());
      // A commit appends to the journal and needs no sync against a killed process. Left at
      // NORMAL, the first commit after each checkpoint would sync the journal's header
      // inside the frame; the worker's checkpoints sync the journal before they copy it.
      std::string ignored;
      if (!db_->query("PRAGMA synchronous=OFF", ignored, why))
        log::warning("Preferences: " + file_.string() + " keeps syncing in commits (" + why + ")");
    } else {  // SQLite's own checkpoints then run inside a commit now and then: slower, not unsafe
      log::warning("Preferences: no checkpoint worker for " + file_.string() + " (" + why + ")");
    }
  }
  return true;
}

void Preferences::applyPending(std::map<std::string, Value, std::less<>>& to) const {
  for (const Change& c : pending_) {
    if (c.all)
      to.clear();
    else if (c.value)
      to.insert_or_assign(c.key, *c.value);
    else if (auto it = to.find(c.key); it != to.end())
      to.erase(it);
  }
}

}  // namespace kw
