/*
 * Sends the player home from the lose screen: the retry click passes through the interstitial,
 * whose continuation tests the screen again before it sets the Home state.
 */
#include "screens/MenuLose.h"

#include "core/Game.h"
#include "platform/ComponentRegistry.h"
#include "screens/Interstitial.h"

namespace Quorvel {

void MenuLose::start() {
  kw::Ref<MenuLose> self(this);
  if (bRetry)
    bRetry->onClick.add([self] {
      if (!self) return;
      ThroughInterstitial(self->qvManager(), [self] {
        if (!self) return;
        if (Game* g = self->game()) g->setState(Game::States::Home);
      });
    });
}

KW_REGISTER_COMPONENT(MenuLose) { type.field("bRetry", &MenuLose::bRetry); }

}  // namespace Quorvel
