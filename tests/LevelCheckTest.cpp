// The level checker against a sound fixture and copies of it broken one way each.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "TempFolder.h"
#include "levelcheck/LevelCheck.h"
#include "platform/Log.h"

namespace {

namespace fs = std::filesystem;

// Runs checkLevels over level content and asserts on the problems it returns. A refusal case
// copies the fixture's levels into a temp folder of its own, swaps one piece of JSON text with
// edit() and looks for a problem with the expected file, object path and message part. The tests
// assert that edit() found its text, so a case that no longer matches the content stops there
// instead of checking an unbroken level. The last two tests break a copy of the full content and
// run the command-line tool through the shell.
std::string readText(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream ss;
  // A file that cannot be opened gives an empty string here, in which edit() finds nothing and so
  // returns false.
  ss << in.rdbuf();
  return ss.str();
}

/// A fresh copy of the sound fixture, for one case to break.
fs::path freshCopy(const std::string& name) {
  fs::path dir = testutil::processTempFolder("kw-level-check-") / name;
  // Leftovers under this name must go first: fs::copy without an overwrite option fails on a file
  // that already exists.
  fs::remove_all(dir);
  fs::create_directories(dir);
  // Copying onto an existing folder puts the contents of levels straight into it, so the cases'
  // paths start at Maps/ or Scenes/.
  fs::copy(fs::path(KW_FIXTURE_DIR) / "levels", dir, fs::copy_options::recursive);
  return dir;
}

/// Replaces the one occurrence of `from` in `file`; false when it is not there.
bool edit(const fs::path& file, const std::string& from, const std::string& to) {
  std::string text = readText(file);
  // Only the first match is replaced and a second goes unnoticed, so `from` needs enough context
  // to pick its place, as "EndDoor" does in front of a "dependence".
  const size_t at = text.find(from);
  if (at == std::string::npos) return false;
  text.replace(at, from.size(), to);
  // The unnamed stream closes at the end of this statement, so the new text is on disk before the
  // checker reads it.
  std::ofstream(file, std::ios::binary | std::ios::trunc) << text;
  return true;
}

std::string listing(const Quorvel::LevelCheckResult& r) {
  std::string s;
  for (const auto& p : r.problems) s += p.text() + "\n";
  return s;
}

// The shipped content is checked by the level_check_content test of ctest.
TEST(LevelCheck, SoundFixturePasses) {
  kw::log::setConsole(false);
  const Quorvel::LevelCheckResult r = Quorvel::checkLevels(fs::path(KW_FIXTURE_DIR) / "levels");
  EXPECT_TRUE(r.problems.empty()) << listing(r);
  // Without the count, a check that found no level at all would pass too, having no problems to
  // list.
  EXPECT_EQ(r.levels, 1);
}

// One row of the case table: the first four fields make the break, the last three describe the
// problem it must cause. The file edited and the file blamed can differ: NumberMapsBehindTheFiles
// edits Maps/Map1.json but expects the problem in Scenes/Game.
struct Broken {
  // Also the temp folder's name and the test's name, so it must be unique and hold just letters,
  // digits and underscores.
  const char* name;
  const char* file;  ///< under the fixture
  const char* from;
  // Empty to cut `from` out altogether.
  const char* to;
  const char* file_refused;  ///< resource path the problem names
  // Compared whole, not as a prefix; empty when the problem names no object, as for a missing map
  // file.
  const char* at;            ///< object path the problem names
  const char* says;          ///< part of the message
};

class LevelCheckRefuses : public ::testing::TestWithParam<Broken> {};

TEST_P(LevelCheckRefuses, NamesFileAndObject) {
  kw::log::setConsole(false);
  const Broken& c = GetParam();
  const fs::path dir = freshCopy(c.name);
  // This case needs a second map, so Map0 is copied before edit() renames the object in the copy.
  // With Map0 and Map1 on disk and numberMaps still 1, the counts disagree.
  if (std::string(c.file) == "Maps/Map1.json") fs::copy_file(dir / "Maps/Map0.json", dir / c.file);
  ASSERT_TRUE(edit(dir / c.file, c.from, c.to)) << c.from;

  const Quorvel::LevelCheckResult r = Quorvel::checkLevels(dir);
  bool found = false;
  // One match is enough; further problems caused by the same break are allowed.
  for (const auto& p : r.problems)
    found |= p.file == c.file_refused && p.objectPath == c.at && p.message.find(c.says) != std::string::npos;
  EXPECT_TRUE(found) << "wanted " << c.file_refused << ": " << c.at << ": ..." << c.says << "...\ngot:\n" << listing(r);
}

// The lambda at the end names each test after its row. The wool rows show the two sums: with Pink2
// cut out, 2 balls of type 0 remain while the pyjamas together take 3; with the type 1 ball turned
// into type 0, the cat pyjama alone lacks its 1.
INSTANTIATE_TEST_SUITE_P(
    Cases, LevelCheckRefuses,
    ::testing::Values(
        Broken{"DoorCostumeNotCraftable", "Maps/Map0.json", "\"EndDoor\", \"dependence\": \"cat\"",
               "\"EndDoor\", \"dependence\": \"frog\"", "Maps/Map0", "Map0/EndDoor", "frog pyjama"},
        Broken{"GatedObjectCostumeNotCraftable", "Maps/Map0.json", "\"DestroyableObject\", \"dependence\": \"bear\"",
               "\"DestroyableObject\", \"dependence\": \"mouse\"", "Maps/Map0", "Map0/Crate", "mouse pyjama"},
        Broken{"FingerCostumeNotCraftable", "Maps/Map0.json", "\"costumeDependence\": \"none\"",
               "\"costumeDependence\": \"bird\"", "Maps/Map0", "Map0/Finger", "bird pyjama"},
        // The cat alone would still be covered: only the two together run short.
        Broken{"WoolShortForOnePyjama", "Maps/Map0.json", "\"whoolBallTypeID\": 1 }", "\"whoolBallTypeID\": 0 }",
               "Maps/Map0", "Map0", "cat pyjama needs 1 balls of wool type 1; the level holds 0"},
        Broken{"WoolShortForThePyjamasTogether", "Maps/Map0.json",
               "{ \"name\": \"Pink2\", \"components\": [ { \"type\": \"WoolBall\", \"whoolBallTypeID\": 0 } ] },", "",
               "Maps/Map0", "Map0", "take 3 balls of wool type 0 together; the level holds 2"},
        Broken{"BallThatVanishesDoesNotCount", "Maps/Map0.json", "\"whoolBallTypeID\": 1 }",
               "\"whoolBallTypeID\": 1, \"lifeTime\": 5 }", "Maps/Map0", "Map0", "wool type 1; the level holds 0"},
        Broken{"TwinDoesNotPointBack", "Maps/Map0.json", "\"twinHole\": \"@HoleA\"", "\"twinHole\": \"@HoleB\"",
               "Maps/Map0", "Map0/HoleA", "Map0/HoleB does not point back"},
        Broken{"HoleWithoutTwin", "Maps/Map0.json", "\"twinHole\": \"@HoleB\", ", "", "Maps/Map0", "Map0/HoleA",
               "twinHole is not set"},
        Broken{"NoEndDoor", "Maps/Map0.json", "\"type\": \"EndDoor\"", "\"type\": \"DestroyableObject\"", "Maps/Map0",
               "Map0", "no end door"},
        Broken{"ReferenceToNothing", "Maps/Map0.json", "\"outPos\": \"@HoleB\"", "\"outPos\": \"@HoleB/Out\"",
               "Maps/Map0", "Map0/HoleB", "HoleB/Out"},
        Broken{"NumberMapsBehindTheFiles", "Maps/Map1.json", "\"name\": \"Map0\"", "\"name\": \"Map1\"", "Scenes/Game",
               "ResourcesManager", "numberMaps is 1 but Maps/ holds 2"},
        Broken{"NumberMapsAheadOfTheFiles", "Scenes/Game.json", "\"numberMaps\": 1", "\"numberMaps\": 3", "Maps/Map1",
               "", "missing"},
        Broken{"RandomChoiceOutOfRange", "Scenes/Game.json", "\"ignoreFirstMapRandom\": 0",
               "\"ignoreFirstMapRandom\": 1", "Scenes/Game", "ResourcesManager", "must lie in 0 ... 0"},
        Broken{"RouteCraftsWhatTheLevelCannot", "Maps/Map0.json", "\"craft\", \"costume\": \"cat\"",
               "\"craft\", \"costume\": \"frog\"", "Maps/Map0", "Map0/AutoplayRoute/Knit", "crafts the frog pyjama"},
        Broken{"RouteUsesWhatIsNotGated", "Maps/Map0.json", "\"target\": \"@HoleA\"", "\"target\": \"@StartPos\"",
               "Maps/Map0", "Map0/AutoplayRoute/Dive", "needs a target with a costume-gated part"},
        Broken{"RouteUnknownAction", "Maps/Map0.json", "\"action\": \"door\"", "\"action\": \"jump\"", "Maps/Map0",
               "Map0/AutoplayRoute/Door", "unknown autoplay action \"jump\""},
        Broken{"TwoBallsOneRecord", "Maps/Map0.json", "{ \"name\": \"StartPos\" },",
               "{ \"name\": \"StartPos\" }, { \"name\": \"More\", \"children\": [ { \"name\": \"Pink\", "
               "\"components\": [ { \"type\": \"WoolBall\" } ] } ] },",
               "Maps/Map0", "Map0/Wool/Pink0",
               "shares its taken record (wool type 0, sibling index 0) with Map0/More/Pink"}),
    [](const ::testing::TestParamInfo<Broken>& info) { return std::string(info.param.name); });

// The first level must hold the tutorial's wool: with one ball of type 0 fewer the let-go
// would be offered before the counters read full.
TEST(LevelCheck, TheTutorialLevelHoldsTheTutorialsWool) {
  kw::log::setConsole(false);
  const fs::path dir = testutil::processTempFolder("kw-level-check-") / "tutorial";
  fs::remove_all(dir);
  fs::copy(KW_CONTENT_DIR, dir, fs::copy_options::recursive);
  // The ball changes colour instead of being removed, so type 0 drops from 20 to 19, the number
  // the message must give.
  ASSERT_TRUE(edit(dir / "Maps/Map0.json", "\"name\": \"Orange20\", \"template\": \"Parts/WoolBallOrange\"",
                   "\"name\": \"Orange20\", \"template\": \"Parts/WoolBallBrown\""));
  const Quorvel::LevelCheckResult r = Quorvel::checkLevels(dir);
  bool found = false;
  for (const auto& p : r.problems)
    found |= p.file == "Maps/Map0" && p.message.find(
                                          "the tutorial lets go of Grandma at 20 balls of wool type 0; "
                                          "the level holds 19") != std::string::npos;
  EXPECT_TRUE(found) << listing(r);
}

TEST(LevelCheck, ToolExitsNonZeroOnARefusalAndNamesIt) {
  const fs::path dir = freshCopy("Tool");
  ASSERT_TRUE(edit(dir / "Maps/Map0.json", "\"type\": \"EndDoor\"", "\"type\": \"DestroyableObject\""));
  const fs::path out = dir / "out.txt";
  // Only standard output is redirected, so the refusal must be printed there to be found.
  const std::string cmd = std::string(KW_LEVEL_CHECK_EXE) + " " + dir.string() + " > " + out.string();
  const int status = std::system(cmd.c_str());
  // std::system returns a wait status, not the exit code; WEXITSTATUS means something only after a
  // normal exit.
  ASSERT_TRUE(WIFEXITED(status));
  // Exactly 1, since a shell that cannot find the tool also exits non-zero, with 127.
  EXPECT_EQ(WEXITSTATUS(status), 1);
  EXPECT_NE(readText(out).find("level_check: Maps/Map0: Map0: the level has no end door"), std::string::npos)
      << readText(out);
}

}  // namespace
