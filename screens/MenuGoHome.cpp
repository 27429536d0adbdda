#include "screens/MenuGoHome.h"

#include "core/Game.h"
#include "platform/Engine.h"
#include "platform/ui/Navigation.h"
#include "screens/Interstitial.h"

namespace Quorvel {

void MenuGoHome::WireHome(const kw::Ref<kw::Button>& button) {
  if (!button) return;
  button->onClick.add(*this, [this] {
    // The ad flow may run the step later: by then the screen may be gone.
    kw::Ref<MenuGoHome> self(this);
    ThroughInterstitial(qvManager(), [self] {
      if (!self) return;
      if (Game* g = self->game()) g->setState(Game::States::Home);
    });
  });
  if (kw::Navigation* nav = kw::Navigation::of(engine())) {
    nav->addMainButton(gameObject(), *button);
    nav->addBackButton(gameObject(), *button);
  }
}

}  // namespace Quorvel
