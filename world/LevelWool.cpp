/*
 * Checks whether a level can still supply the wool that its locked costumes cost. FitTakenWool
 * gathers the costumes the map's objects depend on, prices them through the crafting screen's
 * rows, and compares each wool type with the stock held plus the balls not yet taken. A single
 * shortfall clears the taken records of the map's balls.
 */
#include "world/LevelWool.h"

#include <map>
#include <set>
#include <string>

#include "core/Game.h"
#include "core/Map.h"
#include "data/DataManager.h"
#include "platform/Log.h"
#include "screens/MenuGame.h"
#include "screens/UIPyjama.h"
#include "screens/UIWoolNecessaries.h"
#include "world/FingerTutoGameobject.h"
#include "world/PyjamaDependent.h"
#include "world/WoolBall.h"

namespace Quorvel {
namespace {

kw::Ref<kw::GameObject> lastFitted;

/// Wool type -> balls, for each pyjama the crafting screen offers.
std::map<int, std::map<int, int>> recipes(Game& game) {
  std::map<int, std::map<int, int>> out;
  MenuGame* menu = game.menuGame.get();
  // Without the menu or its inventory the result is empty: no need arises and no record is
  // cleared.
  if (!menu || !menu->menuPyjamaInventory) return out;
  for (UIPyjama* entry : menu->menuPyjamaInventory->getComponentsInChildren<UIPyjama>(true)) {
    kw::Transform* rows = entry->transform().child(0);
    if (!rows) continue;
    // Rows switched off are skipped, and rows of the same wool type add up.
    for (UIWoolNecessaries* row : rows->gameObject().getComponentsInChildren<UIWoolNecessaries>(true))
      if (row->gameObject().activeSelf()) out[entry->pyjamaID][row->woolID] += row->woolNecessariesNb;
  }
  return out;
}

}  // namespace

void FitTakenWool(Map& map) {
  if (lastFitted.get() == &map.gameObject()) return;
  lastFitted = kw::Ref<kw::GameObject>(&map.gameObject());
  DataManager* data = QVBehaviour::DATAMANAGER.get();
  Game* game = QVBehaviour::GAME.get();
  if (!data || !game) return;

  std::set<int> needed;
  for (PyjamaDependent* gated : map.gameObject().getComponentsInChildren<PyjamaDependent>(true))
    needed.insert(static_cast<int>(gated->dependence));
  for (FingerTutoGameobject* f : map.gameObject().getComponentsInChildren<FingerTutoGameobject>(true))
    if (f->costumeDependence != Game::Costumes::none) needed.insert(static_cast<int>(f->costumeDependence));
  const auto recipe = recipes(*game);
  std::map<int, int> need;
  for (int pyjama : needed) {
    if (data->CheckUnlockPyjama(pyjama)) continue;
    if (auto it = recipe.find(pyjama); it != recipe.end())
      for (auto [type, count] : it->second) need[type] += count;
  }

  const std::vector<WoolBall*> balls = map.gameObject().getComponentsInChildren<WoolBall>(true);
  std::map<int, int> left;
  // Balls with a positive lifeTime do not count as supply.
  for (WoolBall* b : balls)
    if (b->lifeTime <= 0.0f && !data->CheckWoolTaken(b->woolObjectID(), b->whoolBallTypeID)) ++left[b->whoolBallTypeID];
  for (auto [type, count] : need) {
    // Needing 5 with 1 held and 3 left gives 4, a shortage; with 2 held the type passes. A type
    // without balls left counts as 0.
    if (data->GetWoolBalls(type) + left[type] >= count) continue;
    kw::log::warning("Game: the wool recorded as taken in level " + std::to_string(data->GetLevel()) +
                     " does not fit the level being built (" + std::to_string(count) + " of wool type " +
                     std::to_string(type) + " still needed, " + std::to_string(data->GetWoolBalls(type)) + " held, " +
                     std::to_string(left[type]) + " left to take); its balls are back");
    // Clears the balls of every type, not just the short one, so the first shortage settles it and
    // the loop can end.
    for (WoolBall* b : balls) data->ClearWoolTaken(b->woolObjectID(), b->whoolBallTypeID);
    return;
  }
}

}  // namespace Quorvel
