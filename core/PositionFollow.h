#pragma once
// Keeps its object at a source's world position plus an offset while the constraint is
// active. Stands in for the renderer's position-constraint component (docs/todo.md).
#include <glm/glm.hpp>

#include "platform/Behaviour.h"
#include "platform/Object.h"
#include "platform/Transform.h"

namespace Quorvel {

class PositionFollow : public kw::Behaviour {
 public:
  kw::Ref<kw::Transform> source;
  glm::vec3 offset{0.0f};       ///< m, world
  bool constraintActive = false;

  /// Moves the object to the source now (also done after every frame while active).
  void apply();

 protected:
  void lateUpdate() override { apply(); }
};

}  // namespace Quorvel
