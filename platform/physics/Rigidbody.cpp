/*
 * Ties a scene object's body settings to the physics world. Enabling registers the body, and
 * disabling or destroying it takes it out. While it is registered, velocity, pose and sleep state
 * come from the simulation; otherwise velocities come from the copies kept here, the pose comes
 * from the transform, and the body counts as awake. Forces and moves are only queued here for the
 * next fixed step.
 */
#include "platform/physics/Rigidbody.h"

#include <cmath>

#include "platform/ComponentRegistry.h"
#include "platform/Engine.h"
#include "platform/physics/PhysicsWorld.h"

namespace kw {

KW_REGISTER_COMPONENT(Rigidbody) {
  type.field("mass", &Rigidbody::mass)
      .field("drag", &Rigidbody::drag)
      .field("dragAxes", &Rigidbody::dragAxes)
      .field("angularDrag", &Rigidbody::angularDrag)
      .field("useGravity", &Rigidbody::useGravity)
      .field("isKinematic", &Rigidbody::isKinematic)
      .field("constraints", &Rigidbody::constraints)
      .field("sleepThreshold", &Rigidbody::sleepThreshold);
}

Rigidbody::~Rigidbody() {
  // Nothing here clears world_ on disabling, so slot_ is what tells whether there is still a
  // registration to undo.
  if (world_ && slot_ >= 0) world_->removeBody(*this);
}

void Rigidbody::onEnable() {
  world_ = PhysicsWorld::of(engine());
  if (world_) world_->addBody(*this);
}

void Rigidbody::onDisable() {
  if (world_ && slot_ >= 0) world_->removeBody(*this);
}

// Zero, negative, NaN and infinite masses all become 1e-7, so dividing by the result is never a
// division by zero.
static float safeMass(float m) { return std::isfinite(m) && m > 1e-7f ? m : 1e-7f; }

void Rigidbody::addForce(const glm::vec3& force, ForceMode mode) {
  // One NaN or infinite component makes the sum non-finite, so a single test covers all three. A
  // kinematic body drops the push instead of saving it for later.
  if (isKinematic || !std::isfinite(force.x + force.y + force.z)) return;
  switch (mode) {
    case ForceMode::Force:
      pendingForce_ += force;
      break;
    case ForceMode::Acceleration:
      // Multiplying by the mass cancels the division made when the force is applied: 3 m/s² on 2
      // kg is queued as 6 N.
      pendingForce_ += force * safeMass(mass);
      break;
    case ForceMode::Impulse:
      // Converted with the mass at the time of the call: 10 N·s on 2 kg queues 5 m/s, whatever the
      // mass is by the next step.
      pendingDeltaV_ += force / safeMass(mass);
      break;
    case ForceMode::VelocityChange:
      pendingDeltaV_ += force;
      break;
  }
  wakeUp();
}

void Rigidbody::addExplosionForce(float force, const glm::vec3& centre, float radius, float upwardsModifier,
                                  ForceMode mode) {
  const glm::vec3 at = position();
  const float distance = glm::length(at - centre);
  if (radius > 0.0f && distance > radius) return;
  // The apparent centre sits lower, so the push points upwards as well.
  glm::vec3 dir = at - (centre - glm::vec3(0.0f, upwardsModifier, 0.0f));
  const float len = glm::length(dir);
  dir = len > 1e-6f ? dir / len : glm::vec3(0.0f, 1.0f, 0.0f);
  // Distance counts from the true centre, while the direction comes from the lowered one. With
  // force 100, radius 10 and distance 4 the falloff is 0.6, so 60 is applied.
  const float falloff = radius > 0.0f ? 1.0f - distance / radius : 1.0f;
  addForce(dir * (force * falloff), mode);
}

void Rigidbody::teleport() {
  teleportPending_ = true;
  // A body at rest is not looked at; this one must be, so that the flag lasts one step.
  if (world_ && slot_ >= 0) world_->bodyTeleported(*this);
}

void Rigidbody::movePosition(const glm::vec3& p) {
  // Only the latest request is kept; a second call before the step replaces the first, unlike
  // forces, which add up.
  pendingPosition_ = p;
  wakeUp();
}

void Rigidbody::moveRotation(const glm::quat& q) {
  pendingRotation_ = glm::normalize(q);
  wakeUp();
}

}  // namespace kw

namespace kw {

glm::vec3 Rigidbody::velocity() const { return world_ && slot_ >= 0 ? world_->bodyVelocity(*this, false) : velocity_; }

void Rigidbody::setVelocity(const glm::vec3& v) {
  // The local copy is written even while registered; it is what velocity() returns once the body
  // has no slot.
  velocity_ = v;
  if (world_ && slot_ >= 0) world_->setBodyVelocity(*this, false, v);
}

glm::vec3 Rigidbody::angularVelocity() const {
  return world_ && slot_ >= 0 ? world_->bodyVelocity(*this, true) : angularVelocity_;
}

void Rigidbody::setAngularVelocity(const glm::vec3& w) {
  angularVelocity_ = w;
  if (world_ && slot_ >= 0) world_->setBodyVelocity(*this, true, w);
}

glm::vec3 Rigidbody::position() const {
  if (!(world_ && slot_ >= 0)) return transform().position();
  glm::vec3 p;
  glm::quat q;
  world_->bodyPose(*this, p, q);
  return p;
}

glm::quat Rigidbody::rotation() const {
  if (!(world_ && slot_ >= 0)) return transform().rotation();
  glm::vec3 p;
  glm::quat q;
  world_->bodyPose(*this, p, q);
  return q;
}

bool Rigidbody::isSleeping() const { return world_ && slot_ >= 0 && world_->bodySleeping(*this); }

void Rigidbody::wakeUp() {
  if (world_ && slot_ >= 0) world_->setBodyAwake(*this, true);
}

void Rigidbody::sleep() {
  if (world_ && slot_ >= 0) world_->setBodyAwake(*this, false);
}

}  // namespace kw
