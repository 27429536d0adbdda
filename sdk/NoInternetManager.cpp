/*
 * Hides the no-internet screen on creation; after that its visibility changes only when
 * CheckInternet runs, which copies the reachability reported at that moment.
 */
#include "sdk/NoInternetManager.h"

#include "platform/ComponentRegistry.h"
#include "platform/Engine.h"

namespace Quorvel::ZezoDuvuz {

void NoInternetManager::awake() {
  BaseManager::awake();
  if (canvas) canvas->setActive(false);
}

void NoInternetManager::CheckInternet() {
  if (!canvas) return;
  canvas->setActive(engine().app().internetReachability == kw::Reachability::NotReachable);
}

KW_REGISTER_COMPONENT(NoInternetManager) { type.field("canvas", &NoInternetManager::canvas); }

}  // namespace Quorvel::ZezoDuvuz
