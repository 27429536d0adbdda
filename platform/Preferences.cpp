#include "platform/Preferences.h"

#include <sqlite3.h>

#include <algorithm>
#include <limits>
#include <system_error>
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

  // A missing table is created afterwards; one with other columns is not ours to alter.
  bool checkSchema(std::string& error) {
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
    return true;
  }

  bool load(Values& out, std::string& error) {
    sqlite3_stmt* s = nullptr;
    int rc = sqlite3_prepare_v2(handle, "SELECT key, type, value FROM prefs", -1, &s, nullptr);
    if (rc != SQLITE_OK) return fail(error, rc);
    size_t skipped = 0;
    while ((rc = sqlite3_step(s)) == SQLITE_ROW) {
      if (sqlite3_column_type(s, 0) == SQLITE_NULL) {
        ++skipped;
        continue;
      }
      std::string key = columnString(s, 0);
      switch (sqlite3_column_int(s, 1)) {
        case kIntType:
          out[std::move(key)] = sqlite3_column_int(s, 2);
          break;
        case kFloatType:
          // SQLite stores NaN as NULL.
          out[std::move(key)] = sqlite3_column_type(s, 2) == SQLITE_NULL
                                    ? std::numeric_limits<float>::quiet_NaN()
                                    : static_cast<float>(sqlite3_column_double(s, 2));
          break;
        case kStringType:
          out[std::move(key)] = columnString(s, 2);
          break;
        default:
          ++skipped;
      }
    }
    if (rc != SQLITE_DONE) {
      fail(error, rc);
      sqlite3_finalize(s);
      return false;
    }
    sqlite3_finalize(s);
    if (skipped)
      log::warning("Preferences: ignored " + std::to_string(skipped) + " row(s) of unknown type in " +
                   std::string(sqlite3_db_filename(handle, "main")));
    return true;
  }

  bool open(const fs::path& file, Values& out, std::string& error) {
    int rc = sqlite3_open_v2(file.string().c_str(), &handle, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    if (rc != SQLITE_OK) return fail(error, rc);
    sqlite3_busy_timeout(handle, kOpenBusyTimeoutMs);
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
    if (!checkSchema(error)) return false;
    std::string mode;
    if (!query("PRAGMA journal_mode=WAL", mode, error)) return false;
    if (mode != "wal")
      log::warning("Preferences: " + file.string() + " runs in journal mode " + mode +
                   " (no WAL on this file system); every flush waits for the disk");
    // In WAL mode a commit then skips the fsync; save() checkpoints for durability.
    if (!query("PRAGMA synchronous=NORMAL", mode, error)) return false;
    if (!query("CREATE TABLE IF NOT EXISTS prefs("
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

Preferences::Preferences() : compactAt_(kMinCompactAt) {}

Preferences::~Preferences() {
  try {
    save();
  } catch (...) {
    // Only an allocation failure in a log line can get here; quitting must not abort.
  }
}

bool Preferences::open(const std::filesystem::path& file) {
  if (db_) {
    save();
    db_.reset();
  }
  file_ = file;
  if (file.empty()) {
    log::error("Preferences: no file given; keeping preferences in memory only");
    return false;
  }
  std::error_code ec;
  // A failure here shows up as a file that cannot be opened below.
  if (file.has_parent_path()) fs::create_directories(file.parent_path(), ec);

  Values loaded;
  std::string error;
  auto db = std::make_unique<Db>();
  if (!db->open(file, loaded, error)) {
    int code = db->failedCode;
    db.reset();  // closed before the file is moved
    loaded.clear();
    std::string message = "Preferences: cannot use " + file.string() + " (" + error + ")";
    std::string moveError;
    std::optional<fs::path> moved;
    if (isBusy(code)) {
      // Healthy but in use by another process: moving it would hide the player's data.
      message += "; it is in use";
    } else if (pathExists(file)) {
      moved = moveAside(file, moveError);
      if (moved)
        message += "; moved it to " + moved->string();
      else
        message += "; could not move it aside (" + moveError + ")";
    }
    if (moved) {
      db = std::make_unique<Db>();
      if (db->open(file, loaded, error)) {
        message += ", starting fresh";
      } else {
        message += ", and a fresh database failed too (" + error + ")";
        db.reset();
        loaded.clear();
      }
    }
    if (!db) message += "; keeping preferences in memory only";
    log::error(message);
  }

  // Changes made before open() are not dropped: they apply on top and reach the file with
  // the next flush.
  for (const Change& c : pending_) {
    if (c.all)
      loaded.clear();
    else if (c.value)
      loaded.insert_or_assign(c.key, *c.value);
    else if (auto it = loaded.find(c.key); it != loaded.end())
      loaded.erase(it);
  }
  values_ = std::move(loaded);
  db_ = std::move(db);
  return db_ != nullptr;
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
  if (pending_.empty() || !db_) return;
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
  flush();
  if (!db_) return;
  int rc = sqlite3_wal_checkpoint_v2(db_->handle, nullptr, SQLITE_CHECKPOINT_FULL, nullptr, nullptr);
  if (rc != SQLITE_OK)
    log::error("Preferences: cannot checkpoint " + file_.string() + " (" + sqlite3_errmsg(db_->handle) + ")");
}

}  // namespace kw
