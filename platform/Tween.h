#pragma once
// Tweens: a value of a target driven from its value at the tween's first update to an end
// value over a duration, with an ease, loops and a completion action. A tween belongs to
// its target and dies with it, silently; killing a target's tweens never completes them. A
// completion action may also belong to an object of its own: it does not run once that
// object is destroyed.
#include <cstdint>
#include <functional>
#include <glm/glm.hpp>
#include <memory>
#include <unordered_map>
#include <vector>

#include "platform/Object.h"

namespace kw {

class Transform;
struct Time;

enum class Ease {
  Linear,
  InQuad,
  OutQuad,
  InOutQuad,
  InCubic,
  OutCubic,
  InOutCubic,
  InSine,
  OutSine,
  InOutSine,
  InBack,
  OutBack,
  InOutBack,
  OutBounce,
  OutElastic
};
enum class LoopType { Restart, Yoyo };

/// Maps linear progress 0..1 to eased progress (overshooting eases leave 0..1 in between).
float evaluateEase(Ease ease, float t);

using TweenId = uint64_t;
class Tweens;

/// A handle to configure a tween right after creating it; harmless once the tween is gone.
class Tween {
 public:
  Tween() = default;
  Tween(Tweens* owner, TweenId id) : owner_(owner), id_(id) {}
  Tween& setEase(Ease ease);
  Tween& setLoops(int loops, LoopType type = LoopType::Restart);  ///< -1 loops forever
  Tween& setDelay(float seconds);
  Tween& setUnscaled(bool unscaled = true);  ///< run on real time
  Tween& onComplete(std::function<void()> fn);
  /// The same, for an action that belongs to `owner`: it does not run once `owner` is gone.
  Tween& onComplete(const Object& owner, std::function<void()> fn);
  void kill(bool complete = false);
  bool active() const;
  TweenId id() const { return id_; }

 private:
  Tweens* owner_ = nullptr;
  TweenId id_ = 0;
};

class Tweens {
 public:
  /// Generic tween. `apply(progress, first)` is called every update with the eased
  /// progress; `first` is true once, when the start value should be captured.
  Tween to(Object& target, float duration, std::function<void(float, bool)> apply);

  Tween move(Transform& t, glm::vec3 end, float duration);
  Tween localMove(Transform& t, glm::vec3 end, float duration);
  Tween jump(Transform& t, glm::vec3 end, float jumpPower, int numJumps, float duration);
  Tween localJump(Transform& t, glm::vec3 end, float jumpPower, int numJumps, float duration);
  Tween scale(Transform& t, glm::vec3 end, float duration);
  Tween scale(Transform& t, float end, float duration) { return scale(t, glm::vec3(end), duration); }
  /// Adds `degrees` about the object's own axes over the duration (full turns allowed).
  Tween localRotateAdd(Transform& t, glm::vec3 degrees, float duration);
  Tween lookAt(Transform& t, glm::vec3 worldPoint, float duration, glm::vec3 up = {0, 1, 0});

  /// Removes the target's tweens without completing them (or completing them, if asked).
  int kill(const Object& target, bool complete = false);
  /// Live tweens on `target`.
  int count(const Object& target) const;
  void update(const Time& time);
  size_t size() const { return active_.size(); }

 private:
  friend class Tween;
  struct Data {
    TweenId id;
    Ref<Object> target;
    float duration;
    float elapsed = 0.0f;
    float delay = 0.0f;
    int loops = 1;
    LoopType loopType = LoopType::Restart;
    Ease ease = Ease::OutQuad;
    bool unscaled = false;
    bool begun = false;
    bool dead = false;
    std::function<void(float, bool)> apply;
    std::function<void()> complete;
    ObjectId completeOwner;  ///< none: the action needs only the target
    bool completes() const { return complete && target && (!completeOwner || Object::alive(completeOwner)); }
  };
  Data* find(TweenId id);
  void finish(Data& d, bool complete);
  std::vector<std::unique_ptr<Data>> active_;
  std::unordered_map<TweenId, Data*> byId_;
  TweenId nextId_ = 0;
};

}  // namespace kw
