#include "core/AResourcesManager.h"

#include <cxxabi.h>

#include <cstdlib>

#include "platform/Log.h"
#include "sdk/QVConfig.h"
#include "sdk/QVManager.h"

namespace Quorvel {

void AResourcesManager::UnloadUnusedAssets() {
  _needUnload = true;
  _requestFrame = engine().time().frameCount;
}

void AResourcesManager::update() {
  // A request made earlier in this frame waits for the next one, so that the level
  // destroyed alongside it (at the end of this frame) is gone before the release.
  if (!_needUnload || engine().time().frameCount <= _requestFrame) return;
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

std::string AResourcesManager::ShortTypeName(const char* mangled) {
  int status = 0;
  char* plain = abi::__cxa_demangle(mangled, nullptr, nullptr, &status);
  std::string name = (status == 0 && plain) ? plain : mangled;
  std::free(plain);
  size_t colon = name.rfind("::");
  return colon == std::string::npos ? name : name.substr(colon + 2);
}

}  // namespace Quorvel
