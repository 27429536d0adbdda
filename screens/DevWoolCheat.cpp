/*
 * Gives wool at the press of a button in development builds and then refreshes the wool panel, so
 * the new counts show at once.
 */
#include "screens/DevWoolCheat.h"

#include "core/Game.h"
#include "data/DataManager.h"
#include "platform/ComponentRegistry.h"
#include "platform/Engine.h"
#include "screens/MenuGame.h"

namespace Quorvel {

void DevWoolCheat::start() {
  // Returning here also leaves the click listener unregistered, so outside development builds the
  // button grants nothing.
  if (!engine().app().isDevelopment()) {
    gameObject().setActive(false);
    return;
  }
  if (!button) return;
  button->onClick.add(*this, [this] {
    DataManager* data = dataManager();
    if (!data) return;
    if (data->GetTutoStep() == 1) {
      // The stock the tutorial waits for before it offers to let go of Grandma.
      for (auto [type, want] : {std::pair{0, 20}, std::pair{1, 15}}) {
        // Emptying the stock first makes the result exact: 50 balls of type 0 drop to 0, then
        // become 20.
        data->RemoveWoolBalls(type, data->GetWoolBalls(type));
        data->AddWoolBalls(type, want);
      }
    } else {
      for (int type = 0; type < woolTypes; ++type) data->AddWoolBalls(type, kBalls);
    }
    Game* g = game();
    if (g && g->menuGame && g->menuGame->woolPanel) g->menuGame->woolPanel->RefreshUI();
  });
}

KW_REGISTER_COMPONENT(DevWoolCheat) {
  type.field("woolTypes", &DevWoolCheat::woolTypes).field("button", &DevWoolCheat::button);
}

}  // namespace Quorvel
