// `knitwalk --watch`: content files written while the game runs (by the scenario, into a
// copy of the content) are read again; a changed level or part rebuilds the level in place,
// a file with an error keeps the old content and shows the error until it is fixed.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "ProgramRun.h"
#include "platform/Json.h"

namespace {

namespace fs = std::filesystem;

std::string read(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

std::string replaced(std::string text, const std::string& from, const std::string& to) {
  const size_t at = text.find(from);
  EXPECT_NE(at, std::string::npos) << from;
  if (at != std::string::npos) text.replace(at, from.size(), to);
  return text;
}

struct Write {
  double at;  // s
  std::string path;
  std::string text;
};

class ContentWatch : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = testutil::freshTestFolder("kw-watch-");
    fs::copy(KW_CONTENT_DIR, dir / "content", fs::copy_options::recursive);
    level = read(dir / "content/Maps/Map0.json");
    english = read(dir / "content/I18n/EN.json");
    crate = read(dir / "content/Parts/Crate.json");
  }
  void TearDown() override { fs::remove_all(dir); }

  // Play, a walk up the path that ends at 2.4 s, the writes, a second walk from 4 s to 4.6 s,
  // the quit at 5.5 s; the dump.
  kw::JsonDocument play(const std::vector<Write>& writes, const std::string& options = "--watch") {
    kw::JsonWriter w;
    w.beginObject();
    w.key("actions");
    w.beginArray();
    auto action = [&](double at, const char* kind, std::function<void()> more = {}) {
      w.beginObject();
      w.key("at");
      w.number(at);
      w.key("do");
      w.string(kind);
      if (more) more();
      w.endObject();
    };
    auto finger = [&](double at, const char* kind, double x, double y) {
      action(at, kind, [&] {
        w.key("x");
        w.number(x);
        w.key("y");
        w.number(y);
      });
    };
    action(0.5, "press", [&] {
      w.key("path");
      w.string("Game/MenuHome/bPlay");
    });
    finger(1.0, "finger_down", 624, 600);
    finger(1.2, "finger_move", 624, 1000);
    action(2.4, "finger_up");
    for (const Write& c : writes)
      action(c.at, "content_write", [&] {
        w.key("path");
        w.string(c.path);
        w.key("text");
        w.string(c.text);
      });
    finger(4.0, "finger_down", 624, 600);
    finger(4.1, "finger_move", 300, 700);
    action(4.6, "finger_up");
    action(5.5, "quit");
    w.endArray();
    w.endObject();
    std::ofstream(dir / "s.json", std::ios::trunc) << w.str();
    fs::remove_all(dir / "data");
    const std::string cmd = std::string(KW_GAME_EXE) + " --headless --dev-build " + options + " --content " +
                            (dir / "content").string() + " --data-dir " + (dir / "data").string() + " --scenario " +
                            (dir / "s.json").string() + " --dump-state " + (dir / "dump.json").string();
    const testutil::RunResult run = testutil::runCommand(cmd);
    output = run.output;
    status = run.status;
    // The next run starts from the shipped files.
    std::ofstream(dir / "content/Maps/Map0.json", std::ios::trunc) << level;
    std::ofstream(dir / "content/Parts/Crate.json", std::ios::trunc) << crate;
    std::ofstream(dir / "content/I18n/EN.json", std::ios::trunc) << english;
    return kw::JsonDocument::parse(read(dir / "dump.json"));
  }

  static bool has(const kw::JsonDocument& dump, const std::string& path) {
    for (size_t i = 0; i < dump.root().get("scene").size(); ++i)
      if (dump.root().get("scene")[i].get("path").asString() == path) return true;
    return false;
  }
  static glm::vec3 position(const kw::JsonDocument& dump, const std::string& path) {
    for (size_t i = 0; i < dump.root().get("scene").size(); ++i)
      if (kw::JsonView o = dump.root().get("scene")[i]; o.get("path").asString() == path)
        return {o.get("position")[0].asNumber(), o.get("position")[1].asNumber(), o.get("position")[2].asNumber()};
    return glm::vec3(NAN);
  }
  static std::string overlay(const kw::JsonDocument& dump) {
    return dump.root().has("overlay") ? dump.root().get("overlay").dump() : "";
  }

  fs::path dir;
  std::string level, crate, english, output;
  int status = -1;
};

// The position where the first walk leaves the character, from a run that changes nothing.
TEST_F(ContentWatch, AChangedLevelOrPartRebuildsTheLevelWithTheCharacterWhereItStood) {
  const kw::JsonDocument still = play({}, "");
  ASSERT_EQ(status, 0) << output;
  const glm::vec3 walked = position(still, "Player/Character");
  const glm::vec3 start = position(still, "Game/Map0/StartPos");
  ASSERT_GT(glm::distance(walked, start), 1.0f) << "the walk moved the character";

  const kw::JsonDocument changed =
      play({{3.0, "Maps/Map0.json", replaced(level, R"("name": "Brown1")", R"("name": "BrownWatched")")},
            {3.5, "Parts/Crate.json", replaced(crate, R"("name": "Pallet")", R"("name": "PalletWatched")")}});
  ASSERT_EQ(status, 0) << output;
  EXPECT_TRUE(has(changed, "Game/Map0/Wool/BrownWatched"));
  EXPECT_FALSE(has(changed, "Game/Map0/Wool/Brown1"));
  EXPECT_TRUE(has(changed, "Game/Map0/Crate/Pieces/PalletWatched"));
  EXPECT_NE(output.find("watch: Parts/Crate.json read again"), std::string::npos) << output;
  EXPECT_EQ(overlay(changed), "");

  // Put back, then the second walk: the same as the run without changes, to a few mm.
  const kw::JsonDocument unchanged = play({{3.0, "Maps/Map0.json", level}});
  EXPECT_LT(glm::distance(position(unchanged, "Player/Character"), position(still, "Player/Character")), 0.01f);

  // The ground moved away from under the character: it starts the level again.
  const kw::JsonDocument moved = play({{3.0, "Maps/Map0.json",
                                        replaced(level, R"("name": "Ground", "position": [0.0, -0.5, 0.0])",
                                                 R"("name": "Ground", "position": [0.0, -0.5, 200.0])")}});
  ASSERT_EQ(status, 0) << output;
  EXPECT_NE(output.find("no ground where the character stood"), std::string::npos) << output;
}

// A file that does not parse, then one the loader refuses part of: the old level stays and
// plays on, the error shows in the overlay and the log; once fixed, the overlay is clear.
TEST_F(ContentWatch, AFileWithAnErrorKeepsTheOldContentAndShowsTheErrorUntilFixed) {
  const kw::JsonDocument still = play({}, "");
  const glm::vec3 walked = position(still, "Player/Character");

  const kw::JsonDocument broken = play({{3.0, "Maps/Map0.json", "{ \"name\": \"Map0\", "}});
  ASSERT_EQ(status, 0) << output;
  EXPECT_NE(overlay(broken).find("Map0.json: not valid JSON"), std::string::npos) << overlay(broken);
  EXPECT_NE(output.find("[error] cannot load " + (dir / "content/Maps/Map0.json").string() + ": not valid JSON"),
            std::string::npos)
      << output;
  EXPECT_TRUE(has(broken, "Game/Map0/Wool/Brown1"));
  EXPECT_LT(glm::distance(position(broken, "Player/Character"), walked), 0.01f) << "it played on as before";

  const kw::JsonDocument refused =
      play({{3.0, "Maps/Map0.json",
             replaced(replaced(level, R"("name": "Brown1")", R"("name": "BrownWatched")"),
                      R"({"type": "BoxCollider"}]},)", R"({"type": "BoxCollider", "sise": [1, 1, 1]}]},)")}});
  ASSERT_EQ(status, 0) << output;
  EXPECT_NE(overlay(refused).find("content: Maps/Map0"), std::string::npos) << overlay(refused);
  EXPECT_NE(overlay(refused).find("sise"), std::string::npos) << overlay(refused);
  EXPECT_TRUE(has(refused, "Game/Map0/Wool/Brown1")) << "the old level is back";
  EXPECT_FALSE(has(refused, "Game/Map0/Wool/BrownWatched"));

  // A translation that is not an object of texts keeps the table in use.
  const kw::JsonDocument untranslated = play({{3.0, "I18n/EN.json", "[1, 2]"}});
  ASSERT_EQ(status, 0) << output;
  EXPECT_NE(overlay(untranslated).find("content: I18n/EN.json: (root): "), std::string::npos) << overlay(untranslated);

  const kw::JsonDocument fixed = play({{3.0, "Maps/Map0.json", "{ broken"}, {3.5, "Maps/Map0.json", level}});
  ASSERT_EQ(status, 0) << output;
  EXPECT_EQ(overlay(fixed), "");
  EXPECT_NE(output.find("not valid JSON"), std::string::npos) << "the log keeps what was wrong";
}

TEST_F(ContentWatch, OnlyDevelopmentBuildsWatch) {
  const std::string cmd =
      std::string(KW_GAME_EXE) + " --headless --store-build --watch --frames 1 --data-dir " + (dir / "data").string();
  const auto [code, out] = testutil::runCommand(cmd);
  EXPECT_EQ(code, 2) << out;
  EXPECT_NE(out.find("--watch reads content again in development builds only"), std::string::npos) << out;
}

}  // namespace
