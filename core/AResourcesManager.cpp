#include "core/AResourcesManager.h"

#include "platform/Log.h"
#include "platform/TypeName.h"
#include "sdk/QVConfig.h"
#include "sdk/QVManager.h"

namespace Quorvel {

void AResourcesManager::UnloadUnusedAssets() {
  if (_needUnload) return;
  _needUnload = true;
  // At the start of the next frame, so that a level destroyed alongside the request (at
  // the end of this frame) is gone before the release.
  kw::Ref<AResourcesManager> self(this);
  engine().post([self] {
    if (self) self->ReleaseIfNeeded();
  });
}

void AResourcesManager::ReleaseIfNeeded() {
  if (!_needUnload) return;
  _needUnload = false;
  engine().resources().releaseUnused();
}

void AResourcesManager::DebugLog(std::string_view message) {
  using ZezoDuvuz::QVManager;
  QVManager* qv = QVManager::instance.get();
  if (!qv || !qv->qvConfig) return;
  if (!ZezoDuvuz::hasFlag(qv->qvConfig->activeLogs, ZezoDuvuz::QVLogCategories::GUResourceLoad)) return;
  kw::log::info("[ZezoDuvuz - Ressource Loader] " + std::string(message));
}

std::string AResourcesManager::ShortTypeName(const char* mangled) { return kw::shortTypeName(mangled); }

}  // namespace Quorvel
