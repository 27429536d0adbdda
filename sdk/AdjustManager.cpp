#include "sdk/AdjustManager.h"

#include "platform/ComponentRegistry.h"
#include "platform/Engine.h"
#include "platform/Log.h"
#include "platform/services/OutsideServices.h"
#include "sdk/QVManager.h"

namespace Quorvel::ZezoDuvuz {

void AdjustManager::Init() {
  QVManager* qv = qvManager();
  if (qv && qv->qvConfig && !text(qv->qvConfig->MmpAdjustAppToken).empty()) {
    _started = true;
    // What the outside SDK would be started with; the token itself stays out of the record.
    if (auto* services = engine().system<kw::OutsideServices>()) {
      services->record("attribution.first", "configure", "environment=production, log=suppressed");
      services->record("attribution.first", "start");
    }
    return;
  }
  kw::log::warning("[ADJUST] you active adjust but you forget the AppToken");
}

KW_REGISTER_COMPONENT(AdjustManager) {}

}  // namespace Quorvel::ZezoDuvuz
