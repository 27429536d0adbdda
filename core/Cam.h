#pragma once
// The camera rig: follows the character through its position constraint and records the
// camera's base offset that pushing Grandma zooms out from and back to.
#include <glm/glm.hpp>

#include "core/QVBehaviour.h"
#include "platform/Transform.h"
#include "platform/render/Camera.h"
#include "platform/render/PositionConstraint.h"

namespace Quorvel {

class Cam : public QVBehaviour {
 public:
  /// The rendering camera, a child of the rig; pushing Grandma moves it along its forward.
  kw::Ref<kw::Camera> qvCamera;
  /// Keeps the rig at the character plus its offset; off until the level start has placed both.
  kw::Ref<kw::PositionConstraint> PositionConstraint;

  glm::vec3 basePos() const { return _basePos; }
  /// The level's first frame: no flight or zoom of the last attempt goes on, the camera sits
  /// at its base offset and the rig follows again.
  void ResetForLevelStart();
  void setBasePos(const glm::vec3& p) { _basePos = p; }

 protected:
  void awake() override;

 private:
  glm::vec3 _basePos{0.0f};  ///< camera's local position at creation, m
};

}  // namespace Quorvel
