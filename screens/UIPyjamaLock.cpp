/*
 * Switches a pyjama's lock on or off on each enable, by looking its id up in the level's craftable
 * list.
 */
#include "screens/UIPyjamaLock.h"

#include "core/Game.h"
#include "core/Map.h"
#include "platform/ComponentRegistry.h"

namespace Quorvel {

void UIPyjamaLock::onEnable() { RefreshUI(); }

void UIPyjamaLock::RefreshUI() {
  if (!pyjama || !lockInformations) return;
  const Game* g = GAME.get();
  const Map* map = g ? g->map() : nullptr;
  // Without a level there is nothing to say about it: no lock.
  bool locked = false;
  if (map) {
    const int id = pyjama->pyjamaID;
    // An id outside the list is locked too: with 3 entries, -1 and 3 both show the lock.
    locked = id < 0 || id >= static_cast<int>(map->craftableCostume.size()) ||
             !map->craftableCostume[static_cast<size_t>(id)];
  }
  lockInformations->setActive(locked);
}

KW_REGISTER_COMPONENT(UIPyjamaLock) {
  type.field("pyjama", &UIPyjamaLock::pyjama).field("lockInformations", &UIPyjamaLock::lockInformations);
}

}  // namespace Quorvel
