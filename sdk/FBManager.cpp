#include "sdk/FBManager.h"

#include "platform/ComponentRegistry.h"
#include "sdk/QVManager.h"

namespace Quorvel::ZezoDuvuz {

void FBManager::awake() {
  BaseManager::awake();
  QVManager* qv = qvManager();
  if (!qv || !qv->qvConfig) return;
  if (!text(qv->qvConfig->FbAppId).empty()) {
    _isEnable = true;
    return;
  }
  qv->qvConfig->LogWarning("[Facebook] not init");
}

KW_REGISTER_COMPONENT(FBManager) {}

}  // namespace Quorvel::ZezoDuvuz
