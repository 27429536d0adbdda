#pragma once
// The nearest collider a ray met.
#include <glm/glm.hpp>

#include "platform/GameObject.h"
#include "platform/Object.h"
#include "platform/physics/Collider.h"
#include "platform/physics/Rigidbody.h"

namespace kw {

struct RaycastHit {
  Ref<Collider> collider;
  Ref<Rigidbody> rigidbody;  ///< null for a static collider
  glm::vec3 point{0.0f};     ///< world
  glm::vec3 normal{0.0f};    ///< world, surface normal at the point
  float distance = 0.0f;     ///< m from the ray's origin

  GameObject* gameObject() const { return collider ? &collider->gameObject() : nullptr; }
  Transform* transform() const { return collider ? &collider->transform() : nullptr; }
};

/// Whether a query reports trigger colliders.
enum class QueryTriggerInteraction {
  UseGlobal,  ///< PhysicsWorld::queriesHitTriggers
  Ignore,
  Collide,
};

constexpr uint32_t kAllLayers = 0xffffffffu;

}  // namespace kw
