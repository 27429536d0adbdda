#pragma once
// Chooses the level template played for the saved level number and holds the game's
// shared asset tables (costume change effects, pyjama icons).
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "core/AResourcesManager.h"
#include "platform/Content.h"
#include "platform/render/Image.h"

namespace Quorvel {

class ResourcesManager : public AResourcesManager {
 public:
  static inline const std::string PATH_MAP = "Maps/";
  static constexpr int kMaxMaps = 100000;  ///< level templates content may declare

  std::shared_ptr<kw::Template> forceMap;                       ///< not read at run time
  int ignoreFirstMapRandom = 0;                                 ///< lowest template the random choice may pick
  int numberMaps = 1;                                           ///< level templates, numbered from 0
  std::vector<std::shared_ptr<kw::Template>> woolballs;         ///< not read at run time
  std::vector<std::shared_ptr<kw::Template>> fxTransformation;  ///< by costume value
  std::vector<std::shared_ptr<kw::Sprite>> pyjamaIcons;         ///< by costume value; its length is the pyjama count

  /// The template chosen for the current level number; null when none is chosen.
  const std::shared_ptr<kw::Template>& mapLast() const { return _mapLast; }
  void setMapLast(std::shared_ptr<kw::Template> m) { _mapLast = std::move(m); }

  /// Levels 1..numberMaps play templates 0..numberMaps-1 in order; later levels a random
  /// one from ignoreFirstMapRandom on. The choice stays until the level is won.
  std::shared_ptr<kw::Template> GetMap();

  /// Length of the unbroken series of files named like `exp` ("Map*.json", "*" = 0, 1, ...)
  /// under contentRoot/path and its subfolders; 0 for a missing folder. Authoring time only:
  /// the scene stores the result in numberMaps.
  static int GetCount(const std::filesystem::path& contentRoot, const std::string& path, const std::string& exp);

 protected:
  void awake() override;

 private:
  std::shared_ptr<kw::Template> _GetMap(int num);
  std::shared_ptr<kw::Template> _mapLast;
};

}  // namespace Quorvel
