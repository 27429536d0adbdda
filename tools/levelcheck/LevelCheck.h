#pragma once
// Refuses what would make a shipped level unwinnable or broken, before a player meets it:
// each level template is built through the content loader beside the game's scene, then its
// costumes, wool, hole pairs, end door and references are checked against what the crafting
// screen offers and what ResourcesManager will ask for.
#include <filesystem>
#include <vector>

#include "platform/ComponentRegistry.h"

namespace Quorvel {

struct LevelCheckResult {
  int levels = 0;  ///< templates checked
  /// As the content loader words its own: resource path ("Maps/Map3"), object path
  /// ("Map3/Holes/HoleA"), message.
  std::vector<kw::ContentError> problems;
};

/// Checks Scenes/Game and every template Maps/Map0 ... in `contentDir`.
LevelCheckResult checkLevels(const std::filesystem::path& contentDir);

}  // namespace Quorvel
