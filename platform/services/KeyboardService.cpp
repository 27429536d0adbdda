/*
 * Registers the service with the engine and hands each keyboard request to the opener currently
 * set, so a caller gets null both without a service and without an opener.
 */
#include "platform/services/KeyboardService.h"

#include "platform/Engine.h"
#include "platform/SystemRegistry.h"

namespace kw {

KW_REGISTER_SYSTEM(KeyboardService, 49) { engine.addSystem(std::make_unique<KeyboardService>()); }

KeyboardService* KeyboardService::of(const Engine& engine) { return engine.system<KeyboardService>(); }

std::shared_ptr<ScreenKeyboard> KeyboardService::open(const KeyboardRequest& request) const {
  return opener_ ? opener_(request) : nullptr;
}

std::shared_ptr<ScreenKeyboard> openKeyboard(const Engine& engine, const KeyboardRequest& request) {
  const KeyboardService* service = KeyboardService::of(engine);
  return service ? service->open(request) : nullptr;
}

}  // namespace kw
