#pragma once
// A scripted component: per-frame hooks, physics notifications and delayed callbacks owned
// by it. A delayed callback dies with its owner and is dropped when the owner's object is
// deactivated; named delayed calls only die with the owner.
#include <cstdint>
#include <functional>
#include <string>

#include "platform/Component.h"

namespace kw {

class Collider;
struct Collision;

using RoutineId = uint64_t;

class Behaviour : public Component {
 public:
  /// Runs `fn` once after `delay` seconds (scaled time unless `unscaled`); never inside
  /// this call, at the earliest on the next frame, even for a delay of 0.
  RoutineId startDelayed(float delay, std::function<void()> fn, bool unscaled = false);
  /// Runs `fn` after `delay`, then every `repeatRate` seconds; a rate of 0 runs once a frame.
  RoutineId startRepeating(float delay, float repeatRate, std::function<void()> fn, bool unscaled = false);
  /// Runs `fn` once after `delay` seconds of scaled time under a name that can be cancelled.
  void invokeNamed(const std::string& name, float delay, std::function<void()> fn);
  void cancelInvoke(const std::string& name);
  bool isInvoking(const std::string& name) const;
  void stopRoutine(RoutineId id);
  void stopAllRoutines();

  /// Bumped on every deactivation; routines started under an older value are dropped.
  uint32_t activationEpoch() const { return activationEpoch_; }
  bool started() const { return started_; }

 protected:
  virtual void start() {}
  virtual void update() {}
  virtual void lateUpdate() {}
  virtual void fixedUpdate() {}
  virtual void onTriggerEnter(Collider& /*other*/) {}
  virtual void onTriggerExit(Collider& /*other*/) {}
  virtual void onCollisionEnter(const Collision& /*contact*/) {}
  virtual void onApplicationPause(bool /*paused*/) {}
  virtual void onApplicationQuit() {}

 private:
  friend class Scene;
  friend class Engine;
  friend struct BehaviourAccess;
  uint32_t activationEpoch_ = 0;
  bool started_ = false;
  size_t listIndex_ = SIZE_MAX;  ///< slot in the scene's behaviour list
};

/// The engine's systems (physics, window) deliver notifications through this door.
struct BehaviourAccess {
  static void triggerEnter(Behaviour& b, Collider& other) { b.onTriggerEnter(other); }
  static void triggerExit(Behaviour& b, Collider& other) { b.onTriggerExit(other); }
  static void collisionEnter(Behaviour& b, const Collision& c) { b.onCollisionEnter(c); }
};

}  // namespace kw
