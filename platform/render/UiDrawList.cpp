#include "platform/render/UiDrawList.h"

#include <memory>

#include "platform/Engine.h"
#include "platform/SystemRegistry.h"

namespace kw {
namespace {

// Holds the list and empties it first thing in each frame's input phase.
class UiDrawListStore final : public EngineSystem {
 public:
  DrawList2D list;
  void pollInput(Engine&) override { list.clear(); }
};

}  // namespace

DrawList2D& uiDrawList(Engine& engine) {
  if (auto* s = engine.system<UiDrawListStore>()) return s->list;
  // Engines always get the store from the installer below; this covers a test that
  // builds systems by hand in an unusual order.
  return engine.addSystem(std::make_unique<UiDrawListStore>())->list;
}

// First of all systems, so that it clears before anyone fills.
KW_REGISTER_SYSTEM(UiDrawListStore, -1000) { engine.addSystem(std::make_unique<UiDrawListStore>()); }

}  // namespace kw
