/*
 * Fills the two shared slots root by root, leaving a slot that is already set alone, and stops as
 * soon as both are found.
 */
#include "sdk/BaseManager.h"

#include "ads/Ads.h"
#include "platform/GameObject.h"
#include "platform/Scene.h"
#include "sdk/QVManager.h"

namespace Quorvel::ZezoDuvuz {

void BaseManager::awake() {
  if (IsInit()) return;
  for (kw::GameObject* root : gameObject().scene().roots()) {
    if (!QVMANAGER) QVMANAGER = root->getComponentInChildren<QVManager>(true);
    if (!CROSSPROMO) CROSSPROMO = root->getComponentInChildren<Ads>(true);
    if (IsInit()) return;
  }
}

}  // namespace Quorvel::ZezoDuvuz
