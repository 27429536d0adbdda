#include "screens/MenuWin.h"

#include "core/Game.h"
#include "platform/ComponentRegistry.h"
#include "platform/ui/Navigation.h"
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
  // Its one button is the main one and the way back home alike.
  if (kw::Navigation* nav = kw::Navigation::of(engine()); nav && bNext) {
    nav->addMainButton(gameObject(), *bNext);
    nav->addBackButton(gameObject(), *bNext);
  }
}

KW_REGISTER_COMPONENT(MenuWin) { type.field("bNext", &MenuWin::bNext); }

}  // namespace Quorvel
