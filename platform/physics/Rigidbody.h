#pragma once
// A simulated (or kinematic) rigid body. Colliders on its object and on descendants without
// a body of their own make up its shape. Settings go through setters, which tell the physics
// world, so changes made in code or content take effect at the next step and a body nobody
// changed costs the step nothing.
#include <cstdint>
#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>
#include <optional>

#include "platform/Component.h"

namespace kw {

class PhysicsWorld;

/// How addForce interprets its vector.
enum class ForceMode {
  Force,           ///< N, spread over the next step: velocity += F * step / mass
  Acceleration,    ///< m/s², over the next step, whatever the mass
  Impulse,         ///< N·s, at once: velocity += J / mass
  VelocityChange,  ///< m/s, at once, whatever the mass
};

/// Bits of Rigidbody::constraints (values as in common game engines' content).
enum RigidbodyConstraints : uint32_t {
  FreezeNone = 0,
  FreezePositionX = 2,
  FreezePositionY = 4,
  FreezePositionZ = 8,
  FreezePosition = 14,
  FreezeRotationX = 16,
  FreezeRotationY = 32,
  FreezeRotationZ = 64,
  FreezeRotation = 112,
  FreezeAll = 126,
};

/// The settings of a body, with their defaults.
struct RigidbodySettings {
  float mass = 1.0f;          ///< kg
  float drag = 0.0f;          ///< 1/s, linear velocity lost per second (0: none)
  glm::vec3 dragAxes{1.0f};   ///< per world axis, how much of `drag` acts (0..1); [1, 0, 1] falls freely
  float angularDrag = 0.05f;  ///< 1/s
  bool useGravity = true;
  bool isKinematic = false;           ///< follows its transform, pushes simulated bodies
  uint32_t constraints = FreezeNone;  ///< RigidbodyConstraints bits, world axes
  // Sleeping: a body that stays under both thresholds for `sleepTime` falls asleep (once
  // everything it touches wants to as well) and costs the step nothing until woken. A body in
  // a heap now and then loses a contact for one step and falls for that step (g × step, 0.2
  // m/s at 50 Hz); thresholds under that keep a whole heap awake. Bullet's own are 0.8 m/s
  // and 1 rad/s for 2 s.
  float sleepThreshold = 0.25f;        ///< m/s under which a body may fall asleep; 0: never
  float sleepAngularThreshold = 0.3f;  ///< rad/s, the same for turning; 0: never
  float sleepTime = 0.5f;              ///< s under both thresholds before it sleeps
  // Resistance to rolling and to spinning on the spot, as the lever arm of the torque the
  // contact force makes against a default surface (two bodies touching add theirs). Without
  // it a ball on flat ground rolls on for ever. It acts on turning only, so a body whose
  // rotation is frozen does not feel it, and only on bodies with a round part (a sphere or a
  // capsule): a flat face is held by its ordinary friction.
  float rollingFriction = 0.05f;   ///< m
  float spinningFriction = 0.05f;  ///< m
};

class Rigidbody final : public Component {
 public:
  StepCost stepCost() const override { return StepCost::Body; }
  const RigidbodySettings& settings() const { return settings_; }
  float mass() const { return settings_.mass; }
  void setMass(float kg);
  float drag() const { return settings_.drag; }
  void setDrag(float perSecond);
  const glm::vec3& dragAxes() const { return settings_.dragAxes; }
  void setDragAxes(const glm::vec3& axes);
  float angularDrag() const { return settings_.angularDrag; }
  void setAngularDrag(float perSecond);
  bool useGravity() const { return settings_.useGravity; }
  void setUseGravity(bool on);
  bool isKinematic() const { return settings_.isKinematic; }
  void setKinematic(bool on);
  uint32_t constraints() const { return settings_.constraints; }
  void setConstraints(uint32_t bits);
  float sleepThreshold() const { return settings_.sleepThreshold; }
  void setSleepThreshold(float speed);
  float sleepAngularThreshold() const { return settings_.sleepAngularThreshold; }
  void setSleepAngularThreshold(float radPerSecond);
  float sleepTime() const { return settings_.sleepTime; }
  void setSleepTime(float seconds);
  float rollingFriction() const { return settings_.rollingFriction; }
  void setRollingFriction(float metres);
  float spinningFriction() const { return settings_.spinningFriction; }
  void setSpinningFriction(float metres);

  ~Rigidbody() override;

  glm::vec3 velocity() const;  ///< m/s
  void setVelocity(const glm::vec3& v);
  glm::vec3 angularVelocity() const;  ///< rad/s
  void setAngularVelocity(const glm::vec3& w);

  void addForce(const glm::vec3& force, ForceMode mode = ForceMode::Force);
  /// Pushes away from `centre` with force × (1 − distance / radius); nothing beyond the
  /// radius (a radius of 0 applies the full force at any distance). `upwardsModifier` lowers
  /// the apparent centre by that much, so bodies are lifted as well as pushed.
  void addExplosionForce(float force, const glm::vec3& centre, float radius, float upwardsModifier = 0.0f,
                         ForceMode mode = ForceMode::Force);
  /// Moves the body to `position` at the next step (kinematic bodies sweep there and push
  /// what they meet; simulated bodies are placed there).
  void movePosition(const glm::vec3& position);
  void moveRotation(const glm::quat& rotation);

  /// The next change of the transform is a jump, not a motion: the body is placed there
  /// without entering the trigger volumes between (a kinematic body's transform changes are
  /// otherwise swept, so that a thin volume crossed between two steps is noticed).
  void teleport();
  /// World pose of the body as the simulation has it.
  glm::vec3 position() const;
  glm::quat rotation() const;

  bool isSleeping() const;
  void wakeUp();
  void sleep();

 protected:
  void onEnable() override;
  void onDisable() override;
  /// A body is part of its object for its whole life, like a transform.
  bool canDisable() const override { return false; }

 private:
  friend class PhysicsWorld;
  /// Puts the body on the world's list of bodies to take in again.
  void settingsChanged();
  RigidbodySettings settings_;
  PhysicsWorld* world_ = nullptr;
  int slot_ = -1;  ///< index in the world's body table while registered
  // Requests kept until the next step.
  glm::vec3 pendingForce_{0.0f};   ///< N
  glm::vec3 pendingDeltaV_{0.0f};  ///< m/s
  std::optional<glm::vec3> pendingPosition_;
  std::optional<glm::quat> pendingRotation_;
  bool teleportPending_ = false;
  // Kept while the body is outside the world (inactive object).
  glm::vec3 velocity_{0.0f};
  glm::vec3 angularVelocity_{0.0f};
};

}  // namespace kw
