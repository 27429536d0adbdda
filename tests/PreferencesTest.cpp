#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cfloat>
#include <chrono>
#include <climits>
#include <cmath>
#include <csignal>
#include <fstream>
#include <functional>
#include <iterator>
#include <limits>
#include <ostream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "platform/Log.h"
#include "platform/Preferences.h"
#include "tests/FaultyVfs.h"

namespace kw {
namespace {

namespace fs = std::filesystem;
using Entries = std::map<std::string, Preferences::Value, std::less<>>;

// Appends to the whole file name, with no separator and without replacing the extension:
// "prefs.db" and "-wal" give "prefs.db-wal".
fs::path withSuffix(const fs::path& p, std::string_view suffix) {
  fs::path out = p;
  out += suffix;
  return out;
}

// Reads in binary mode so that bytes compare exactly. A file that cannot be opened reads as an
// empty string, so callers that need content have to check for it.
std::string readBytes(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Replaces the whole content and creates the file if needed, but not its folder, which has to
// exist already.
void writeBytes(const fs::path& p, std::string_view bytes) {
  std::ofstream out(p, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// Counts error lines still held by the log, so the number covers the time since the last
// clearLines().
size_t errorCount() {
  size_t n = 0;
  for (const log::Line& l : log::lines()) n += l.level == log::Level::Error;
  return n;
}

// A second connection to the store's file, as another process would hold it.
class OtherConnection {
 public:
  // SQLite creates a missing database file on first use, which makeSchema() relies on, but it does
  // not create the folder.
  explicit OtherConnection(const fs::path& file) { sqlite3_open(file.string().c_str(), &db_); }
  ~OtherConnection() { sqlite3_close(db_); }
  OtherConnection(const OtherConnection&) = delete;
  OtherConnection& operator=(const OtherConnection&) = delete;

  // Returns SQLite's result code. Since a transaction belongs to its connection, a "BEGIN
  // IMMEDIATE" run here keeps the write lock until "ROLLBACK" is run on this same object.
  int exec(const std::string& sql) { return sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, nullptr); }
  // Answers the first column of the first row as an int. A statement that fails or yields no row
  // gives -1, which keeps an error apart from a genuine count of 0.
  int count(const std::string& sql) {
    sqlite3_stmt* s = nullptr;
    int n = -1;
    if (sqlite3_prepare_v2(db_, sql.c_str(), -1, &s, nullptr) == SQLITE_OK && sqlite3_step(s) == SQLITE_ROW)
      n = sqlite3_column_int(s, 0);
    // Finalizing a null statement does nothing, so this also covers a failed prepare. A statement
    // left open would keep sqlite3_close() from closing the connection.
    sqlite3_finalize(s);
    return n;
  }

 private:
  sqlite3* db_ = nullptr;
};

// Every test gets its own directory; the store lives in a subfolder that open() must create.
class PreferencesTest : public ::testing::Test {
 protected:
  // The process id and a counter keep the folders of parallel test processes and of successive
  // tests apart. Process ids are reused, so leftovers under the same name are removed first.
  void SetUp() override {
    static int counter = 0;
    dir_ = fs::temp_directory_path() / ("kw-prefs-test-" + std::to_string(getpid()) + "-" + std::to_string(++counter));
    std::error_code ec;
    fs::remove_all(dir_, ec);
    ASSERT_TRUE(fs::create_directories(dir_, ec)) << ec.message();
    file_ = dir_ / "save" / "prefs.db";
    // The log level is shared by the whole process, so it is remembered here and put back in
    // TearDown().
    savedLevel_ = log::level();
    log::setLevel(log::Level::Info);
    log::clearLines();
  }

  void TearDown() override {
    log::setLevel(savedLevel_);
    std::error_code ec;
    fs::remove_all(dir_, ec);
  }

  // Counts the files that were moved aside. With an error code passed in, a missing folder gives
  // an empty iteration and so a count of 0 instead of an exception.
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

// NaN is unequal to itself, so a plain comparison would reject a NaN that came back correctly.
// Values of different types stay unequal, because the variant compares its index too: int 2 does
// not match float 2.0.
bool sameValue(const Preferences::Value& a, const Preferences::Value& b) {
  const float* fa = std::get_if<float>(&a);
  const float* fb = std::get_if<float>(&b);
  if (fa && fb && std::isnan(*fa)) return std::isnan(*fb);
  return a == b;
}

// The first store is neither flushed nor closed by hand, so this also checks that its destructor
// writes what is pending.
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
    // One key is written as an int and then as a string. The later type has to replace the earlier
    // one in the same entry, not add a second.
    prefs.setInt("retyped", 1);
    prefs.setString("retyped", "text now");
  }
  Preferences prefs;
  ASSERT_TRUE(prefs.open(file_));
  // The 15 cases plus "retyped" make 16 entries. An exact size also catches stray or doubled keys,
  // which the lookups below would miss.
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

// Getters do not convert between types. All three stored values stand for 2, so a conversion would
// show: "i" holds int 2, yet asking for it as a float must give the fallback -1.5.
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
  // Runs once on the live store and once after reopening, so a type lost on the way through the
  // file would show up as a different answer.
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
    // Puts "a", "b" and the empty key into the file, so the deletes below act on stored rows,
    // while "c" and "d" exist only as pending changes.
    prefs.flush();
    prefs.deleteKey("a");
    prefs.deleteKey("");  // only the empty key, not everything
    prefs.setInt("c", 3);
    prefs.deleteKey("c");  // a delete after a pending write wins
    prefs.deleteKey("d");
    prefs.setInt("d", 4);  // and a write after a pending delete
    prefs.flush();
    // Of the stored keys only "b" is left. "c" ended with a delete and "d" with a write, so "d"
    // stays with 4.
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

// Compares the file with the store's own memory instead of a hand-written list, so any reordering
// or dropped change within the large batch shows as a difference.
TEST_F(PreferencesTest, ManyChangesInOneFlushReachTheFileAsInMemory) {
  Entries expected;
  {
    Preferences prefs;
    ASSERT_TRUE(prefs.open(file_));
    // Enough changes for a long backlog, mixing writes, deletes and delete-alls.
    uint32_t r = 12345;
    for (int i = 0; i < 10000; ++i) {
      // Unsigned arithmetic wraps at 32 bits, and the seed is fixed, so every run produces the
      // same sequence of changes.
      r = r * 1664525u + 1013904223u;
      // Some keys are rewritten over and over, others written once.
      std::string key = i % 4 ? "k" + std::to_string((r >> 8) % 64) : "once" + std::to_string(i);
      // The first matching branch wins. If r >> 20 is 24, the key is deleted because 24 % 8 is 0,
      // although 24 % 3 is 0 as well; 9 gives setInt. After the delete-all at 6000, only changes
      // from 6001 on can be in the final entries.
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
    // Taken before the flush, so it records what the session saw. The check for emptiness keeps
    // the comparison after reopening from passing on two empty maps.
    expected = prefs.entries();
    ASSERT_FALSE(expected.empty());
    prefs.flush();
    EXPECT_EQ(prefs.pendingCount(), 0u);
  }
  Preferences prefs;
  ASSERT_TRUE(prefs.open(file_));
  EXPECT_EQ(prefs.entries(), expected);
}

// SIGKILL cannot be caught, so the child's store gets no destructor and no close. What the parent
// finds must have been brought to the file by flush() alone.
TEST_F(PreferencesTest, FlushedWritesSurviveAKilledProcess) {
  pid_t pid = fork();
  ASSERT_NE(pid, -1);
  if (pid == 0) {
    Preferences prefs;
    // _exit() ends the child at once, without running the exit handlers it inherited from the test
    // process. The codes 2 and 3 show up in the parent's status message.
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
  // At least 2, not exactly 2: the write of 3 came after the last flush and may or may not have
  // been stored.
  EXPECT_GE(prefs.getInt("frame"), 2);
  EXPECT_EQ(prefs.getFloat("volume"), 0.25f);
  EXPECT_FALSE(prefs.hasKey("name"));
  EXPECT_EQ(errorCount(), 0u);
  EXPECT_EQ(corruptCopies(), 0u);
}

// One way to make a flush fail from outside, with the SQL that causes it and the SQL that removes
// it. Both run on the same connection, as a lock can be released only by its holder.
struct FlushFailure {
  const char* name;
  const char* block;  ///< run on another connection before the flush
  const char* unblock;
};

void PrintTo(const FlushFailure& f, std::ostream* os) { *os << f.name; }

class PreferencesFlushFailureTest : public PreferencesTest, public ::testing::WithParamInterface<FlushFailure> {};

// A failed flush has to leave the file untouched, keep its changes pending and leave reads from
// memory intact. Once the obstacle is gone, the same changes must go through without being set
// again.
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
  // Six writes and one delete make 7. The count must not shrink by the writes that ran before the
  // failure, since those were rolled back.
  EXPECT_EQ(prefs.pendingCount(), 7u);
  EXPECT_EQ(prefs.getInt("k5", -1), 5);
  EXPECT_FALSE(prefs.hasKey("kept"));
  prefs.flush();  // still failing, as it would every frame
  // The count stays at 1, so a repeated failure is not logged again. Otherwise a flush on every
  // frame would flood the log.
  EXPECT_EQ(errorCount(), 1u);

  ASSERT_EQ(other.exec(GetParam().unblock), SQLITE_OK);
  // Nothing of the failed batch reached the file, not even the changes before the failing one.
  EXPECT_EQ(other.count("SELECT count(*) FROM prefs WHERE key LIKE 'k_'"), 0);
  // The row from the first, successful flush is still there, because its delete belonged to the
  // batch that failed.
  EXPECT_EQ(other.count("SELECT count(*) FROM prefs WHERE key = 'kept'"), 1);

  prefs.flush();
  EXPECT_EQ(prefs.pendingCount(), 0u);
  // In LIKE, "_" stands for exactly one character, so 'k_' matches k0 to k5 but not "kept".
  EXPECT_EQ(other.count("SELECT count(*) FROM prefs WHERE key LIKE 'k_'"), 6);
  EXPECT_EQ(other.count("SELECT count(*) FROM prefs WHERE key = 'kept'"), 0);
}

// The first case takes the write lock, so the batch cannot be written at all. The second lets k0,
// k1 and k2 through and aborts at k3, which tests the rollback of a half-done batch.
INSTANTIATE_TEST_SUITE_P(Cases, PreferencesFlushFailureTest,
                         ::testing::Values(FlushFailure{"WriterLockHeld", "BEGIN IMMEDIATE", "ROLLBACK"},
                                           // Fails the fourth write of the batch, after three have been executed.
                                           FlushFailure{
                                               "StatementFails",
                                               "CREATE TRIGGER poison BEFORE INSERT ON prefs WHEN NEW.key = 'k3' "
                                               "BEGIN SELECT RAISE(ABORT, 'poisoned'); END",
                                               "DROP TRIGGER poison"}),
                         [](const auto& info) { return std::string(info.param.name); });

// One kind of file to find at startup. A function makes it, as some cases have to build a real
// database first and then spoil it.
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
  // Some cases open a store while making the file, so anything logged by that is dropped before
  // errors are counted.
  log::clearLines();
  const std::string original = readBytes(file_);
  // Can be above 0 from the start: the case with an earlier copy already has one. Hence the check
  // against this number instead of 0.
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
      // A single error line is expected, and the log has to name both the store's file and the
      // place where the old one went.
      EXPECT_EQ(errorCount(), 1u);
      EXPECT_TRUE(log::contains(file_.string()));
      EXPECT_TRUE(log::contains(moved.string()));
      EXPECT_EQ(readBytes(moved), original);  // as the player had it, for a later look
    }
    // Proves that the store also takes writes, not just opens. It is saved when the scope ends and
    // looked for below.
    prefs.setString("after", "fresh");
  }
  log::clearLines();
  const size_t copiesAfter = corruptCopies();
  Preferences prefs;
  // The second launch must find a healthy file: no error and no further copy moved aside.
  EXPECT_TRUE(prefs.open(file_));
  EXPECT_EQ(prefs.getString("after"), "fresh");
  EXPECT_EQ(errorCount(), 0u);
  EXPECT_EQ(corruptCopies(), copiesAfter);
}

// 300 times 23 characters make 6900 bytes, more than SQLite's 100-byte header, so the file is
// rejected for its content and not for being too short.
std::string garbage() {
  std::string bytes;
  for (int i = 0; i < 300; ++i) bytes += "this is not a database ";
  return bytes;
}

// Makes a valid database that the store did not create. The connection closes on return, so the
// file is complete when the store opens it.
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
                               // The name ending in 1 is taken, so the store has to move on to 2
                               // instead of overwriting the older copy.
                               writeBytes(withSuffix(f, ".corrupt-1"), "older");
                             },
                             2},
                      Damage{"ForeignPrefsTable",
                             [](const fs::path& f) { makeSchema(f, "CREATE TABLE prefs(name, data)"); }, 1},
                      Damage{"DamagedPages",
                             [](const fs::path& f) {
                               {
                                 // The inner scope closes the store before the bytes are read. 500
                                 // values of 100 characters are over 50000 bytes, enough to fill
                                 // many pages after the first.
                                 Preferences prefs;
                                 ASSERT_TRUE(prefs.open(f));
                                 for (int i = 0; i < 500; ++i)
                                   prefs.setString("key" + std::to_string(i), std::string(100, 'v'));
                               }
                               std::string bytes = readBytes(f);
                               // Makes sure there is something beyond the first 4096 bytes to
                               // scramble; with a tiny file the damage would miss the table.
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
                                 // Writes the rows out before the second connection asks where the
                                 // index lies.
                                 prefs.save();
                                 OtherConnection db(f);
                                 // The page number is looked up, not fixed, since it depends on
                                 // how SQLite laid out the file. Page 1 holds the schema, so the
                                 // check for more than 1 rejects it as well as the -1 of a failed
                                 // query.
                                 page = db.count("SELECT rootpage FROM sqlite_schema WHERE type = 'index'");
                                 pageSize = db.count("PRAGMA page_size");
                               }
                               ASSERT_GT(page, 1);
                               std::string bytes = readBytes(f);
                               // SQLite numbers its pages from 1, so page 3 at a page size of 4096
                               // begins at byte 8192.
                               const size_t at = static_cast<size_t>(page - 1) * pageSize;
                               ASSERT_LE(at + pageSize, bytes.size());
                               // Overwrites exactly one page. The header, the schema and the table
                               // itself stay readable, so the damage shows only when the index is
                               // looked at.
                               for (size_t i = at; i < at + pageSize; ++i) bytes[i] = static_cast<char>(i * 7);
                               writeBytes(f, bytes);
                             },
                             1},
                      // Usable as they are: a zero-length file is an empty database, and a database
                      // without the table only needs it created.
                      Damage{"EmptyFile", [](const fs::path& f) { writeBytes(f, ""); }, 0},
                      Damage{"OtherTablesOnly", [](const fs::path& f) { makeSchema(f, "CREATE TABLE other(x)"); }, 0}),
    [](const auto& info) { return std::string(info.param.name); });

// A regular file stands where the parent folder should be, so the folder cannot be created. open()
// reports this once, and setting, flushing and saving must still work without a file behind them.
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

// Runs twice, once with the lock let go during close() and once with it held throughout. A change
// still pending at close() must then be either in the file or reported as lost.
TEST_F(PreferencesTest, QuitWaitsAMomentForALockAndSaysWhenItStaysTaken) {
  for (bool released : {true, false}) {
    SCOPED_TRACE(released ? "released while the quit waits" : "never released");
    log::clearLines();
    std::error_code ec;
    // Each round starts without a store, so that a "won" row written in the first round cannot be
    // counted in the second.
    fs::remove_all(file_.parent_path(), ec);
    Preferences prefs;
    ASSERT_TRUE(prefs.open(file_));
    OtherConnection other(file_);
    ASSERT_EQ(other.exec("BEGIN IMMEDIATE"), SQLITE_OK);
    prefs.setInt("won", 1);
    prefs.flush();
    // Confirms that the lock really stopped the flush; otherwise close() would have nothing left
    // to wait for.
    ASSERT_EQ(prefs.pendingCount(), 1u);
    std::thread releaser;
    if (released)
      releaser = std::thread([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        other.exec("ROLLBACK");
      });
    // Must still be trying when the lock goes after 200 ms, or the change would be lost in the
    // first round too.
    prefs.close();
    // The thread uses the other connection, so it has to finish before that connection is queried
    // below and before it is destroyed.
    if (releaser.joinable()) releaser.join();
    EXPECT_EQ(log::contains("they are lost"), !released);
    if (!released) {
      EXPECT_TRUE(log::contains("1 change(s)"));
      // Needed only in the second round; in the first, the thread has already ended the
      // transaction.
      other.exec("ROLLBACK");
    }
    EXPECT_EQ(other.count("SELECT count(*) FROM prefs WHERE key = 'won'"), released ? 1 : 0);
  }
}

// A bad row costs only itself. The healthy key loads, the file is not moved aside, and reads of a
// bad key give the caller's fallback.
TEST_F(PreferencesTest, DamagedRowsReadAsTheDefaultAndSayWhichKey) {
  fs::create_directories(file_.parent_path());
  {
    Preferences prefs;
    ASSERT_TRUE(prefs.open(file_));
    prefs.setInt("healthy", 5);
  }
  {
    OtherConnection db(file_);
    // Type 0 is an integer row, 1 a float row, 2 a string row.
    ASSERT_EQ(db.exec("INSERT INTO prefs VALUES"
                      "('LEVEL1', 0, 'three'), ('WIDE', 0, 4294967296), ('REAL_IN_INT', 0, 2.5),"
                      "('BLOB', 2, x'00ff'), ('BAD_UTF8', 2, CAST(x'c328' AS TEXT)),"
                      "('TEXT_IN_FLOAT', 1, 'x'), ('HUGE_FLOAT', 1, 1e300),"
                      "(CAST(x'ff01' AS TEXT), 0, 1)"),
              SQLITE_OK);
  }
  // Only what the next open() reports about the rows should be searched.
  log::clearLines();
  {
    Preferences prefs;
    ASSERT_TRUE(prefs.open(file_));
    // Rows are dropped if the value does not fit the type number. 4294967296 is 2 to the power of
    // 32, too large for an int, and 1e300 is beyond the range of a float.
    EXPECT_EQ(prefs.entries(), (Entries{{"healthy", 5}}));
    EXPECT_EQ(prefs.getInt("LEVEL1", 1), 1);
    for (const char* key : {"LEVEL1", "WIDE", "REAL_IN_INT", "BLOB", "BAD_UTF8", "TEXT_IN_FLOAT", "HUGE_FLOAT"}) {
      SCOPED_TRACE(key);
      bool named = false;
      for (const log::Line& l : log::lines())
        named |= l.level == log::Level::Error && l.text.find(std::string(" ") + key + " ") != std::string::npos;
      EXPECT_TRUE(named);
    }
    EXPECT_TRUE(log::contains("\\xff\\x01"));  // a key that is no text, shown as bytes
    EXPECT_EQ(corruptCopies(), 0u);
    prefs.setInt("LEVEL1", 4);  // a write mends the row
  }
  Preferences prefs;
  ASSERT_TRUE(prefs.open(file_));
  EXPECT_EQ(prefs.getInt("LEVEL1"), 4);
  OtherConnection db(file_);
  // "healthy" and the eight inserted rows make 9. Writing LEVEL1 replaced its row, and the ignored
  // rows were not deleted.
  EXPECT_EQ(db.count("SELECT count(*) FROM prefs"), 9);  // the others stay as they were found
}

TEST_F(PreferencesTest, EverythingWrittenReachesTheDatabaseFileItself) {
  // Copies the database without its journal: what a power loss would leave at worst once
  // the journal's pages are gone.
  const fs::path copy = dir_ / "copy.db";
  // The copy is opened under a name of its own, so SQLite finds no journal beside it and sees just
  // the main file. A failed query counts as -1 and so reads as "not there yet".
  auto inDatabaseFile = [&](const char* key) {
    std::error_code ec;
    // copy_file() refuses to replace an existing target by default, so without this every poll
    // would look at the first copy.
    fs::remove(copy, ec);
    fs::copy_file(file_, copy, ec);
    OtherConnection db(copy);
    return db.count(std::string("SELECT count(*) FROM prefs WHERE key = '") + key + "'") == 1;
  };
  Preferences prefs;
  ASSERT_TRUE(prefs.open(file_));
  prefs.setInt("paused", 1);
  prefs.save();  // the pause: the worker checkpoints soon after
  bool reached = false;
  // The checkpoint runs in the background, so the test polls for up to 500 times 10 ms, about 5
  // seconds, and stops as soon as the key appears.
  for (int i = 0; i < 500 && !reached; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    reached = inDatabaseFile("paused");
  }
  EXPECT_TRUE(reached);
  // Builds up journal content again, so close() has something to bring into the main file.
  for (int frame = 0; frame < 100; ++frame) {
    prefs.setInt("frame", frame);
    prefs.flush();
  }
  prefs.setInt("quit", 1);
  prefs.close();
  EXPECT_TRUE(inDatabaseFile("quit"));
  // Either outcome is fine: the journal file is gone, or it is there with no bytes in it.
  EXPECT_FALSE(fs::exists(withSuffix(file_, "-wal")) && fs::file_size(withSuffix(file_, "-wal")) > 0);
  EXPECT_EQ(errorCount(), 0u);
}

// -- Failures that are not corruption ----------------------------------------------------------

struct Outage {
  const char* name;
  FaultyVfs::Fault fault;
};

void PrintTo(const Outage& o, std::ostream* os) { *os << o.name; }

class PreferencesOutageTest : public PreferencesTest, public ::testing::WithParamInterface<Outage> {
 protected:
  // A player's store: seven launches, level 3.
  void SetUp() override {
    // Must come first, as it sets file_. The wrapper is already in place then but has no fault
    // switched on, so this store is written normally.
    PreferencesTest::SetUp();
    {
      Preferences prefs;
      ASSERT_TRUE(prefs.open(file_));
      prefs.setInt("LAUNCHES", 7);
      prefs.setInt("LEVEL1", 3);
    }
    // Read after the store has closed, so the bytes include everything it wrote.
    original_ = readBytes(file_);
    ASSERT_FALSE(original_.empty());
    log::clearLines();
  }

  // What a launch does: counts itself, and plays on.
  static void launch(Preferences& prefs) {
    // When the file cannot be read, this counts up from the default, not from 7. That low number
    // must not replace the stored one later, which expectNothingLost() checks.
    prefs.setInt("LAUNCHES", prefs.getInt("LAUNCHES") + 1);
    prefs.setString("NEW_IN_THIS_SESSION", "kept");
    prefs.flush();
  }

  // To be called with the fault switched off and the session's store closed, as it opens the file
  // afresh.
  void expectNothingLost() {
    Preferences prefs;
    ASSERT_TRUE(prefs.open(file_));
    EXPECT_GE(prefs.getInt("LAUNCHES"), 7);  // never back to a fresh count
    EXPECT_EQ(prefs.getInt("LEVEL1"), 3);
    EXPECT_EQ(prefs.getString("NEW_IN_THIS_SESSION"), "kept");
    EXPECT_EQ(corruptCopies(), 0u);
  }

  FaultyVfs vfs_;
  std::string original_;
};

// An outage must not be taken for corruption. The session goes on in memory, and later frames
// bring back the file's values and add the session's changes.
TEST_P(PreferencesOutageTest, FileIsKeptAndTheSessionReachesItOnceTheCauseGoes) {
  vfs_.set(GetParam().fault);
  {
    Preferences prefs;
    // The result is left unchecked, since whether opening succeeds depends on the kind of fault.
    prefs.open(file_);
    launch(prefs);
    EXPECT_GE(errorCount(), 1u);
    EXPECT_TRUE(log::contains(file_.string()));
    for (int frame = 0; frame < 300; ++frame) prefs.flush();  // the retries fail quietly
    // Allows 2 errors over some 300 failed tries, enough for a failed open and a failed write to
    // be reported once each.
    EXPECT_LE(errorCount(), 2u);
    EXPECT_EQ(prefs.getString("NEW_IN_THIS_SESSION"), "kept");
    EXPECT_EQ(corruptCopies(), 0u);

    vfs_.set(FaultyVfs::Fault::None);
    // Retries need not happen on every flush, so the store gets up to 300 frames to catch up.
    for (int frame = 0; frame < 300 && prefs.pendingCount() > 0; ++frame) prefs.flush();
    EXPECT_TRUE(prefs.isOpen());
    EXPECT_EQ(prefs.pendingCount(), 0u);
    EXPECT_EQ(prefs.getInt("LEVEL1"), 3);  // the file's values are back in the session
    EXPECT_GE(prefs.getInt("LAUNCHES"), 7);
  }
  expectNothingLost();
}

// save() has to reopen the file if needed and write everything in a single call, as no later frame
// may come after a pause.
TEST_P(PreferencesOutageTest, APauseTriesTheFileAtOnce) {
  vfs_.set(GetParam().fault);
  {
    Preferences prefs;
    prefs.open(file_);
    launch(prefs);
    vfs_.set(FaultyVfs::Fault::None);
    prefs.save();
    EXPECT_TRUE(prefs.isOpen());
    EXPECT_EQ(prefs.pendingCount(), 0u);
  }
  expectNothingLost();
}

// The fault ends without another flush, so close() itself has to make the last attempt and must
// not report a loss.
TEST_P(PreferencesOutageTest, QuitWritesWhatTheFramesCouldNot) {
  vfs_.set(GetParam().fault);
  {
    Preferences prefs;
    prefs.open(file_);
    launch(prefs);
    for (int frame = 0; frame < 10; ++frame) prefs.flush();
    vfs_.set(FaultyVfs::Fault::None);
    prefs.close();
    EXPECT_FALSE(log::contains("lost"));
  }
  expectNothingLost();
}

// The fault is still on at close(), so the changes cannot be stored. The loss has to be logged,
// and the file must stay byte for byte as it was.
TEST_P(PreferencesOutageTest, QuitDuringTheOutageSaysWhatIsLostAndLeavesTheFile) {
  vfs_.set(GetParam().fault);
  {
    Preferences prefs;
    prefs.open(file_);
    launch(prefs);
    prefs.close();
    EXPECT_TRUE(log::contains("they are lost"));
  }
  vfs_.set(FaultyVfs::Fault::None);
  EXPECT_EQ(readBytes(file_), original_);
  EXPECT_EQ(corruptCopies(), 0u);
  Preferences prefs;
  ASSERT_TRUE(prefs.open(file_));
  // Still 7: the count made by launch() went with the session.
  EXPECT_EQ(prefs.getInt("LAUNCHES"), 7);
  EXPECT_EQ(prefs.getInt("LEVEL1"), 3);
}

// A file it may read but not write: the session starts from the file's values, and a whole
// session of changes reaches the file once it can be written, mid-run.
TEST_F(PreferencesTest, AReadOnlyFileStartsTheSessionAndGetsItsChangesOnceWritable) {
  {
    Preferences prefs;
    ASSERT_TRUE(prefs.open(file_));
    prefs.setInt("LEVEL1", 3);
  }
  FaultyVfs vfs;
  vfs.set(FaultyVfs::Fault::ReadOnly);
  {
    Preferences prefs;
    EXPECT_FALSE(prefs.open(file_));
    EXPECT_TRUE(log::contains("read-only"));
    EXPECT_EQ(prefs.getInt("LEVEL1"), 3) << "read from the file";
    prefs.setInt("LEVEL1", 4);
    for (int i = 0; i < 500; ++i) prefs.setInt("K" + std::to_string(i), i);
    for (int frame = 0; frame < 300; ++frame) prefs.flush();
    EXPECT_EQ(prefs.pendingCount(), 501u);
    vfs.set(FaultyVfs::Fault::None);  // given back to the player
    for (int frame = 0; frame < 300 && prefs.pendingCount() > 0; ++frame) prefs.flush();
    EXPECT_TRUE(prefs.isOpen());
    EXPECT_EQ(prefs.pendingCount(), 0u);
  }
  EXPECT_FALSE(log::contains("lost"));
  Preferences prefs;
  ASSERT_TRUE(prefs.open(file_));
  EXPECT_EQ(prefs.getInt("LEVEL1"), 4);
  EXPECT_EQ(prefs.getInt("K499"), 499);
}

// A file that could not be opened at all, then only read: its values win over the ones the
// session made from defaults, the keys it lacks keep the session's, and both reach it later.
TEST_F(PreferencesTest, AFileFirstUnopenableThenReadOnlyKeepsItsValuesAndGetsTheNewKeys) {
  {
    Preferences prefs;
    ASSERT_TRUE(prefs.open(file_));
    prefs.setInt("LAUNCHES", 7);
  }
  FaultyVfs vfs;
  vfs.set(FaultyVfs::Fault::CannotOpen);
  Preferences prefs;
  EXPECT_FALSE(prefs.open(file_));
  prefs.setInt("LAUNCHES", prefs.getInt("LAUNCHES") + 1);  // 1: counted from the default
  prefs.setString("NEW", "kept");
  vfs.set(FaultyVfs::Fault::ReadOnly);
  for (int frame = 0; frame < 130; ++frame) prefs.flush();
  EXPECT_EQ(prefs.getInt("LAUNCHES"), 7) << "the file's count, not the session's restart";
  EXPECT_EQ(prefs.getString("NEW"), "kept");
  vfs.set(FaultyVfs::Fault::None);
  for (int frame = 0; frame < 130 && prefs.pendingCount() > 0; ++frame) prefs.flush();
  prefs.close();
  Preferences again;
  ASSERT_TRUE(again.open(file_));
  EXPECT_EQ(again.getInt("LAUNCHES"), 7);
  EXPECT_EQ(again.getString("NEW"), "kept");
}

INSTANTIATE_TEST_SUITE_P(Cases, PreferencesOutageTest,
                         ::testing::Values(Outage{"NoRightToOpen", FaultyVfs::Fault::CannotOpen},
                                           Outage{"ReadsFail", FaultyVfs::Fault::ReadFails},
                                           Outage{"DiskFull", FaultyVfs::Fault::DiskFull},
                                           Outage{"ReadOnly", FaultyVfs::Fault::ReadOnly}),
                         [](const auto& info) { return std::string(info.param.name); });

// -- The journal ------------------------------------------------------------------------------

uintmax_t journalBytes(const fs::path& file) {
  std::error_code ec;
  const uintmax_t size = fs::file_size(withSuffix(file, "-wal"), ec);
  return ec ? 0 : size;
}

// A store holds a couple of megabytes of journal at most; what a burst of writes grows
// beyond that is cut back once the journal starts over.
constexpr uintmax_t kJournalBound = 4u << 20;

// A game's frame at its busiest: every frame rewrites counters, and now and then a new key.
void writeFrame(Preferences& prefs, int frame) {
  prefs.setInt("frame", frame);
  for (int k = 0; k < 10; ++k) prefs.setInt("KEY" + std::to_string(k), frame + k);
  if (frame % 100 == 0) prefs.setString("WOOL" + std::to_string(frame), "taken");
}

void expectFrame(const Preferences& prefs, int frame) {
  EXPECT_EQ(prefs.getInt("frame", -1), frame);
  EXPECT_EQ(prefs.getInt("KEY9", -1), frame + 9);
  EXPECT_EQ(prefs.getString("WOOL" + std::to_string(frame / 100 * 100)), "taken");
}

// Frames back to back never leave a checkpoint a gap to catch up in; without a bound the
// journal grows by every frame's pages (some 40 MB here).
TEST_F(PreferencesTest, JournalStaysBoundedUnderFramesWritingBackToBack) {
  constexpr int kFrames = 5000;
  uintmax_t largest = 0;
  {
    Preferences prefs;
    ASSERT_TRUE(prefs.open(file_));
    for (int frame = 0; frame < kFrames; ++frame) {
      writeFrame(prefs, frame);
      prefs.flush();
      largest = std::max(largest, journalBytes(file_));
    }
    EXPECT_LE(largest, kJournalBound);
  }
  EXPECT_EQ(journalBytes(file_), 0u) << "the quit empties the journal";
  Preferences prefs;
  ASSERT_TRUE(prefs.open(file_));
  expectFrame(prefs, kFrames - 1);
  EXPECT_EQ(errorCount(), 0u);
}

// A checkpoint that cannot finish (a slow disk): past the bound the frames' writes wait in
// memory, a pause writes them at once, and a frame's writes never wait for long.
TEST_F(PreferencesTest, CommitsHeldAtTheBoundAreWrittenByAPauseAndAfterAMoment) {
  FaultyVfs vfs;
  Preferences prefs;
  // Before the store closes, even after a failed assertion: its last checkpoint syncs.
  struct Unblock {
    FaultyVfs& vfs;
    ~Unblock() { vfs.set(FaultyVfs::Fault::None); }
  } unblock{vfs};
  ASSERT_TRUE(prefs.open(file_));
  vfs.set(FaultyVfs::Fault::SyncWaits);
  int frame = 0;
  for (; frame < 20000 && prefs.pendingCount() == 0; ++frame) {
    writeFrame(prefs, frame);
    prefs.flush();
  }
  ASSERT_GT(prefs.pendingCount(), 0u) << "no commit was held in " << frame << " frames";
  EXPECT_LE(journalBytes(file_), kJournalBound);
  for (int i = 0; i < 1000 && vfs.syncsWaiting() == 0; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  ASSERT_GT(vfs.syncsWaiting(), 0) << "no checkpoint started";

  prefs.setInt("paused", 1);
  prefs.save();
  EXPECT_EQ(prefs.pendingCount(), 0u) << "the pause's writes wait for nothing";
  // A tenth of a second is the longest a frame's writes stay out of the file.
  std::this_thread::sleep_for(std::chrono::milliseconds(250));
  writeFrame(prefs, frame);
  prefs.flush();
  EXPECT_EQ(prefs.pendingCount(), 0u) << "written though the checkpoint is still stuck";
  EXPECT_GT(vfs.syncsWaiting(), 0);

  vfs.set(FaultyVfs::Fault::None);
  uintmax_t largest = 0;
  for (int more = 0; more < 3000; ++more) {
    writeFrame(prefs, ++frame);
    prefs.flush();
    largest = std::max(largest, journalBytes(file_));
  }
  EXPECT_LE(largest, kJournalBound);
  prefs.close();
  Preferences again;
  ASSERT_TRUE(again.open(file_));
  expectFrame(again, frame);
  EXPECT_EQ(again.getInt("paused"), 1);
  EXPECT_EQ(errorCount(), 0u);
}

struct CheckpointKill {
  const char* name;
  FaultyVfs::Fault fault;
  int nth;
};

void PrintTo(const CheckpointKill& k, std::ostream* os) { *os << k.name; }

class PreferencesCheckpointKillTest : public PreferencesTest, public ::testing::WithParamInterface<CheckpointKill> {};

// The process is killed while a checkpoint copies the journal into the database, with frames
// committing back to back (and held at the bound) meanwhile. Every frame whose commit was
// done, large frames of many pages included, is there at the next start.
TEST_P(PreferencesCheckpointKillTest, KillInACheckpointLosesNothingCommitted) {
  constexpr int kBurstKeys = 300;
  auto burst = [](int frame) { return frame / 50 * 50; };  // the last large frame up to `frame`
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  pid_t pid = fork();
  ASSERT_NE(pid, -1);
  if (pid == 0) {
    close(fds[0]);
    log::setConsole(false);
    FaultyVfs vfs;
    Preferences prefs;
    if (!prefs.open(file_)) _exit(2);
    for (int frame = 0; frame < 200000; ++frame) {
      if (frame == 20) vfs.set(GetParam().fault, GetParam().nth);
      prefs.setInt("frame", frame);
      if (burst(frame) == frame)
        for (int k = 0; k < kBurstKeys; ++k) prefs.setString("B" + std::to_string(k), std::to_string(frame) + "-wool");
      prefs.flush();
      if (prefs.pendingCount() == 0 && write(fds[1], &frame, sizeof frame) != sizeof frame) _exit(4);
    }
    _exit(3);  // never killed
  }
  close(fds[1]);
  int committed = -1;
  int got = 0;
  while (read(fds[0], &got, sizeof got) == sizeof got) committed = got;
  close(fds[0]);
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "status " << status;
  ASSERT_GE(committed, 20) << "killed before the checkpoint was armed";

  {
    OtherConnection db(file_);
    EXPECT_EQ(db.count("SELECT count(*) FROM pragma_integrity_check WHERE integrity_check = 'ok'"), 1);
  }
  Preferences prefs;
  ASSERT_TRUE(prefs.open(file_));
  const int frame = prefs.getInt("frame", -1);
  EXPECT_GE(frame, committed) << "a committed frame was lost";
  // One commit: a large frame's keys all come with it, or none.
  for (int k = 0; k < kBurstKeys; ++k)
    ASSERT_EQ(prefs.getString("B" + std::to_string(k)), std::to_string(burst(frame)) + "-wool") << "B" << k;
  EXPECT_EQ(errorCount(), 0u);
  EXPECT_EQ(corruptCopies(), 0u);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PreferencesCheckpointKillTest,
    ::testing::Values(CheckpointKill{"AsItCopiesTheFirstPage", FaultyVfs::Fault::KillOnDatabaseWrite, 1},
                      CheckpointKill{"HalfwayThroughItsPages", FaultyVfs::Fault::KillOnDatabaseWrite, 4},
                      CheckpointKill{"AsItSyncsTheDatabase", FaultyVfs::Fault::KillOnDatabaseSync, 1}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace kw
