#pragma once
// A screen whose one button goes home through the interstitial: the win screen's next (home
// builds the next level) and the lose screen's retry (home builds the same template again).
#include "core/QVBehaviour.h"
#include "platform/ui/Button.h"

namespace Quorvel {

class MenuGoHome : public QVBehaviour {
 protected:
  /// Wires `button` to go home, and makes it the screen's main and back button alike.
  void WireHome(const kw::Ref<kw::Button>& button);
};

}  // namespace Quorvel
