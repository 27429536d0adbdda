#pragma once
// Gives every button of the scene the button-press effect. The scene's buttons, hidden ones
// included, are found once on the first frame; code that creates buttons later passes them
// to Attach.
#include <string>

#include "audio/SoundClips.h"
#include "platform/ui/Button.h"
#include "sdk/BaseManager.h"

namespace Quorvel::ZezoDuvuz {

class ButtonSounds : public BaseManager {
 public:
  std::string song = SoundClips::ButtonPress;  ///< clip of "Sounds/Effects"

  /// Plays the effect on each click of `button` from now on.
  void Attach(kw::Button& button);

 protected:
  void start() override;
};

}  // namespace Quorvel::ZezoDuvuz
