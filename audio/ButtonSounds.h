#pragma once
// Gives every button of the scene the button-press effect: hidden buttons and buttons made
// later included, as it listens to the UI's clicks rather than to each button.
#include <string>

#include "audio/SoundClips.h"
#include "platform/Event.h"
#include "sdk/BaseManager.h"

namespace Quorvel::ZezoDuvuz {

class ButtonSounds : public BaseManager {
 public:
  std::string song = SoundClips::ButtonPress;  ///< clip of "Sounds/Effects"

 protected:
  void onEnable() override;
  void onDisable() override;

 private:
  kw::ListenerId listener_ = 0;
};

}  // namespace Quorvel::ZezoDuvuz
