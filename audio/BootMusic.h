#pragma once
// Starts the game's music on the first frame through the sound service, so the music
// switch and the player's setting decide as for any other call.
#include <string>

#include "audio/SoundClips.h"
#include "sdk/BaseManager.h"

namespace Quorvel::ZezoDuvuz {

class BootMusic : public BaseManager {
 public:
  std::string song = SoundClips::Music;  ///< clip of "Sounds/Musics"
  float volume = 0.5f;                   ///< 0..1

 protected:
  void start() override;
};

}  // namespace Quorvel::ZezoDuvuz
