#pragma once
// The in-game screen. This build has its back button only: the level is abandoned and the
// home screen rebuilds the same template. The joystick, Grandma's buttons, the pyjama
// inventory, the wool panel and the tutorial hints come with the player work (docs/todo.md).
#include "core/QVBehaviour.h"
#include "platform/ui/Button.h"
#include "screens/WoolPanel.h"

namespace Quorvel {

class MenuGame : public QVBehaviour {
 public:
  kw::Ref<kw::Button> bBack;
  kw::Ref<WoolPanel> woolPanel;

 protected:
  void start() override;
};

}  // namespace Quorvel
