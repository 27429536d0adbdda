#pragma once
// Refuses what would make a shipped level unwinnable or broken, before a player meets it:
// each level template is built through the content loader beside the game's scene, then its
// costumes, wool, hole pairs, end door and references are checked against what the crafting
// screen offers and what ResourcesManager will ask for.
#include <filesystem>
#include <string>
#include <vector>

namespace Quorvel {

struct LevelProblem {
  std::string file;        ///< resource path of the template or scene, "Maps/Map3"
  std::string objectPath;  ///< scene path of the object at fault, "Map3/Holes/HoleA"
  std::string message;
  std::string text() const { return file + ": " + objectPath + ": " + message; }
};

struct LevelCheckResult {
  int levels = 0;  ///< templates checked
  std::vector<LevelProblem> problems;
};

/// Checks Scenes/Game and every template Maps/Map0 ... in `contentDir`.
LevelCheckResult checkLevels(const std::filesystem::path& contentDir);

}  // namespace Quorvel
