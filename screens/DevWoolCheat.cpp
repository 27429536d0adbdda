/*
 * Hides its own object outside development builds; otherwise it wires a button that fills the wool
 * stock and refreshes the wool panel. The tutorial step is read on each press, so one button
 * serves both cases.
 */
#include "screens/DevWoolCheat.h"

#include "core/Game.h"
#include "data/DataManager.h"
#include "platform/ComponentRegistry.h"
#include "platform/Engine.h"
#include "screens/MenuGame.h"

namespace Quorvel {

void DevWoolCheat::start() {
  if (!engine().app().isDevelopment()) {
    gameObject().setActive(false);
    return;
  }
  if (!button) return;
  kw::Ref<DevWoolCheat> self(this);
  button->onClick.add([self] {
    if (!self) return;
    DataManager* data = self->dataManager();
    if (!data) return;
    if (data->GetTutoStep() == 1) {
      // The tutorial waits for exactly this stock before it offers to let go of Grandma.
      for (auto [type, want] : {std::pair{0, 20}, std::pair{1, 15}}) {
        // Emptied first because MenuGame::update compares with ==: a stock of 33 drops to 0, then
        // rises to exactly 20.
        data->RemoveWoolBalls(type, data->GetWoolBalls(type));
        data->AddWoolBalls(type, want);
      }
    } else {
      for (int type = 0; type < self->woolTypes; ++type) data->AddWoolBalls(type, kBalls);
    }
    Game* g = self->game();
    if (g && g->menuGame && g->menuGame->woolPanel) g->menuGame->woolPanel->RefreshUI();
  });
}

KW_REGISTER_COMPONENT(DevWoolCheat) {
  type.field("woolTypes", &DevWoolCheat::woolTypes).field("button", &DevWoolCheat::button);
}

}  // namespace Quorvel
