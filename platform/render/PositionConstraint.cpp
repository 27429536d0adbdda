/*
 * Moves constrained objects to their sources once a frame. Enabling a constraint puts a Ref to it
 * in the engine's ConstraintSolver, whose render step drops dead entries and applies the others;
 * disabling takes it out again.
 */
#include "platform/render/PositionConstraint.h"

#include <algorithm>
#include <memory>
#include <vector>

#include "platform/ComponentRegistry.h"
#include "platform/Engine.h"
#include "platform/SystemRegistry.h"

namespace kw {
namespace {

// Applies the enabled constraints once a frame in the render phase, before the renderer
// (which is added after the registered systems).
class ConstraintSolver final : public EngineSystem {
 public:
  std::vector<Ref<PositionConstraint>> live;
  void render(Engine&) override {
    std::erase_if(live, [](const Ref<PositionConstraint>& c) { return !c; });
    // Goes by index and rereads the size, so the list may grow during apply without leaving a
    // dangling iterator.
    for (size_t i = 0; i < live.size(); ++i)
      if (PositionConstraint* c = live[i].get()) c->apply();
  }
};

// Adds the solver when the engine has none yet.
ConstraintSolver& solver(Engine& engine) {
  if (auto* s = engine.system<ConstraintSolver>()) return *s;
  return *engine.addSystem(std::make_unique<ConstraintSolver>());
}

}  // namespace

void PositionConstraint::apply() {
  if (!constraintActive || !isActiveAndEnabled()) return;
  Transform* src = source.get();
  // An object following itself would add the offset again every frame and drift away.
  if (!src || src == &transform()) return;
  transform().setPosition(src->position() + offset);
}

void PositionConstraint::onEnable() { solver(engine()).live.emplace_back(this); }

void PositionConstraint::onDisable() {
  auto& live = solver(engine()).live;
  std::erase_if(live, [this](const Ref<PositionConstraint>& c) { return c.get() == this || !c; });
}

KW_REGISTER_SYSTEM(ConstraintSolver, -500) { engine.addSystem(std::make_unique<ConstraintSolver>()); }

KW_REGISTER_COMPONENT(PositionConstraint) {
  type.field("source", &PositionConstraint::source)
      .field("offset", &PositionConstraint::offset)
      .field("constraintActive", &PositionConstraint::constraintActive);
}

}  // namespace kw
