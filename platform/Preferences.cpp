#include "platform/Preferences.h"

#include <sqlite3.h>

#include <algorithm>
#include <atomic>
#include <cfloat>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <limits>
#include <mutex>
#include <system_error>
#include <thread>
#include <utility>

#include "platform/Log.h"

namespace kw {
namespace fs = std::filesystem;

namespace {

using Values = std::map<std::string, Preferences::Value, std::less<>>;

// The `type` column holds the index of the alternative in Preferences::Value. It is stored
// rather than read from SQLite's storage class, which does not keep 2.0f apart from 2.
constexpr int kIntType = 0;
constexpr int kFloatType = 1;
constexpr int kStringType = 2;

// Beyond this many unflushed changes (no database, or a disk that keeps failing) the queue
// is folded to the last change per key, so that a long session cannot grow it without bound.
constexpr size_t kMinCompactAt = 4096;

// A lock held by another connection at start-up is waited for this long; a frame never waits.
constexpr int kOpenBusyTimeoutMs = 1000;
// At the quit, a lock held by another process is waited for this long before the changes that
// still cannot be written are reported as lost.
constexpr int kCloseBusyTimeoutMs = 2000;
// A file that could not be opened is tried again after this many flushes (frames).
constexpr int kRetryOpenEvery = 120;
// The worker checkpoints what was written this often; it bounds what a power loss costs.
constexpr auto kCheckpointPeriod = std::chrono::seconds(1);
// ...or sooner once the journal holds this many pages, so that a burst cannot grow it far.
constexpr int kEarlyCheckpointPages = 256;
// Damaged rows get one error line each up to this many, then one line for the rest.
constexpr size_t kDamagedRowLines = 8;

// Only these mean the file itself is broken; moving it aside is then the one way forward.
// Anything else (permissions, I/O, a full disk, a lock) may pass, and the file is kept.
bool isCorrupt(int rc) {
  int primary = rc & 0xff;
  return primary == SQLITE_CORRUPT || primary == SQLITE_NOTADB;
}

// Length of the valid UTF-8 sequence at the start of `s`, 0 when there is none. Overlong
// forms, surrogates and code points beyond U+10FFFF are invalid.
size_t utf8Sequence(std::string_view s) {
  const auto* b = reinterpret_cast<const unsigned char*>(s.data());
  if (s.empty()) return 0;
  if (b[0] < 0x80) return 1;
  size_t n = 0;
  uint32_t cp = 0;
  if ((b[0] & 0xe0) == 0xc0) {
    n = 2;
    cp = b[0] & 0x1f;
  } else if ((b[0] & 0xf0) == 0xe0) {
    n = 3;
    cp = b[0] & 0x0f;
  } else if ((b[0] & 0xf8) == 0xf0) {
    n = 4;
    cp = b[0] & 0x07;
  } else {
    return 0;
  }
  if (s.size() < n) return 0;
  for (size_t i = 1; i < n; ++i) {
    if ((b[i] & 0xc0) != 0x80) return 0;
    cp = (cp << 6) | (b[i] & 0x3f);
  }
  static constexpr uint32_t kMin[] = {0, 0, 0x80, 0x800, 0x10000};
  if (cp < kMin[n] || cp > 0x10ffff || (cp >= 0xd800 && cp <= 0xdfff)) return 0;
  return n;
}

bool validUtf8(std::string_view s) {
  while (!s.empty()) {
    size_t n = utf8Sequence(s);
    if (!n) return false;
    s.remove_prefix(n);
  }
  return true;
}

// A key as a log line can show it: control characters and invalid bytes as \xNN.
std::string printable(std::string_view s) {
  std::string out;
  while (!s.empty()) {
    size_t n = utf8Sequence(s);
    auto c = static_cast<unsigned char>(s[0]);
    if (n == 0 || (n == 1 && (c < 0x20 || c == 0x7f || c == '\\'))) {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\x%02x", c);
      out += buf;
      n = 1;
    } else {
      out.append(s.substr(0, n));
    }
    s.remove_prefix(n);
  }
  return out;
}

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

std::string columnString(sqlite3_stmt* s, int column) {
  // sqlite3_column_bytes after sqlite3_column_text: the length of the converted text.
  const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(s, column));
  int size = sqlite3_column_bytes(s, column);
  return text ? std::string(text, static_cast<size_t>(size)) : std::string();
}

bool isBusy(int rc) {
  int primary = rc & 0xff;
  return primary == SQLITE_BUSY || primary == SQLITE_LOCKED;
}

}  // namespace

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
  ~Db() {
    for (sqlite3_stmt* s : {begin, commit, rollback, upsert, erase, eraseAll}) sqlite3_finalize(s);
    sqlite3_close_v2(handle);
  }

  bool fail(std::string& error, int rc) {
    failedCode = rc;
    error = handle ? sqlite3_errmsg(handle) : sqlite3_errstr(rc);
    return false;
  }

  // Runs `sql` to the end and answers the first column of the first row in `first`.
  bool query(const char* sql, std::string& first, std::string& error) {
    sqlite3_stmt* s = nullptr;
    int rc = sqlite3_prepare_v2(handle, sql, -1, &s, nullptr);
    if (rc != SQLITE_OK) return fail(error, rc);
    first.clear();
    bool any = false;
    while ((rc = sqlite3_step(s)) == SQLITE_ROW) {
      if (!any) first = columnString(s, 0);
      any = true;
    }
    if (rc != SQLITE_DONE) {
      fail(error, rc);
      sqlite3_finalize(s);
      return false;
    }
    sqlite3_finalize(s);
    return true;
  }

  bool prepare(const char* sql, sqlite3_stmt*& out, std::string& error) {
    int rc = sqlite3_prepare_v3(handle, sql, -1, SQLITE_PREPARE_PERSISTENT, &out, nullptr);
    return rc == SQLITE_OK || fail(error, rc);
  }

  // A missing table is created afterwards (`exists` says whether it is there); one with other
  // columns is not ours to alter.
  bool checkSchema(bool& exists, std::string& error) {
    exists = false;
    sqlite3_stmt* s = nullptr;
    int rc = sqlite3_prepare_v2(handle, "PRAGMA table_info(prefs)", -1, &s, nullptr);
    if (rc != SQLITE_OK) return fail(error, rc);
    std::vector<std::string> names;
    bool keyIsPrimary = false;
    // No rows: the table does not exist yet.
    while ((rc = sqlite3_step(s)) == SQLITE_ROW) {
      names.push_back(columnString(s, 1));
      if (names.back() == "key" && sqlite3_column_int(s, 5) == 1) keyIsPrimary = true;
    }
    sqlite3_finalize(s);
    if (rc != SQLITE_DONE) return fail(error, rc);
    if (names.empty()) return true;
    if (names != std::vector<std::string>{"key", "type", "value"} || !keyIsPrimary) {
      failedCode = SQLITE_CORRUPT;
      error = "unexpected schema of table prefs";
      return false;
    }
    exists = true;
    return true;
  }

  // Why the row's value cannot be read as its declared type, or nullptr when it can.
  static const char* damage(sqlite3_stmt* s, int type) {
    const int storage = sqlite3_column_type(s, 2);
    switch (type) {
      case kIntType: {
        if (storage == SQLITE_TEXT) return "text in an integer row";
        if (storage != SQLITE_INTEGER) return "not an integer in an integer row";
        const sqlite3_int64 v = sqlite3_column_int64(s, 2);
        if (v < std::numeric_limits<int>::min() || v > std::numeric_limits<int>::max())
          return "a 64-bit value in an integer row";
        return nullptr;
      }
      case kFloatType:
        if (storage == SQLITE_NULL || storage == SQLITE_INTEGER) return nullptr;  // NaN is stored as NULL
        if (storage != SQLITE_FLOAT) return "not a number in a float row";
        if (double d = sqlite3_column_double(s, 2); std::isfinite(d) && std::fabs(d) > FLT_MAX)
          return "a value beyond the float range in a float row";
        return nullptr;
      default:  // kStringType
        if (storage != SQLITE_TEXT)
          return storage == SQLITE_BLOB ? "a blob in a string row" : "not text in a string row";
        if (!validUtf8(columnString(s, 2))) return "invalid UTF-8 in a string row";
        return nullptr;
    }
  }

  // A damaged row reads as absent, so the caller's default applies, and stays in the file
  // untouched until the key is written again.
  bool load(Values& out, std::string& error) {
    sqlite3_stmt* s = nullptr;
    int rc = sqlite3_prepare_v2(handle, "SELECT key, type, value FROM prefs", -1, &s, nullptr);
    if (rc != SQLITE_OK) return fail(error, rc);
    const std::string file = sqlite3_db_filename(handle, "main");
    size_t skipped = 0;
    size_t damaged = 0;
    auto report = [&](const std::string& what) {
      if (++damaged <= kDamagedRowLines) log::error("Preferences: " + what);
    };
    while ((rc = sqlite3_step(s)) == SQLITE_ROW) {
      if (sqlite3_column_type(s, 0) == SQLITE_NULL) {
        ++skipped;
        continue;
      }
      std::string key = columnString(s, 0);
      if (!validUtf8(key)) {
        report("the key \"" + printable(key) + "\" in " + file + " is not valid UTF-8; ignoring it");
        continue;
      }
      const int type = sqlite3_column_type(s, 1) == SQLITE_INTEGER ? sqlite3_column_int(s, 1) : -1;
      if (type != kIntType && type != kFloatType && type != kStringType) {
        ++skipped;
        continue;
      }
      if (const char* why = damage(s, type)) {
        report("the value of " + printable(key) + " in " + file + " is damaged (" + why + "); it reads as the default");
        continue;
      }
      switch (type) {
        case kIntType:
          out[std::move(key)] = sqlite3_column_int(s, 2);
          break;
        case kFloatType:
          out[std::move(key)] = sqlite3_column_type(s, 2) == SQLITE_NULL
                                    ? std::numeric_limits<float>::quiet_NaN()
                                    : static_cast<float>(sqlite3_column_double(s, 2));
          break;
        default:
          out[std::move(key)] = columnString(s, 2);
      }
    }
    if (rc != SQLITE_DONE) {
      fail(error, rc);
      sqlite3_finalize(s);
      return false;
    }
    sqlite3_finalize(s);
    if (damaged > kDamagedRowLines)
      log::error("Preferences: " + std::to_string(damaged - kDamagedRowLines) + " more damaged row(s) in " + file +
                 " read as the default");
    if (skipped) log::warning("Preferences: ignored " + std::to_string(skipped) + " row(s) of unknown type in " + file);
    return true;
  }

  bool open(const fs::path& file, int busyMs, Values& out, std::string& error) {
    int rc = sqlite3_open_v2(file.string().c_str(), &handle, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    if (rc != SQLITE_OK) return fail(error, rc);
    sqlite3_busy_timeout(handle, busyMs);
    // Read-only checks first, so that a file that is moved aside is moved as it was found. The
    // first read of the header fails on a file that is no database.
    std::string check;
    if (!query("PRAGMA quick_check(1)", check, error)) return false;
    if (check != "ok") {
      failedCode = SQLITE_CORRUPT;
      // One log line: the report comes in several.
      std::replace(check.begin(), check.end(), '\n', ' ');
      error = "integrity check failed: " + check;
      return false;
    }
    bool exists = false;
    if (!checkSchema(exists, error)) return false;
    // SQLite opens a file it may not write (another user's, say) for reading without a word;
    // every later write would fail. Its values are read, so that the session starts from
    // them, and the caller keeps the changes for a later, writable opening.
    if (sqlite3_db_readonly(handle, "main") == 1) {
      if (exists && !load(out, error)) return false;
      failedCode = SQLITE_READONLY;
      error = "the file is read-only";
      return false;
    }
    std::string mode;
    if (!query("PRAGMA journal_mode=WAL", mode, error)) return false;
    if (mode != "wal")
      log::warning("Preferences: " + file.string() + " runs in journal mode " + mode +
                   " (no WAL on this file system); every flush waits for the disk");
    wal = mode == "wal";
    // In WAL mode a commit then skips the fsync; the checkpoints sync.
    if (!query("PRAGMA synchronous=NORMAL", mode, error)) return false;
    // Compiling a statement is most of what a start pays here: the table the check saw is
    // not created again.
    if (!exists && !query("CREATE TABLE IF NOT EXISTS prefs("
                          "key TEXT PRIMARY KEY, type INTEGER NOT NULL, value)",
                          mode, error))
      return false;
    if (!prepare("BEGIN IMMEDIATE", begin, error) || !prepare("COMMIT", commit, error) ||
        !prepare("ROLLBACK", rollback, error) ||
        !prepare("INSERT OR REPLACE INTO prefs(key, type, value) VALUES(?1, ?2, ?3)", upsert, error) ||
        !prepare("DELETE FROM prefs WHERE key = ?1", erase, error) || !prepare("DELETE FROM prefs", eraseAll, error))
      return false;
    if (!load(out, error)) return false;
    sqlite3_busy_timeout(handle, 0);
    return true;
  }

  bool step(sqlite3_stmt* s, std::string& error) {
    int rc = sqlite3_step(s);
    if (rc != SQLITE_DONE) error = sqlite3_errmsg(handle);
    sqlite3_reset(s);
    sqlite3_clear_bindings(s);
    return rc == SQLITE_DONE;
  }

  static void bindText(sqlite3_stmt* s, int index, std::string_view text) {
    sqlite3_bind_text64(s, index, text.data(), text.size(), SQLITE_STATIC, SQLITE_UTF8);
  }

  // All or nothing: on an error the transaction is rolled back and `changes` may be retried.
  bool write(const std::vector<Change>& changes, std::string& error) {
    if (!step(begin, error)) return false;
    for (const Change& c : changes) {
      sqlite3_stmt* s = eraseAll;
      if (!c.all) {
        s = c.value ? upsert : erase;
        bindText(s, 1, c.key);
      }
      if (c.value) {
        sqlite3_bind_int(s, 2, static_cast<int>(c.value->index()));
        if (auto* i = std::get_if<int>(&*c.value))
          sqlite3_bind_int(s, 3, *i);
        else if (auto* f = std::get_if<float>(&*c.value))
          sqlite3_bind_double(s, 3, *f);
        else
          bindText(s, 3, std::get<std::string>(*c.value));
      }
      if (!step(s, error)) {
        rollBack();
        return false;
      }
    }
    if (!step(commit, error)) {
      rollBack();
      return false;
    }
    return true;
  }

  void rollBack() {
    // Some errors (a full disk, for one) have rolled back already.
    std::string ignored;
    if (!sqlite3_get_autocommit(handle)) step(rollback, ignored);
  }
};

// Checkpoints copy the journal into the database and sync both files, which takes
// milliseconds: they run on a thread of their own with a second connection, so that a
// frame's commit only ever appends to the journal. The worker never logs (the log belongs to
// the main thread); its last failure is handed over and logged there.
struct Preferences::Checkpointer {
  sqlite3* handle = nullptr;
  std::thread thread;
  std::mutex mutex;
  std::condition_variable wake;
  bool stop = false;    // guarded by mutex
  bool now = false;     // guarded by mutex
  std::string failure;  // guarded by mutex
  std::atomic<bool> dirty{false};
  std::atomic<bool> failed{false};

  Checkpointer() = default;
  Checkpointer(const Checkpointer&) = delete;
  Checkpointer& operator=(const Checkpointer&) = delete;
  ~Checkpointer() { finish(); }

  static std::unique_ptr<Checkpointer> start(const fs::path& file, std::string& error) {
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

  // Called on the main connection after every commit, with the journal's size in pages.
  // Installing it also turns off SQLite's own checkpoint inside the commit.
  static int onCommit(void* self, sqlite3*, const char*, int pages) {
    auto* c = static_cast<Checkpointer*>(self);
    c->dirty.store(true, std::memory_order_relaxed);
    if (pages >= kEarlyCheckpointPages) c->request();
    return SQLITE_OK;
  }

  void request() {
    {
      std::lock_guard lock(mutex);
      now = true;
    }
    wake.notify_one();
  }

  // The last checkpoint runs before this returns, so that the file is complete at the quit.
  void finish() {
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

  // The failure of the last checkpoint not yet reported, or empty.
  std::string takeFailure() {
    if (!failed.exchange(false)) return {};
    std::lock_guard lock(mutex);
    return std::move(failure);
  }

  void run() {
    bool failing = false;
    std::unique_lock lock(mutex);
    for (;;) {
      wake.wait_for(lock, kCheckpointPeriod, [this] { return stop || now; });
      const bool last = stop;
      now = false;
      lock.unlock();
      // A passive checkpoint takes no lock a writer needs; the last one also empties the
      // journal, as nothing writes any more.
      if (dirty.exchange(false) || last) {
        int rc = sqlite3_wal_checkpoint_v2(
            handle, nullptr, last ? SQLITE_CHECKPOINT_TRUNCATE : SQLITE_CHECKPOINT_PASSIVE, nullptr, nullptr);
        if (rc != SQLITE_OK && !(last && isBusy(rc))) {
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
      lock.lock();
      if (last) return;
    }
  }
};

Preferences::Preferences() : compactAt_(kMinCompactAt) {}

Preferences::~Preferences() {
  try {
    close();
  } catch (...) {
    // Only an allocation failure in a log line can get here; quitting must not abort.
  }
}

bool Preferences::open(const std::filesystem::path& file) {
  if (db_ || retryOpen_) close();
  file_ = file;
  if (file.empty()) {
    log::error("Preferences: no file given; keeping preferences in memory only");
    return false;
  }
  return attach(Attach::Start, kOpenBusyTimeoutMs);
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
    if (!isCorrupt(code) || !pathExists(file_)) {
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
        retryOpen_ = !isCorrupt(db->failedCode);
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
    compactAt_ = std::max(kMinCompactAt, 2 * pending_.size());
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
    attach(retryOpen_ ? Attach::Retry : Attach::Reopen, kCloseBusyTimeoutMs);
  std::string error = "it cannot be opened";
  if (db_ && !pending_.empty()) {
    // The last chance: another process holding the lock is given a moment.
    sqlite3_busy_timeout(db_->handle, kCloseBusyTimeoutMs);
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
  compactAt_ = kMinCompactAt;
  // The main connection first: the worker's is then the last, and the final checkpoint is
  // its own.
  db_.reset();
  stopCheckpointer();
  retryOpen_ = false;
  sawFile_ = false;
  flushesSinceRetry_ = 0;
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
  compactAt_ = std::max(kMinCompactAt, 2 * pending_.size());
}

void Preferences::flush() {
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
  compactAt_ = kMinCompactAt;
}

void Preferences::save() {
  // A pause is no frame: a good moment to try a file that could not be opened.
  if (!db_ && retryOpen_) attach(Attach::Retry, 0);
  flush();
  if (checkpointer_) {
    checkpointer_->request();
  } else if (db_) {
    // No worker (no WAL, or no thread): the commits have synced already.
    int rc = sqlite3_wal_checkpoint_v2(db_->handle, nullptr, SQLITE_CHECKPOINT_PASSIVE, nullptr, nullptr);
    if (rc != SQLITE_OK)
      log::error("Preferences: cannot checkpoint " + file_.string() + " (" + sqlite3_errmsg(db_->handle) + ")");
  }
}

}  // namespace kw
