// The in-game screen's keys on a desktop: Enter pushes Grandma (or stops pushing her) when
// that button is up, Escape closes the pyjama inventory, otherwise goes back home.
#include "platform/ui/Navigation.h"
#include "screens/MenuGame.h"

namespace Quorvel {

void MenuGame::RegisterDesktopKeys() {
  kw::Navigation* nav = kw::Navigation::of(engine());
  if (!nav) return;
  kw::Ref<MenuGame> self(this);
  // The push button is there all along, shrunk to nothing until the player reaches Grandma.
  if (bPushGrandma)
    nav->addMainButton(gameObject(), *bPushGrandma,
                       [self] { return self && self->_iButtonPush && self->_iButtonPush->localScale().x > 0.5f; });
  if (bCancelPushGrandma) nav->addMainButton(gameObject(), *bCancelPushGrandma);
  if (bBack) nav->addBackButton(gameObject(), *bBack);
  if (menuPyjamaInventory && bClosePyamasInventory) nav->addPanel(*menuPyjamaInventory, bClosePyamasInventory.get());
}

}  // namespace Quorvel
