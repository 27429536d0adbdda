/*
 * Keeps a body's settings and its requests for the next step, and passes them to the PhysicsWorld
 * it is registered with. Setters store a value and notify the world only when it differs from the
 * old one, while forces and target poses collect in pending fields. The test `world_ && slot_ >=
 * 0` means "registered": when it fails, velocities are read from the fields kept here, poses come
 * from the transform, and sleep and wake calls do nothing. onEnable registers the body; onDisable
 * or the destructor takes it out.
 */
#include "platform/physics/Rigidbody.h"

#include <bit>
#include <cmath>
#include <cstdint>
#include <type_traits>

#include "platform/ComponentRegistry.h"
#include "platform/Engine.h"
#include "platform/physics/PhysicsWorld.h"

namespace kw {

// Properties are bound to the setters, not the fields, so a value from content passes the same
// change test and notification as one set in code.
KW_REGISTER_COMPONENT(Rigidbody) {
  type.property("mass", &Rigidbody::setMass)
      .property("drag", &Rigidbody::setDrag)
      .property("dragAxes", &Rigidbody::setDragAxes)
      .property("angularDrag", &Rigidbody::setAngularDrag)
      .property("useGravity", &Rigidbody::setUseGravity)
      .property("isKinematic", &Rigidbody::setKinematic)
      .property("constraints", &Rigidbody::setConstraints)
      .property("sleepThreshold", &Rigidbody::setSleepThreshold)
      .property("sleepAngularThreshold", &Rigidbody::setSleepAngularThreshold)
      .property("sleepTime", &Rigidbody::setSleepTime)
      .property("rollingFriction", &Rigidbody::setRollingFriction)
      .property("spinningFriction", &Rigidbody::setSpinningFriction);
}

namespace {
// Bit for bit, so that setting the same value is no change and a NaN is one (once).
template <class T>
bool same(const T& a, const T& b) {
  // Going from 0.0f to -0.0f counts as a change here, although == calls them equal.
  if constexpr (std::is_same_v<T, float>)
    return std::bit_cast<uint32_t>(a) == std::bit_cast<uint32_t>(b);
  else if constexpr (std::is_same_v<T, glm::vec3>)
    return same(a.x, b.x) && same(a.y, b.y) && same(a.z, b.z);
  else
    return a == b;
}
/// Whether `field` took a new value.
template <class T>
bool change(T& field, const T& value) {
  if (same(field, value)) return false;
  field = value;
  return true;
}
}  // namespace

// Outside the world the new value just stays in settings_, and onEnable later hands over the whole
// body.
void Rigidbody::settingsChanged() {
  if (world_ && slot_ >= 0) world_->bodySettingsChanged(*this);
}

void Rigidbody::setMass(float kg) {
  if (change(settings_.mass, kg)) settingsChanged();
}
void Rigidbody::setDrag(float perSecond) {
  if (change(settings_.drag, perSecond)) settingsChanged();
}
void Rigidbody::setDragAxes(const glm::vec3& axes) {
  if (change(settings_.dragAxes, axes)) settingsChanged();
}
void Rigidbody::setAngularDrag(float perSecond) {
  if (change(settings_.angularDrag, perSecond)) settingsChanged();
}
void Rigidbody::setUseGravity(bool on) {
  if (change(settings_.useGravity, on)) settingsChanged();
}
void Rigidbody::setKinematic(bool on) {
  if (change(settings_.isKinematic, on)) settingsChanged();
}
void Rigidbody::setConstraints(uint32_t bits) {
  if (change(settings_.constraints, bits)) settingsChanged();
}
void Rigidbody::setSleepThreshold(float speed) {
  if (change(settings_.sleepThreshold, speed)) settingsChanged();
}
void Rigidbody::setSleepAngularThreshold(float radPerSecond) {
  if (change(settings_.sleepAngularThreshold, radPerSecond)) settingsChanged();
}
void Rigidbody::setSleepTime(float seconds) {
  if (change(settings_.sleepTime, seconds)) settingsChanged();
}
void Rigidbody::setRollingFriction(float metres) {
  if (change(settings_.rollingFriction, metres)) settingsChanged();
}
void Rigidbody::setSpinningFriction(float metres) {
  if (change(settings_.spinningFriction, metres)) settingsChanged();
}

// Covers a body destroyed while still registered; a negative slot_ means there is nothing to
// remove.
Rigidbody::~Rigidbody() {
  if (world_ && slot_ >= 0) world_->removeBody(*this);
}

void Rigidbody::onEnable() {
  world_ = PhysicsWorld::of(engine());
  if (world_) world_->addBody(*this);
}

void Rigidbody::onDisable() {
  if (world_ && slot_ >= 0) world_->removeBody(*this);
}

// Keeps the division in addForce finite: a mass of 0 counts as 1e-7 kg. settings_.mass itself is
// left as set.
static float safeMass(float m) { return std::isfinite(m) && m > 1e-7f ? m : 1e-7f; }

// Calls add up until the step, in N or in m/s depending on the mode. With a mass of 2, an
// Acceleration of 3 adds 6 N and an Impulse of 3 adds 1.5 m/s.
void Rigidbody::addForce(const glm::vec3& force, ForceMode mode) {
  // One sum tests all three components, since a NaN or infinity in any of them makes it
  // non-finite. A rejected force does not wake the body either.
  if (settings_.isKinematic || !std::isfinite(force.x + force.y + force.z)) return;
  switch (mode) {
    case ForceMode::Force:
      pendingForce_ += force;
      break;
    case ForceMode::Acceleration:
      // The mass is read at the call, so a later setMass does not rescale what is already pending.
      pendingForce_ += force * safeMass(settings_.mass);
      break;
    case ForceMode::Impulse:
      pendingDeltaV_ += force / safeMass(settings_.mass);
      break;
    case ForceMode::VelocityChange:
      pendingDeltaV_ += force;
      break;
  }
  wakeUp();
}

// Falloff uses the distance to the real centre, direction the lowered one. Body at (3, 0, 0),
// centre at the origin, force 100, radius 6, upwardsModifier 4: falloff is 0.5, direction (0.6,
// 0.8, 0), so addForce gets (30, 40, 0).
void Rigidbody::addExplosionForce(float force, const glm::vec3& centre, float radius, float upwardsModifier,
                                  ForceMode mode) {
  const glm::vec3 at = position();
  const float distance = glm::length(at - centre);
  if (radius > 0.0f && distance > radius) return;
  // The apparent centre sits lower, so the push points upwards as well.
  glm::vec3 dir = at - (centre - glm::vec3(0.0f, upwardsModifier, 0.0f));
  const float len = glm::length(dir);
  // At the apparent centre there is no direction to normalize, so the push goes straight up.
  dir = len > 1e-6f ? dir / len : glm::vec3(0.0f, 1.0f, 0.0f);
  const float falloff = radius > 0.0f ? 1.0f - distance / radius : 1.0f;
  addForce(dir * (force * falloff), mode);
}

void Rigidbody::teleport() {
  teleportPending_ = true;
  // A body at rest is not looked at; this one must be, so that the flag lasts one step.
  if (world_ && slot_ >= 0) world_->bodyTeleported(*this);
}

// A second call before the step replaces the first target, whereas forces add up.
void Rigidbody::movePosition(const glm::vec3& p) {
  pendingPosition_ = p;
  wakeUp();
}

void Rigidbody::moveRotation(const glm::quat& q) {
  pendingRotation_ = glm::normalize(q);
  wakeUp();
}

}  // namespace kw

namespace kw {

// The flag passed to the world picks linear (false) or angular (true) velocity.
glm::vec3 Rigidbody::velocity() const { return world_ && slot_ >= 0 ? world_->bodyVelocity(*this, false) : velocity_; }

void Rigidbody::setVelocity(const glm::vec3& v) {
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

// bodyPose fills position and rotation together; the one not asked for is dropped.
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

// A body outside the world reports false, even after sleep().
bool Rigidbody::isSleeping() const { return world_ && slot_ >= 0 && world_->bodySleeping(*this); }

void Rigidbody::wakeUp() {
  if (world_ && slot_ >= 0) world_->setBodyAwake(*this, true);
}

void Rigidbody::sleep() {
  if (world_ && slot_ >= 0) world_->setBodyAwake(*this, false);
}

}  // namespace kw
