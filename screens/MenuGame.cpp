#include "screens/MenuGame.h"

#include "core/Game.h"
#include "platform/ComponentRegistry.h"
#include "screens/Interstitial.h"

namespace Quorvel {

void MenuGame::start() {
  kw::Ref<MenuGame> self(this);
  if (bBack)
    bBack->onClick.add([self] {
      if (!self) return;
      ThroughInterstitial(self->qvManager(), [self] {
        if (!self) return;
        if (Game* g = self->game()) g->setState(Game::States::Home);
      });
    });
}

KW_REGISTER_COMPONENT(MenuGame) { type.field("bBack", &MenuGame::bBack).field("woolPanel", &MenuGame::woolPanel); }

}  // namespace Quorvel
