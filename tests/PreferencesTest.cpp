#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cfloat>
#include <climits>
#include <cmath>
#include <csignal>
#include <fstream>
#include <functional>
#include <iterator>
#include <limits>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "platform/Log.h"
#include "platform/Preferences.h"

namespace kw {
namespace {

namespace fs = std::filesystem;
using Entries = std::map<std::string, Preferences::Value, std::less<>>;

fs::path withSuffix(const fs::path& p, std::string_view suffix) {
  fs::path out = p;
  out += suffix;
  return out;
}

std::string readBytes(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void writeBytes(const fs::path& p, std::string_view bytes) {
  std::ofstream out(p, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

size_t errorCount() {
  size_t n = 0;
  for (const log::Line& l : log::lines()) n += l.level == log::Level::Error;
  return n;
}

// A second connection to the store's file, as another process would hold it.
class OtherConnection {
 public:
  explicit OtherConnection(const fs::path& file) { sqlite3_open(file.string().c_str(), &db_); }
  ~OtherConnection() { sqlite3_close(db_); }
  OtherConnection(const OtherConnection&) = delete;
  OtherConnection& operator=(const OtherConnection&) = delete;

  int exec(const std::string& sql) { return sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, nullptr); }
  int count(const std::string& sql) {
    sqlite3_stmt* s = nullptr;
    int n = -1;
    if (sqlite3_prepare_v2(db_, sql.c_str(), -1, &s, nullptr) == SQLITE_OK && sqlite3_step(s) == SQLITE_ROW)
      n = sqlite3_column_int(s, 0);
    sqlite3_finalize(s);
    return n;
  }

 private:
  sqlite3* db_ = nullptr;
};

// Every test gets its own directory; the store lives in a subfolder that open() must create.
class PreferencesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    static int counter = 0;
    dir_ = fs::temp_directory_path() / ("kw-prefs-test-" + std::to_string(getpid()) + "-" + std::to_string(++counter));
    std::error_code ec;
    fs::remove_all(dir_, ec);
    ASSERT_TRUE(fs::create_directories(dir_, ec)) << ec.message();
    file_ = dir_ / "save" / "prefs.db";
    savedLevel_ = log::level();
    log::setLevel(log::Level::Info);
    log::clearLines();
  }

  void TearDown() override {
    log::setLevel(savedLevel_);
    std::error_code ec;
    fs::remove_all(dir_, ec);
  }

  size_t corruptCopies() const {
    size_t n = 0;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(file_.parent_path(), ec))
      n += e.path().filename().string().find(".corrupt-") != std::string::npos;
    return n;
  }

  fs::path dir_;
  fs::path file_;
  log::Level savedLevel_ = log::Level::Info;
};

bool sameValue(const Preferences::Value& a, const Preferences::Value& b) {
  const float* fa = std::get_if<float>(&a);
  const float* fb = std::get_if<float>(&b);
  if (fa && fb && std::isnan(*fa)) return std::isnan(*fb);
  return a == b;
}

TEST_F(PreferencesTest, RoundTripsEveryTypeAcrossReopen) {
  const std::vector<std::pair<std::string, Preferences::Value>> cases = {
      {"int.zero", 0},
      {"int.min", INT_MIN},
      {"int.max", INT_MAX},
      {"float.fraction", 0.1f},
      {"float.whole", 2.0f},  // must come back a float, not an int
      {"float.max", -FLT_MAX},
      {"float.denormal", std::numeric_limits<float>::denorm_min()},
      {"float.infinity", std::numeric_limits<float>::infinity()},
      {"float.nan", std::numeric_limits<float>::quiet_NaN()},  // SQLite stores NaN as NULL
      {"string.empty", std::string()},
      {"string.utf8", std::string("gr\u00fc\u00dfe \u2713")},
      {"string.nul", std::string("a\0b", 3)},
      {"string.long", std::string(100000, 'x')},
      {"", 7},  // the empty key is an ordinary key
      {"it's \"quoted\"; DROP TABLE prefs", std::string("still here")},
  };
  {
    Preferences prefs;
    ASSERT_TRUE(prefs.open(file_));
    for (const auto& [key, value] : cases) {
      if (auto* i = std::get_if<int>(&value)) prefs.setInt(key, *i);
      if (auto* f = std::get_if<float>(&value)) prefs.setFloat(key, *f);
      if (auto* s = std::get_if<std::string>(&value)) prefs.setString(key, *s);
    }
    prefs.setInt("retyped", 1);
    prefs.setString("retyped", "text now");
  }
  Preferences prefs;
  ASSERT_TRUE(prefs.open(file_));
  EXPECT_EQ(prefs.entries().size(), cases.size() + 1);
  for (const auto& [key, value] : cases) {
    SCOPED_TRACE("key '" + key + "'");
    auto it = prefs.entries().find(key);
    ASSERT_NE(it, prefs.entries().end());
    EXPECT_TRUE(sameValue(it->second, value)) << "index " << it->second.index();
  }
  EXPECT_EQ(prefs.getString("retyped"), "text now");
  EXPECT_EQ(errorCount(), 0u);
}

TEST_F(PreferencesTest, TypedGettersAnswerFallbackForOtherTypes) {
  struct Row {
    const char* key;
    int asInt;
    float asFloat;
    const char* asString;
  };
  // Fallbacks: -1, -1.5f, "fallback".
  const Row rows[] = {
      {"i", 2, -1.5f, "fallback"},
      {"f", -1, 2.0f, "fallback"},
      {"s", -1, -1.5f, "2"},
      {"missing", -1, -1.5f, "fallback"},
  };
  auto check = [&](const Preferences& prefs) {
    for (const Row& r : rows) {
      SCOPED_TRACE(r.key);
      EXPECT_EQ(prefs.getInt(r.key, -1), r.asInt);
      EXPECT_EQ(prefs.getFloat(r.key, -1.5f), r.asFloat);
      EXPECT_EQ(prefs.getString(r.key, "fallback"), r.asString);
    }
  };
  {
    Preferences prefs;
    ASSERT_TRUE(prefs.open(file_));
    prefs.setInt("i", 2);
    prefs.setFloat("f", 2.0f);
    prefs.setString("s", "2");
    SCOPED_TRACE("in memory");
    check(prefs);
  }
  Preferences prefs;
  ASSERT_TRUE(prefs.open(file_));
  SCOPED_TRACE("after reopening");
  check(prefs);
}

TEST_F(PreferencesTest, DeletesPersistInCallOrder) {
  {
    Preferences prefs;
    ASSERT_TRUE(prefs.open(file_));
    prefs.setInt("a", 1);
    prefs.setInt("b", 2);
    prefs.setInt("", 3);
    prefs.flush();
    prefs.deleteKey("a");
    prefs.deleteKey("");  // only the empty key, not everything
    prefs.setInt("c", 3);
    prefs.deleteKey("c");  // a delete after a pending write wins
    prefs.deleteKey("d");
    prefs.setInt("d", 4);  // and a write after a pending delete
    prefs.flush();
    EXPECT_EQ(prefs.entries(), (Entries{{"b", 2}, {"d", 4}}));
  }
  {
    Preferences prefs;
    ASSERT_TRUE(prefs.open(file_));
    EXPECT_EQ(prefs.entries(), (Entries{{"b", 2}, {"d", 4}}));
    prefs.setInt("e", 5);
    prefs.deleteAll();  // drops what was flushed and what is pending before it
    prefs.setInt("f", 6);
    prefs.flush();
    EXPECT_EQ(prefs.entries(), (Entries{{"f", 6}}));
  }
  Preferences prefs;
  ASSERT_TRUE(prefs.open(file_));
  EXPECT_EQ(prefs.entries(), (Entries{{"f", 6}}));
}

TEST_F(PreferencesTest, ManyChangesInOneFlushReachTheFileAsInMemory) {
  Entries expected;
  {
    Preferences prefs;
    ASSERT_TRUE(prefs.open(file_));
    // Enough changes for a long backlog, mixing writes, deletes and delete-alls.
    uint32_t r = 12345;
    for (int i = 0; i < 10000; ++i) {
      r = r * 1664525u + 1013904223u;
      // Some keys are rewritten over and over, others written once.
      std::string key = i % 4 ? "k" + std::to_string((r >> 8) % 64) : "once" + std::to_string(i);
      if (i == 100 || i == 6000)
        prefs.deleteAll();
      else if ((r >> 20) % 8 == 0)
        prefs.deleteKey(key);
      else if ((r >> 20) % 3 == 0)
        prefs.setInt(key, i);
      else if ((r >> 20) % 3 == 1)
        prefs.setFloat(key, i * 0.5f);
      else
        prefs.setString(key, std::to_string(i));
    }
    expected = prefs.entries();
    ASSERT_FALSE(expected.empty());
    prefs.flush();
    EXPECT_EQ(prefs.pendingCount(), 0u);
  }
  Preferences prefs;
  ASSERT_TRUE(prefs.open(file_));
  EXPECT_EQ(prefs.entries(), expected);
}

TEST_F(PreferencesTest, FlushedWritesSurviveAKilledProcess) {
  pid_t pid = fork();
  ASSERT_NE(pid, -1);
  if (pid == 0) {
    Preferences prefs;
    if (!prefs.open(file_)) _exit(2);
    prefs.setInt("frame", 1);
    prefs.setString("name", "first");
    prefs.flush();
    prefs.setInt("frame", 2);
    prefs.setFloat("volume", 0.25f);
    prefs.deleteKey("name");
    prefs.flush();
    prefs.setInt("frame", 3);  // after the last flush: may be lost
    raise(SIGKILL);
    _exit(3);
  }
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "status " << status;

  Preferences prefs;
  ASSERT_TRUE(prefs.open(file_));
  EXPECT_GE(prefs.getInt("frame"), 2);
  EXPECT_EQ(prefs.getFloat("volume"), 0.25f);
  EXPECT_FALSE(prefs.hasKey("name"));
  EXPECT_EQ(errorCount(), 0u);
  EXPECT_EQ(corruptCopies(), 0u);
}

struct FlushFailure {
  const char* name;
  const char* block;  ///< run on another connection before the flush
  const char* unblock;
};

void PrintTo(const FlushFailure& f, std::ostream* os) { *os << f.name; }

class PreferencesFlushFailureTest : public PreferencesTest, public ::testing::WithParamInterface<FlushFailure> {};

TEST_P(PreferencesFlushFailureTest, FailedFlushKeepsEverythingAndRetriesAsOneTransaction) {
  Preferences prefs;
  ASSERT_TRUE(prefs.open(file_));
  prefs.setInt("kept", 1);
  prefs.flush();
  OtherConnection other(file_);
  ASSERT_EQ(other.exec(GetParam().block), SQLITE_OK);

  for (int i = 0; i < 6; ++i) prefs.setInt("k" + std::to_string(i), i);
  prefs.deleteKey("kept");
  prefs.flush();
  EXPECT_EQ(errorCount(), 1u);
  EXPECT_TRUE(log::contains(file_.string()));
  EXPECT_EQ(prefs.pendingCount(), 7u);
  EXPECT_EQ(prefs.getInt("k5", -1), 5);
  EXPECT_FALSE(prefs.hasKey("kept"));
  prefs.flush();  // still failing, as it would every frame
  EXPECT_EQ(errorCount(), 1u);

  ASSERT_EQ(other.exec(GetParam().unblock), SQLITE_OK);
  // Nothing of the failed batch reached the file, not even the changes before the failing one.
  EXPECT_EQ(other.count("SELECT count(*) FROM prefs WHERE key LIKE 'k_'"), 0);
  EXPECT_EQ(other.count("SELECT count(*) FROM prefs WHERE key = 'kept'"), 1);

  prefs.flush();
  EXPECT_EQ(prefs.pendingCount(), 0u);
  EXPECT_EQ(other.count("SELECT count(*) FROM prefs WHERE key LIKE 'k_'"), 6);
  EXPECT_EQ(other.count("SELECT count(*) FROM prefs WHERE key = 'kept'"), 0);
}

INSTANTIATE_TEST_SUITE_P(Cases, PreferencesFlushFailureTest,
                         ::testing::Values(FlushFailure{"WriterLockHeld", "BEGIN IMMEDIATE", "ROLLBACK"},
                                           // Fails the fourth write of the batch, after three have been executed.
                                           FlushFailure{
                                               "StatementFails",
                                               "CREATE TRIGGER poison BEFORE INSERT ON prefs WHEN NEW.key = 'k3' "
                                               "BEGIN SELECT RAISE(ABORT, 'poisoned'); END",
                                               "DROP TRIGGER poison"}),
                         [](const auto& info) { return std::string(info.param.name); });

struct Damage {
  const char* name;
  std::function<void(const fs::path& file)> make;
  int movedTo;  ///< n of "<file>.corrupt-<n>", 0 when the file is usable as it is
};

void PrintTo(const Damage& d, std::ostream* os) { *os << d.name; }

class PreferencesDamagedFileTest : public PreferencesTest, public ::testing::WithParamInterface<Damage> {};

TEST_P(PreferencesDamagedFileTest, DamagedFileIsMovedAsideAndStoreStartsFresh) {
  fs::create_directories(file_.parent_path());
  GetParam().make(file_);
  log::clearLines();
  const std::string original = readBytes(file_);
  const size_t copiesBefore = corruptCopies();
  const int n = GetParam().movedTo;
  const fs::path moved = withSuffix(file_, ".corrupt-" + std::to_string(n));

  {
    Preferences prefs;
    EXPECT_TRUE(prefs.open(file_));
    EXPECT_TRUE(prefs.isOpen());
    EXPECT_TRUE(prefs.entries().empty());
    if (n == 0) {
      EXPECT_EQ(errorCount(), 0u);
      EXPECT_EQ(corruptCopies(), copiesBefore);
    } else {
      EXPECT_EQ(errorCount(), 1u);
      EXPECT_TRUE(log::contains(file_.string()));
      EXPECT_TRUE(log::contains(moved.string()));
      EXPECT_EQ(readBytes(moved), original);  // as the player had it, for a later look
    }
    prefs.setString("after", "fresh");
  }
  log::clearLines();
  const size_t copiesAfter = corruptCopies();
  Preferences prefs;
  EXPECT_TRUE(prefs.open(file_));
  EXPECT_EQ(prefs.getString("after"), "fresh");
  EXPECT_EQ(errorCount(), 0u);
  EXPECT_EQ(corruptCopies(), copiesAfter);
}

std::string garbage() {
  std::string bytes;
  for (int i = 0; i < 300; ++i) bytes += "this is not a database ";
  return bytes;
}

void makeSchema(const fs::path& file, const char* sql) {
  OtherConnection db(file);
  ASSERT_EQ(db.exec(sql), SQLITE_OK);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PreferencesDamagedFileTest,
    ::testing::Values(Damage{"Garbage", [](const fs::path& f) { writeBytes(f, garbage()); }, 1},
                      Damage{"GarbageWithAnEarlierCopy",
                             [](const fs::path& f) {
                               writeBytes(f, garbage());
                               writeBytes(withSuffix(f, ".corrupt-1"), "older");
                             },
                             2},
                      Damage{"ForeignPrefsTable",
                             [](const fs::path& f) { makeSchema(f, "CREATE TABLE prefs(name, data)"); }, 1},
                      Damage{"DamagedPages",
                             [](const fs::path& f) {
                               {
                                 Preferences prefs;
                                 ASSERT_TRUE(prefs.open(f));
                                 for (int i = 0; i < 500; ++i)
                                   prefs.setString("key" + std::to_string(i), std::string(100, 'v'));
                               }
                               std::string bytes = readBytes(f);
                               ASSERT_GT(bytes.size(), 8192u);
                               // Keeps the header and the schema page, scrambles the table's pages.
                               for (size_t i = 4096; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i * 7);
                               writeBytes(f, bytes);
                             },
                             1},
                      // A full scan still reads the table, but every later write would fail on the index.
                      Damage{"DamagedIndex",
                             [](const fs::path& f) {
                               int page = 0;
                               int pageSize = 0;
                               {
                                 Preferences prefs;
                                 ASSERT_TRUE(prefs.open(f));
                                 for (int i = 0; i < 500; ++i)
                                   prefs.setString("key" + std::to_string(i), std::string(100, 'v'));
                                 prefs.save();
                                 OtherConnection db(f);
                                 page = db.count("SELECT rootpage FROM sqlite_schema WHERE type = 'index'");
                                 pageSize = db.count("PRAGMA page_size");
                               }
                               ASSERT_GT(page, 1);
                               std::string bytes = readBytes(f);
                               const size_t at = static_cast<size_t>(page - 1) * pageSize;
                               ASSERT_LE(at + pageSize, bytes.size());
                               for (size_t i = at; i < at + pageSize; ++i) bytes[i] = static_cast<char>(i * 7);
                               writeBytes(f, bytes);
                             },
                             1},
                      // Usable as they are: a zero-length file is an empty database, and a database
                      // without the table only needs it created.
                      Damage{"EmptyFile", [](const fs::path& f) { writeBytes(f, ""); }, 0},
                      Damage{"OtherTablesOnly", [](const fs::path& f) { makeSchema(f, "CREATE TABLE other(x)"); }, 0}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(PreferencesTest, UnusableLocationKeepsWorkingInMemory) {
  writeBytes(dir_ / "blocker", "a file where a folder should be");
  const fs::path file = dir_ / "blocker" / "prefs.db";
  Preferences prefs;
  EXPECT_FALSE(prefs.open(file));
  EXPECT_FALSE(prefs.isOpen());
  EXPECT_EQ(errorCount(), 1u);
  EXPECT_TRUE(log::contains(file.string()));
  prefs.setInt("a", 1);
  prefs.flush();
  prefs.save();
  EXPECT_EQ(prefs.getInt("a"), 1);
  EXPECT_EQ(readBytes(dir_ / "blocker"), "a file where a folder should be");
}

}  // namespace
}  // namespace kw
