// The reference game server as its own process: the session upload's checks and answers,
// one stored session per key, bodies it must survive, its page, and its command line.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "GameTestScene.h"
#include "ServerProcess.h"
#include "platform/Json.h"
#include "sdk/AnalyticsManager.h"

using Quorvel::ZezoDuvuz::AnalyticsManager;
using servertest::request;
using servertest::ServerProcess;

namespace {

namespace fs = std::filesystem;

// Deletes the database along with the "-wal" and "-shm" files that SQLite keeps beside it: a log
// left from an earlier run could put old sessions into the counts. Nothing is created here; only
// the path is returned.
fs::path freshDb(const std::string& name) {
  fs::path p = gametest::tempPath(name + ".sqlite");
  for (const char* suffix : {"", "-wal", "-shm"}) fs::remove(p.string() + suffix);
  return p;
}

// An upload as the game writes it, from the game's own record types.
std::string upload(const std::string& key, std::vector<std::pair<const char*, int>> games, int playtime = 1000,
                   const std::string& version = "0.1.0") {
  AnalyticsManager::AppData app;
  app.device_key = "d1";
  app.device_platform = 2;
  app.game_version = version;
  app.game_ab_testing = "1-control";
  app.sdk_version = "1.34.0";
  AnalyticsManager::SessionData& s = app.session.emplace();
  s.key = key;
  s.playtime = playtime;
  // The counters are tallied from the same list, so the upload agrees with itself: {"WIN", 1} and
  // {"LOSE", 2} give one win and one loss. A status other than those two counts as a start.
  for (auto& [status, level] : games) {
    AnalyticsManager::GameData g;
    g.level = level;
    g.status = status;
    g.playtime = 400;
    s.games.push_back(g);
    (std::string(status) == "WIN" ? s.nb_win : std::string(status) == "LOSE" ? s.nb_lose : s.nb_start) += 1;
  }
  return kw::toJson(app);
}

std::string session(const std::string& url) { return url + "/v6/analytics/session"; }

// `v` written back with the member at `target` (a path like "session.games.0.level")
// replaced by the JSON text `with`.
void rewrite(kw::JsonView v, const std::string& path, const std::string& target, const std::string& with,
             kw::JsonWriter& w) {
  // Compared before the type is looked at, so an object or array is replaced whole and its members
  // are not visited. `with` goes in as JSON text, so a string has to bring its own quotes.
  if (path == target) return w.raw(with);
  // The first level gets no leading dot: "" and "session" give "session", then "session" and
  // "games" give "session.games". `paths` joins names the same way; if the two differed, no target
  // would match and the upload would go out unchanged.
  auto at = [&](const std::string& name) { return path.empty() ? name : path + "." + name; };
  if (v.isObject()) {
    w.beginObject();
    for (const std::string& k : v.keys()) {
      w.key(k);
      rewrite(v.get(k), at(k), target, with, w);
    }
    w.endObject();
  } else if (v.isArray()) {
    w.beginArray();
    for (size_t i = 0; i < v.size(); ++i) rewrite(v[i], at(std::to_string(i)), target, with, w);
    w.endArray();
  } else {
    w.raw(v.dump());
  }
}

// Lists a container before its members and leaves out the root, whose path is empty. An empty
// array or object adds only its own path.
void paths(kw::JsonView v, const std::string& path, std::vector<std::string>& out) {
  if (!path.empty()) out.push_back(path);
  auto at = [&](const std::string& name) { return path.empty() ? name : path + "." + name; };
  if (v.isObject())
    for (const std::string& k : v.keys()) paths(v.get(k), at(k), out);
  else if (v.isArray())
    for (size_t i = 0; i < v.size(); ++i) paths(v[i], at(std::to_string(i)), out);
}

}  // namespace

TEST(GameServer, BadBodiesGet400WithTheReasonAndTheServerLivesOn) {
  ServerProcess server(freshDb("bad-bodies"));
  ASSERT_TRUE(server.ok());
  std::string valid = upload("k-1", {{"WIN", 1}});
  // Edits a copy, so `valid` stays intact for the last upload. `from` has to occur in the text,
  // because `std::string::replace` throws on the `npos` that a failed `find` returns.
  auto replace = [&](const std::string& from, const std::string& to) {
    std::string s = valid;
    s.replace(s.find(from), from.size(), to);
    return s;
  };
  // `reason` need only occur somewhere in the answer. Renaming the object to "x" in the session
  // case keeps the braces balanced, so the body still parses and it is the type of `session` that
  // is refused.
  struct Case {
    std::string body;
    const char* reason;
  } cases[] = {
      {"", "not valid JSON"},
      {"{\"session\": ", "not valid JSON"},
      {"[1,2]", "expected an object"},
      {"\xff\xfe{}", "not valid JSON"},
      {std::string(100, '[') + std::string(100, ']'), "nested deeper than 16 levels"},
      {replace("\"session\":{", "\"session\":null,\"x\":{"), "session: expected an object"},
      {replace("\"key\":\"k-1\"", "\"key\":\"\""), "session.key: expected 1 to 64 characters"},
      {replace("\"nb_win\":1", "\"nb_win\":\"1\""), "session.nb_win: expected an integer"},
      {replace("\"status\":\"WIN\"", "\"status\":\"DRAW\""), "session.games[0].status"},
      {replace("\"device_platform\":2,", ""), "device_platform: missing"},
  };
  for (const Case& c : cases) {
    kw::HttpResult r = request("POST", session(server.base()), c.body);
    EXPECT_EQ(r.status, 400) << c.body.substr(0, 80);
    EXPECT_NE(r.body.find(c.reason), std::string::npos) << r.body;
  }
  // Spaces alone are not valid JSON either, so 413 rather than 400 shows that the size is judged
  // ahead of the content.
  kw::HttpResult big = request("POST", session(server.base()), std::string(2 * 1024 * 1024, ' '));
  EXPECT_EQ(big.status, 413);
  EXPECT_EQ(request("POST", session(server.base()), valid).status, 200);
  EXPECT_TRUE(server.alive());
  EXPECT_EQ(server.stop(), 0);
}

// Every member of a full upload given every other JSON type: the server answers 200 or 400,
// never fails inside, and stores only what it accepted.
TEST(GameServer, AnyMemberOfAnyTypeIsAnsweredWithoutAnInternalError) {
  ServerProcess server(freshDb("type-confusion"));
  ASSERT_TRUE(server.ok());
  AnalyticsManager::AppData app;
  AnalyticsManager::SessionData& s = app.session.emplace();
  s.key = "k-types";
  s.events["interstitial_show"] = 2;
  // Each list gets one element so that `paths` finds the members inside it; an empty list would
  // leave them untried.
  s.games.resize(1);
  s.ads_banner.resize(1);
  const kw::JsonDocument doc = kw::JsonDocument::parse(kw::toJson(app));
  std::vector<std::string> members;
  paths(doc.root(), "", members);
  ASSERT_GT(members.size(), 50u);
  int accepted = 0;
  for (const std::string& member : members)
    for (const char* value : {"null", "true", "-1", "1e300", "\"\"", "[]", "{}", "[{}]"}) {
      kw::JsonWriter w;
      // Starts from the intact document each time, so one member is changed per request and a
      // failure names its cause.
      rewrite(doc.root(), "", member, value, w);
      kw::HttpResult r = request("POST", session(server.base()), w.str());
      ASSERT_TRUE(r.status == 200 || r.status == 400) << member << " = " << value << ": " << r.status << " " << r.body;
      accepted += r.status == 200;
    }
  EXPECT_GT(accepted, 0);  // null strings, any event name's integer, ...
  EXPECT_TRUE(server.alive());
}

TEST(GameServer, EachSessionIsStoredOnceByItsKeyAndThePageCountsThem) {
  const fs::path db = freshDb("store-once");
  {
    ServerProcess server(db);
    ASSERT_TRUE(server.ok());
    const std::string body = upload("k-1", {{"WIN", 1}, {"LOSE", 2}}, 3000);
    kw::HttpResult first = request("POST", session(server.base()), body);
    kw::HttpResult again = request("POST", session(server.base()), body);
    EXPECT_EQ(first.body, "{\"key\":\"k-1\",\"stored\":true}\n");
    EXPECT_EQ(again.status, 200) << "a repeat from the game's queue is taken, so the game drops it";
    EXPECT_EQ(again.body, "{\"key\":\"k-1\",\"stored\":false}\n");
  }
  // The store outlives the process.
  ServerProcess server(db);
  request("POST", session(server.base()), upload("k-2", {{"START", 3}}, 1000, "<script>x</script>"));
  request("POST", session(server.base()), upload("k-3", {{"WIN", 3}}, 8000));
  kw::HttpResult page = request("GET", server.base() + "/");
  EXPECT_EQ(page.status, 200);
  const std::string& h = page.body;
  // Three sessions, since the repeat of k-1 added none. k-1 and k-3 bring one win each, and k-1
  // the only loss. The playtimes 1000, 3000 and 8000 ms have the median 3000, shown as 3.0 s;
  // their mean would be 4.0 s.
  EXPECT_NE(h.find("<dd id=\"total-sessions\">3</dd>"), std::string::npos);
  EXPECT_NE(h.find("<dd id=\"total-won\">2</dd>"), std::string::npos);
  EXPECT_NE(h.find("<dd id=\"total-lost\">1</dd>"), std::string::npos);
  EXPECT_NE(h.find("<dd id=\"median-playtime\">3.0 s</dd>"), std::string::npos);
  EXPECT_EQ(h.find("<script>"), std::string::npos) << "client text is escaped";
  EXPECT_NE(h.find("&lt;script&gt;x&lt;/script&gt;"), std::string::npos);
  EXPECT_EQ(request("POST", server.base() + "/", "{}").status, 404) << "the page is read-only";
}

TEST(GameServer, CommandLine) {
  struct Case {
    const char* args;
    int status;
    const char* says;
  } cases[] = {
      {"--help", 0, "--port N"},
      {"--port", 2, "--port needs a value"},
      {"--port 70000", 2, "not a port number"},
      {"--verbose", 2, "unknown option --verbose"},
  };
  const fs::path out = gametest::tempPath("server-cli.txt");
  for (const Case& c : cases) {
    // `>` empties the file for each run, so the text read back belongs to this case alone.
    const std::string cmd = std::string(KW_SERVER_EXE) + " " + c.args + " > " + out.string() + " 2>&1";
    const int raw = std::system(cmd.c_str());
    // `std::system` returns a wait status on POSIX, not the exit code, so the code has to be taken
    // out with the macro.
    EXPECT_EQ(WEXITSTATUS(raw), c.status) << c.args;
    std::ifstream in(out);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_NE(text.find(c.says), std::string::npos) << c.args << ": " << text;
  }
}
