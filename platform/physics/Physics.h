#pragma once
// Shortcuts to the physics world of the current engine, for scripts.
#include <glm/glm.hpp>

#include "platform/physics/PhysicsWorld.h"

namespace kw::Physics {

/// World of Engine::current(), or null when there is no engine.
PhysicsWorld* world();
glm::vec3 gravity();
void setGravity(const glm::vec3& g);
bool raycast(const glm::vec3& origin, const glm::vec3& direction, RaycastHit& hit, float maxDistance = 1e6f,
             uint32_t layerMask = kAllLayers, QueryTriggerInteraction triggers = QueryTriggerInteraction::UseGlobal);

}  // namespace kw::Physics
