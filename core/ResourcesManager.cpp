/*
 * Picks the level template for the saved level number and keeps it in _mapLast, so repeated builds
 * of one level get the same template until Game clears it. Levels beyond the authored ones use a
 * random draw, which is stored through DataManager so that it outlives the session. GetCount is
 * separate from this path and only counts files on disk.
 */
#include "core/ResourcesManager.h"

#include <set>
#include <system_error>

#include "data/DataManager.h"
#include "platform/ComponentRegistry.h"

namespace Quorvel {

void ResourcesManager::awake() {
  AResourcesManager::awake();
  setResourcesManager(this);
}

std::shared_ptr<kw::Template> ResourcesManager::GetMap() {
  // A failed load leaves this null, so the next call chooses and loads again.
  if (_mapLast) return _mapLast;
  DataManager* data = dataManager();
  const int level = data ? data->GetLevel() : DataManager::DEFAULT_LEVEL;
  // Levels count from 1, templates from 0: with numberMaps 10, level 10 plays Map9 and level 11 is
  // the first to be drawn.
  int num = level - 1;
  if (num >= numberMaps) {
    // Drawn once per level and kept until it is won: a relaunch inside the level must build
    // the template whose wool the level's taken records name.
    const int drawn =
        data && data->GetInt(DataManager::MAPDRAWN_LEVEL, 0) == level ? data->GetInt(DataManager::MAPDRAWN, -1) : -1;
    // Rejects the -1 that means no draw for this level, and a stored draw outside the present
    // range: with 10 maps, a stored 12 is drawn anew.
    if (drawn >= ignoreFirstMapRandom && drawn < numberMaps) {
      num = drawn;
    } else {
      num = engine().random().range(ignoreFirstMapRandom, numberMaps);
      if (data) {
        // The level is stored beside the draw, so a draw made for level 11 is ignored at level 12.
        data->SetInt(DataManager::MAPDRAWN_LEVEL, level);
        data->SetInt(DataManager::MAPDRAWN, num);
      }
    }
  }
  _mapLast = _GetMap(num);
  return _mapLast;
}

std::shared_ptr<kw::Template> ResourcesManager::_GetMap(int num) {
  if (numberMaps <= 0) return nullptr;  // a configuration fault; no division by zero
  const int index = num % numberMaps;
  return Load<kw::Template>(PATH_MAP + "Map" + std::to_string(index));
}

int ResourcesManager::GetCount(const std::filesystem::path& contentRoot, const std::string& path,
                               const std::string& exp) {
  namespace fs = std::filesystem;
  const size_t star = exp.find('*');
  if (star == std::string::npos) return 0;
  const std::string head = exp.substr(0, star), tail = exp.substr(star + 1);
  // A set, so the same file name in two subfolders counts once.
  std::set<std::string> names;
  std::error_code ec;
  for (fs::recursive_directory_iterator it(contentRoot / path, ec), end; !ec && it != end; it.increment(ec)) {
    if (!it->is_regular_file(ec)) continue;
    std::string name = it->path().filename().string();
    // The length test keeps head and tail from matching the same characters of a short name.
    if (name.size() >= head.size() + tail.size() && name.compare(0, head.size(), head) == 0 &&
        name.compare(name.size() - tail.size(), tail.size(), tail) == 0)
      names.insert(name);
  }
  // Stops at the first gap: Map0, Map1 and Map3 give 2.
  int n = 0;
  while (names.count(head + std::to_string(n) + tail)) ++n;
  return n;
}

KW_REGISTER_COMPONENT(ResourcesManager) {
  type.field("forceMap", &ResourcesManager::forceMap)
      .field("ignoreFirstMapRandom", &ResourcesManager::ignoreFirstMapRandom, 0, ResourcesManager::kMaxMaps - 1)
      .field("numberMaps", &ResourcesManager::numberMaps, 1, ResourcesManager::kMaxMaps)
      .field("woolballs", &ResourcesManager::woolballs)
      .field("fxTransformation", &ResourcesManager::fxTransformation)
      .field("pyjamaIcons", &ResourcesManager::pyjamaIcons);
}

}  // namespace Quorvel
