#pragma once
// A water-lily. In its costume the character makes it dip a little and spring back; without
// it the pad loses its collider and sinks, so the character falls into the water below.
#include <glm/glm.hpp>

#include "platform/physics/Collider.h"
#include "world/PyjamaDependent.h"

namespace Quorvel {

class Nenuphar : public PyjamaDependent {
 public:
  kw::Ref<kw::GameObject> model;  ///< the pad the character stands on, with a mesh collider
  bool activated = false;         ///< dipping or sinking (apart from the base's "has acted")

  void TriggerPlayer() override;
  void UntriggerPlayer() override;

  glm::vec3 posBase() const { return _posBase; }

 protected:
  void awake() override;

 private:
  glm::vec3 _posBase{0.0f};  ///< world position of the pad at creation, m
  kw::Ref<kw::MeshCollider> _mCollider;
};

}  // namespace Quorvel
