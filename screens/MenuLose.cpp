#include "screens/MenuLose.h"

#include "core/Game.h"
#include "platform/ComponentRegistry.h"
#include "platform/ui/Navigation.h"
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
  // Its one button is the main one and the way back home alike.
  if (kw::Navigation* nav = kw::Navigation::of(engine()); nav && bRetry) {
    nav->addMainButton(gameObject(), *bRetry);
    nav->addBackButton(gameObject(), *bRetry);
  }
}

KW_REGISTER_COMPONENT(MenuLose) { type.field("bRetry", &MenuLose::bRetry); }

}  // namespace Quorvel
