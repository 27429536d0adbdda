#pragma once
// What a behaviour receives when its body first touches another collider.
#include <glm/glm.hpp>
#include <vector>

#include "platform/GameObject.h"
#include "platform/Object.h"
#include "platform/physics/Collider.h"
#include "platform/physics/Rigidbody.h"

namespace kw {

struct ContactPoint {
  glm::vec3 point{0.0f};    ///< world
  glm::vec3 normal{0.0f};   ///< world, from the other collider towards this one
  float separation = 0.0f;  ///< m, negative when penetrating
};

struct Collision {
  Ref<Collider> collider;            ///< the other collider
  Ref<Collider> thisCollider;        ///< ours
  Ref<Rigidbody> rigidbody;          ///< the other collider's body; null when it is static
  glm::vec3 relativeVelocity{0.0f};  ///< m/s, the other's velocity minus ours
  std::vector<ContactPoint> contacts;

  GameObject* gameObject() const { return collider ? &collider->gameObject() : nullptr; }
  Transform* transform() const { return collider ? &collider->transform() : nullptr; }
};

}  // namespace kw
