#pragma once
// The sound service's clip catalogue: every clip of "Sounds/Effects" and "Sounds/Musics",
// by clip name, loaded once on creation.
#include <map>
#include <memory>
#include <string>

#include "core/AResourcesManager.h"
#include "platform/audio/AudioClip.h"

namespace Quorvel::ZezoDuvuz {

class SoundResourcesManager : public AResourcesManager {
 public:
  static inline const std::string EFFECTS = "Sounds/Effects";
  static inline const std::string MUSICS = "Sounds/Musics";

  std::map<std::string, std::shared_ptr<kw::AudioClip>> effects;
  std::map<std::string, std::shared_ptr<kw::AudioClip>> musics;

 protected:
  void awake() override;
};

}  // namespace Quorvel::ZezoDuvuz
