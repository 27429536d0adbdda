/*
 * Sends the player home from the win screen: the next click passes through the interstitial, and
 * the Home state is set in its continuation.
 */
#include "screens/MenuWin.h"

#include "core/Game.h"
#include "platform/ComponentRegistry.h"
#include "screens/Interstitial.h"

namespace Quorvel {

void MenuWin::start() {
  kw::Ref<MenuWin> self(this);
  if (bNext)
    bNext->onClick.add([self] {
      if (!self) return;
      ThroughInterstitial(self->qvManager(), [self] {
        if (!self) return;
        if (Game* g = self->game()) g->setState(Game::States::Home);
      });
    });
}

KW_REGISTER_COMPONENT(MenuWin) { type.field("bNext", &MenuWin::bNext); }

}  // namespace Quorvel
