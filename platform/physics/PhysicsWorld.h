#pragma once
// The rigid-body world of an engine, on Bullet. Every engine gets one; it steps once per
// fixed step (so never while the time scale is 0). Each step it first takes in what changed
// on the scene (components added or removed, transforms moved, re-parented, rescaled, settings
// changed through setters), then simulates, writes the simulated bodies' poses back to their transforms and
// delivers trigger and contact notifications. See docs/physics.md.
#include <cstdint>
#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>
#include <memory>

#include "platform/EngineSystem.h"
#include "platform/physics/RaycastHit.h"

namespace kw {

class Engine;
class Collider;
class Rigidbody;

class PhysicsWorld final : public EngineSystem {
 public:
  PhysicsWorld();
  ~PhysicsWorld() override;
  PhysicsWorld(const PhysicsWorld&) = delete;
  PhysicsWorld& operator=(const PhysicsWorld&) = delete;

  /// The engine's world (null only if it was never installed).
  static PhysicsWorld* of(Engine& engine);

  glm::vec3 gravity() const;  ///< m/s²
  /// Applies to every simulated body from the next step and wakes them all.
  void setGravity(const glm::vec3& g);

  /// Whether rays report trigger colliders when a query does not say.
  bool queriesHitTriggers = true;

  /// The nearest collider along the ray within `maxDistance` whose object's layer bit is
  /// set in `layerMask`. Rays starting inside a collider do not report that collider.
  bool raycast(const glm::vec3& origin, const glm::vec3& direction, RaycastHit& hit, float maxDistance = 1e6f,
               uint32_t layerMask = kAllLayers,
               QueryTriggerInteraction triggers = QueryTriggerInteraction::UseGlobal) const;

  void fixedStep(Engine& engine, float step) override;
  void applicationQuit(Engine& engine) override;

  /// Only Bullet's own step of the current world, without the scene synchronisation or the
  /// notifications: for measuring what this layer adds. The layer does not see what such a
  /// step changes (bodies woken or put to sleep by it), so measure scenes where none are:
  /// bodies that never sleep, or a scene asleep throughout.
  void stepSimulationOnly(float step);
  /// Counts, for tests and diagnostics.
  int bodyCount() const;
  int colliderCount() const;

 private:
  friend class Rigidbody;
  friend class Collider;
  struct Impl;
  void addBody(Rigidbody& rb);
  void removeBody(Rigidbody& rb);
  void addCollider(Collider& c);
  void removeCollider(Collider& c);
  // Body state as the simulation has it (the Rigidbody's accessors).
  glm::vec3 bodyVelocity(const Rigidbody& rb, bool angular) const;
  void setBodyVelocity(Rigidbody& rb, bool angular, const glm::vec3& v);
  void bodyPose(const Rigidbody& rb, glm::vec3& position, glm::quat& rotation) const;
  bool bodySleeping(const Rigidbody& rb) const;
  void setBodyAwake(Rigidbody& rb, bool awake);
  void bodyTeleported(Rigidbody& rb);
  /// A setter changed the body's settings or the collider's shape or trigger flag: the next
  /// step takes them in (records nobody changed are not looked at).
  void bodySettingsChanged(Rigidbody& rb);
  void colliderChanged(Collider& c);
  std::unique_ptr<Impl> impl_;
};

}  // namespace kw
