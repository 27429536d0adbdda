#include "sdk/MmpManager.h"

#include "platform/ComponentRegistry.h"
#include "platform/GameObject.h"
#include "sdk/QVManager.h"

namespace Quorvel::ZezoDuvuz {

void MmpManager::awake() {
  BaseManager::awake();
  QVManager* qv = qvManager();
  if (!qv || !qv->qvConfig) return;
  if (qv->qvConfig->MmpAdjust && adjustManager) _mmps.emplace_back(adjustManager.get());
  if (qv->qvConfig->MmpTenjin && tenjinManager) _mmps.emplace_back(tenjinManager.get());
}

void MmpManager::Init() {
  for (auto& service : _mmps) {
    if (!service) continue;
    // A service object may sit inactive in the scene until it is started.
    service->gameObject().setActive(true);
    if (service) service->Init();
  }
  OnMmpsInit.invoke();
}

void MmpManager::SendEvent(const std::string& eventName) {
  for (auto& service : _mmps)
    if (service) service->SendEvent(eventName);
}

void MmpManager::SetConsent(bool consent) {
  for (auto& service : _mmps)
    if (service) service->SetConsent(consent);
}

// After the orchestrator, before the ads controller that starts the services.
KW_REGISTER_COMPONENT(MmpManager) {
  type.order(-90).field("adjustManager", &MmpManager::adjustManager).field("tenjinManager", &MmpManager::tenjinManager);
}

}  // namespace Quorvel::ZezoDuvuz
