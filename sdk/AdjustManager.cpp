#include "sdk/AdjustManager.h"

#include "platform/ComponentRegistry.h"
#include "platform/Log.h"
#include "sdk/QVManager.h"

namespace Quorvel::ZezoDuvuz {

void AdjustManager::Init() {
  QVManager* qv = qvManager();
  if (qv && qv->qvConfig && !text(qv->qvConfig->MmpAdjustAppToken).empty()) {
    _started = true;
    return;
  }
  kw::log::warning("[ADJUST] you active adjust but you forget the AppToken");
}

KW_REGISTER_COMPONENT(AdjustManager) {}

}  // namespace Quorvel::ZezoDuvuz
