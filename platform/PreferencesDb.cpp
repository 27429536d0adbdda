#include "platform/PreferencesDb.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <limits>
#include <utility>

#include "platform/Log.h"

namespace kw {
namespace fs = std::filesystem;
using prefs::Values;

namespace {

// The `type` column holds the index of the alternative in Preferences::Value. It is stored
// rather than read from SQLite's storage class, which does not keep 2.0f apart from 2.
constexpr int kIntType = 0;
constexpr int kFloatType = 1;
constexpr int kStringType = 2;

// Damaged rows get one error line each up to this many, then one line for the rest.
constexpr size_t kDamagedRowLines = 8;
// Once the journal starts over, a file that a burst of writes grew is cut back to this size.
constexpr int kJournalSizeLimitBytes = 4 << 20;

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

std::string columnString(sqlite3_stmt* s, int column) {
  // sqlite3_column_bytes after sqlite3_column_text: the length of the converted text.
  const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(s, column));
  int size = sqlite3_column_bytes(s, column);
  return text ? std::string(text, static_cast<size_t>(size)) : std::string();
}

// Why the row's value cannot be read as its declared type, or nullptr when it can.
const char* damage(sqlite3_stmt* s, int type) {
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
      if (storage != SQLITE_TEXT) return storage == SQLITE_BLOB ? "a blob in a string row" : "not text in a string row";
      if (!validUtf8(columnString(s, 2))) return "invalid UTF-8 in a string row";
      return nullptr;
  }
}

void bindText(sqlite3_stmt* s, int index, std::string_view text) {
  sqlite3_bind_text64(s, index, text.data(), text.size(), SQLITE_STATIC, SQLITE_UTF8);
}

}  // namespace

namespace prefs {

bool isCorrupt(int rc) {
  int primary = rc & 0xff;
  return primary == SQLITE_CORRUPT || primary == SQLITE_NOTADB;
}

bool isBusy(int rc) {
  int primary = rc & 0xff;
  return primary == SQLITE_BUSY || primary == SQLITE_LOCKED;
}

}  // namespace prefs

Preferences::Db::~Db() {
  for (sqlite3_stmt* s : {begin, commit, rollback, upsert, erase, eraseAll}) sqlite3_finalize(s);
  sqlite3_close_v2(handle);
}

bool Preferences::Db::fail(std::string& error, int rc) {
  failedCode = rc;
  error = handle ? sqlite3_errmsg(handle) : sqlite3_errstr(rc);
  return false;
}

bool Preferences::Db::query(const char* sql, std::string& first, std::string& error) {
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

bool Preferences::Db::prepare(const char* sql, sqlite3_stmt*& out, std::string& error) {
  int rc = sqlite3_prepare_v3(handle, sql, -1, SQLITE_PREPARE_PERSISTENT, &out, nullptr);
  return rc == SQLITE_OK || fail(error, rc);
}

// A missing table is created afterwards (`exists` says whether it is there); one with other
// columns is not ours to alter.
bool Preferences::Db::checkSchema(bool& exists, std::string& error) {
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

// A damaged row reads as absent, so the caller's default applies, and stays in the file
// untouched until the key is written again.
bool Preferences::Db::load(Values& out, std::string& error) {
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

bool Preferences::Db::open(const fs::path& file, int busyMs, Values& out, std::string& error) {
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
  const std::string limit = "PRAGMA journal_size_limit=" + std::to_string(kJournalSizeLimitBytes);
  if (!query(limit.c_str(), mode, error)) return false;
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

bool Preferences::Db::step(sqlite3_stmt* s, std::string& error) {
  int rc = sqlite3_step(s);
  if (rc != SQLITE_DONE) error = sqlite3_errmsg(handle);
  sqlite3_reset(s);
  sqlite3_clear_bindings(s);
  return rc == SQLITE_DONE;
}

bool Preferences::Db::write(const std::vector<Change>& changes, std::string& error) {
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

void Preferences::Db::rollBack() {
  // Some errors (a full disk, for one) have rolled back already.
  std::string ignored;
  if (!sqlite3_get_autocommit(handle)) step(rollback, ignored);
}

}  // namespace kw
