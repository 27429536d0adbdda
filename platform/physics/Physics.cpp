/*
 * Forwards script calls to the physics world of the current engine, looked up on each call;
 * without one, setters do nothing.
 */
#include "platform/physics/Physics.h"

#include "platform/Engine.h"

namespace kw::Physics {

PhysicsWorld* world() {
  Engine* e = Engine::current();
  return e ? PhysicsWorld::of(*e) : nullptr;
}

glm::vec3 gravity() {
  PhysicsWorld* w = world();
  return w ? w->gravity() : glm::vec3(0.0f);
}

void setGravity(const glm::vec3& g) {
  if (PhysicsWorld* w = world()) w->setGravity(g);
}

bool raycast(const glm::vec3& origin, const glm::vec3& direction, RaycastHit& hit, float maxDistance,
             uint32_t layerMask, QueryTriggerInteraction triggers) {
  PhysicsWorld* w = world();
  // Without a world, `hit` is left as it was.
  return w && w->raycast(origin, direction, hit, maxDistance, layerMask, triggers);
}

}  // namespace kw::Physics
