#pragma once
// Keeps its object at a source's world position plus an offset. It is applied after every
// behaviour's lateUpdate (and tween) of the frame, just before drawing, so game code that
// moves the source in lateUpdate is followed in the same frame. With `constraintActive`
// off (or the component disabled) the object stays wherever it is and can be moved freely.
#include <glm/glm.hpp>

#include "platform/Component.h"
#include "platform/Object.h"
#include "platform/Transform.h"

namespace kw {

class PositionConstraint final : public Component {
 public:
  Ref<Transform> source;
  glm::vec3 offset{0.0f};  ///< m, world space, added to the source's position
  bool constraintActive = true;

  /// Moves the object now (no-op when inactive or without a source).
  void apply();

 protected:
  void onEnable() override;
  void onDisable() override;
};

}  // namespace kw
