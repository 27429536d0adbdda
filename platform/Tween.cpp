/*
 * Runs timed changes on objects. Tweens owns the state of each tween, and update() turns elapsed
 * time into a loop position, eases it and passes it to the tween's apply closure, whose first call
 * captures the start value while later calls set the new one. Tween handles hold an id and look it
 * up on every use, so they do nothing once the tween is dead. Ending a tween marks it dead and
 * drops its id, but its Data stays in active_ until the end of an update, so callbacks can add or
 * kill tweens while a loop is running.
 */
#include "platform/Tween.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "platform/Time.h"
#include "platform/Transform.h"

namespace kw {

// Input outside 0..1 is clamped, so callers need not limit it. The InOut curves join two halves at
// t = 0.5: for InOutCubic the left formula tends to 4 * 0.125 = 0.5 and the right one gives 1 - 1
// / 2 = 0.5, so there is no jump.
float evaluateEase(Ease ease, float t) {
  constexpr float pi = std::numbers::pi_v<float>;
  constexpr float c1 = 1.70158f, c2 = c1 * 1.525f, c3 = c1 + 1.0f;
  t = std::clamp(t, 0.0f, 1.0f);
  switch (ease) {
    case Ease::Linear:
      return t;
    case Ease::InQuad:
      return t * t;
    case Ease::OutQuad:
      return 1.0f - (1.0f - t) * (1.0f - t);
    case Ease::InOutQuad:
      return t < 0.5f ? 2 * t * t : 1 - std::pow(-2 * t + 2, 2.0f) / 2;
    case Ease::InCubic:
      return t * t * t;
    case Ease::OutCubic:
      return 1 - std::pow(1 - t, 3.0f);
    case Ease::InOutCubic:
      return t < 0.5f ? 4 * t * t * t : 1 - std::pow(-2 * t + 2, 3.0f) / 2;
    case Ease::InSine:
      return 1 - std::cos(t * pi / 2);
    case Ease::OutSine:
      return std::sin(t * pi / 2);
    case Ease::InOutSine:
      return -(std::cos(pi * t) - 1) / 2;
    case Ease::InBack:
      return c3 * t * t * t - c1 * t * t;
    case Ease::OutBack:
      return 1 + c3 * std::pow(t - 1, 3.0f) + c1 * std::pow(t - 1, 2.0f);
    case Ease::InOutBack:
      return t < 0.5f ? (std::pow(2 * t, 2.0f) * ((c2 + 1) * 2 * t - c2)) / 2
                      : (std::pow(2 * t - 2, 2.0f) * ((c2 + 1) * (t * 2 - 2) + c2) + 2) / 2;
    // Four parabolas of the same steepness, each shifted to its own low point and lifted. The
    // first reaches 1 at t = 1 / 2.75, the first impact; at t = 1 the last gives 7.5625 *
    // 0.04545^2 + 0.984375 = 1.
    case Ease::OutBounce: {
      constexpr float n1 = 7.5625f, d1 = 2.75f;
      if (t < 1 / d1) return n1 * t * t;
      if (t < 2 / d1) {
        t -= 1.5f / d1;
        return n1 * t * t + 0.75f;
      }
      if (t < 2.5f / d1) {
        t -= 2.25f / d1;
        return n1 * t * t + 0.9375f;
      }
      t -= 2.625f / d1;
      return n1 * t * t + 0.984375f;
    }
    case Ease::OutElastic: {
      // The formula gives about 1.0005 at t = 1, so without this exit a finished tween would stop
      // slightly past its end value.
      if (t == 0 || t == 1) return t;
      constexpr float c4 = (2 * pi) / 3;
      return std::pow(2.0f, -10 * t) * std::sin((t * 10 - 0.75f) * c4) + 1;
    }
  }
  return t;
}

// -- handle ------------------------------------------------------------------------------

Tween& Tween::setEase(Ease e) {
  if (auto* d = owner_ ? owner_->find(id_) : nullptr) d->ease = e;
  return *this;
}
Tween& Tween::setLoops(int loops, LoopType type) {
  if (auto* d = owner_ ? owner_->find(id_) : nullptr) {
    // Zero becomes one run. Negative counts are kept and mean no end, because update() tests for
    // the finish only when loops is above 0.
    d->loops = loops == 0 ? 1 : loops;
    d->loopType = type;
  }
  return *this;
}
Tween& Tween::setDelay(float s) {
  // update() counts the delay down before it advances elapsed, so a delay set on a running tween
  // pauses it for that long.
  if (auto* d = owner_ ? owner_->find(id_) : nullptr) d->delay = std::max(0.0f, s);
  return *this;
}
Tween& Tween::setUnscaled(bool u) {
  if (auto* d = owner_ ? owner_->find(id_) : nullptr) d->unscaled = u;
  return *this;
}
Tween& Tween::onComplete(std::function<void()> fn) {
  if (auto* d = owner_ ? owner_->find(id_) : nullptr) {
    d->complete = std::move(fn);
    // Clears the owner left by an earlier call of the other overload; otherwise the new action
    // would still depend on that object being alive.
    d->completeOwner = {};
  }
  return *this;
}
Tween& Tween::onComplete(const Object& owner, std::function<void()> fn) {
  if (auto* d = owner_ ? owner_->find(id_) : nullptr) {
    d->complete = std::move(fn);
    d->completeOwner = owner.id();
  }
  return *this;
}
void Tween::kill(bool complete) {
  if (auto* d = owner_ ? owner_->find(id_) : nullptr) owner_->finish(*d, complete);
}
bool Tween::active() const { return owner_ && owner_->find(id_) != nullptr; }

// -- manager -----------------------------------------------------------------------------

Tweens::Data* Tweens::find(TweenId id) {
  auto it = byId_.find(id);
  return it == byId_.end() || it->second->dead ? nullptr : it->second;
}

Tween Tweens::to(Object& target, float duration, std::function<void(float, bool)> apply) {
  auto d = std::make_unique<Data>();
  // Ids start at 1, so the id 0 of a default handle matches no tween.
  d->id = ++nextId_;
  d->target = Ref<Object>(&target);
  d->duration = std::max(0.0f, duration);
  d->apply = std::move(apply);
  // The map points at the heap object, not at the vector slot, so the pointer stays good when
  // active_ grows.
  byId_[d->id] = d.get();
  active_.push_back(std::move(d));
  return Tween(this, nextId_);
}

void Tweens::finish(Data& d, bool complete) {
  if (d.dead) return;
  if (complete && d.target) {
    // A tween killed before its first update has no start value yet; it must be captured before
    // the end value is applied.
    if (!d.begun) {
      d.apply(0.0f, true);
      d.begun = true;
    }
    // Finite tweens end on their end value; a yoyo with an even count ends at the start.
    bool backwards = d.loopType == LoopType::Yoyo && d.loops > 0 && d.loops % 2 == 0;
    // An endless tween has loops below 0, so it is not treated as backwards and lands on its end
    // value.
    d.apply(evaluateEase(d.ease, backwards ? 0.0f : 1.0f), false);
  }
  // Marked dead before the completion action runs, so inside that action the handle is inactive,
  // count() skips this tween and another kill of it returns at once.
  d.dead = true;
  byId_.erase(d.id);
  if (complete && d.completes()) {
    auto fn = std::move(d.complete);
    fn();
  }
}

int Tweens::kill(const Object& target, bool complete) {
  int n = 0;
  // Goes by index and reads the size again each round, because a completion action may append to
  // active_. A tween it adds on the same target is killed by this loop too.
  for (size_t i = 0; i < active_.size(); ++i) {
    Data& d = *active_[i];
    if (!d.dead && d.target.get() == &target) {
      finish(d, complete);
      ++n;
    }
  }
  return n;
}

int Tweens::count(const Object& target) const {
  int n = 0;
  for (const std::unique_ptr<Data>& d : active_)
    if (!d->dead && d->target.get() == &target) ++n;
  return n;
}

void Tweens::update(const Time& time) {
  // The count is fixed here, so tweens created by callbacks during this update start with the next
  // one.
  const size_t n = active_.size();
  for (size_t i = 0; i < n; ++i) {
    Data* d = active_[i].get();
    if (d->dead) continue;
    if (!d->target) {  // the target is gone: the tween dies with it, silently
      d->dead = true;
      byId_.erase(d->id);
      continue;
    }
    float dt = d->unscaled ? time.unscaledDeltaTime : time.deltaTime;
    if (d->delay > 0.0f) {
      d->delay -= dt;
      if (d->delay > 0.0f) continue;
      // The time left over after the delay goes into the tween: a delay of 0.1 with a step of 0.25
      // starts it 0.15 in.
      dt = -d->delay;
      d->delay = 0.0f;
    }
    if (!d->begun) {
      d->begun = true;
      d->apply(0.0f, true);
      // The closure may have killed the tween or destroyed its target, so both are checked again
      // before going on.
      if (d->dead || !d->target) continue;
    }
    d->elapsed += dt;
    const float dur = d->duration;
    float loopPos;
    int loopIndex;
    if (dur <= 0.0f) {
      // With endless loops the index stays 0, so a zero-length tween does not finish and applies
      // its end value at every update.
      loopIndex = d->loops < 0 ? 0 : d->loops;  // a zero-length tween is done at its first update
      loopPos = 1.0f;
    } else {
      // For a duration of 2 and 5 elapsed, the index is 2 and the position (5 - 4) / 2 = 0.5.
      loopIndex = static_cast<int>(std::floor(d->elapsed / dur));
      loopPos = (d->elapsed - loopIndex * dur) / dur;
    }
    const bool finished = d->loops > 0 && loopIndex >= d->loops;
    if (finished) {
      // Steps back onto the last loop at its very end, so a long frame cannot overshoot. A yoyo
      // with 2 loops ends on index 1, which is odd, so p becomes 0 and the target is back at its
      // start.
      loopIndex = d->loops - 1;
      loopPos = 1.0f;
    }
    float p = loopPos;
    if (d->loopType == LoopType::Yoyo && (loopIndex % 2) == 1) p = 1.0f - loopPos;
    d->apply(evaluateEase(d->ease, p), false);
    if (finished) {
      d = active_[i].get();
      d->dead = true;
      byId_.erase(d->id);
      if (d->completes()) {
        auto fn = std::move(d->complete);
        fn();
      }
    }
  }
  // Entries are removed here and not while looping, which keeps the indices and Data references
  // used above and in kill() valid.
  std::erase_if(active_, [](const std::unique_ptr<Data>& d) { return d->dead; });
}

// -- transform tweens --------------------------------------------------------------------

Tween Tweens::move(Transform& t, glm::vec3 end, float duration) {
  // The raw pointer relies on update() and finish() checking the target before they call apply.
  // The start value lives in the closure itself, which is why it is mutable.
  return to(t, duration, [tr = &t, end, start = glm::vec3(0)](float e, bool first) mutable {
    if (first)
      start = tr->position();
    else
      tr->setPosition(glm::mix(start, end, e));
  });
}

Tween Tweens::localMove(Transform& t, glm::vec3 end, float duration) {
  return to(t, duration, [tr = &t, end, start = glm::vec3(0)](float e, bool first) mutable {
    if (first)
      start = tr->localPosition();
    else
      tr->setLocalPosition(glm::mix(start, end, e));
  });
}

namespace {
// Height of the arcs at linear progress `p` across `jumps` equal hops.
float hop(float p, int jumps, float power) {
  // Each hop is the parabola 4s(1 - s), so power is the height at the middle. With 2 jumps, p =
  // 0.25 gives s = 0.5 and the full height, and p = 0.5 is back on the ground.
  if (jumps <= 0) return 0.0f;
  float s = p * jumps;
  s -= std::floor(s);
  if (p >= 1.0f) s = 1.0f;
  return power * 4.0f * s * (1.0f - s);
}
}  // namespace

Tween Tweens::jump(Transform& t, glm::vec3 end, float power, int jumps, float duration) {
  // The ease applies to the ground path; the hops follow linear progress so each arc is
  // symmetric, as a jump looks right.
  auto tw = to(t, duration, [tr = &t, end, power, jumps, start = glm::vec3(0)](float e, bool first) mutable {
    if (first) {
      start = tr->position();
      return;
    }
    glm::vec3 p = glm::mix(start, end, e);
    p.y += hop(e, jumps, power);
    tr->setPosition(p);
  });
  // Replaces the default OutQuad. Path and hops both take the eased progress, so another ease set
  // on the returned handle changes the timing of both.
  return tw.setEase(Ease::Linear);
}

Tween Tweens::localJump(Transform& t, glm::vec3 end, float power, int jumps, float duration) {
  auto tw = to(t, duration, [tr = &t, end, power, jumps, start = glm::vec3(0)](float e, bool first) mutable {
    if (first) {
      start = tr->localPosition();
      return;
    }
    glm::vec3 p = glm::mix(start, end, e);
    p.y += hop(e, jumps, power);
    tr->setLocalPosition(p);
  });
  return tw.setEase(Ease::Linear);
}

Tween Tweens::scale(Transform& t, glm::vec3 end, float duration) {
  return to(t, duration, [tr = &t, end, start = glm::vec3(1)](float e, bool first) mutable {
    if (first)
      start = tr->localScale();
    else
      tr->setLocalScale(glm::mix(start, end, e));
  });
}

Tween Tweens::localRotateAdd(Transform& t, glm::vec3 degrees, float duration) {
  return to(t, duration, [tr = &t, degrees, start = glm::quat(1, 0, 0, 0)](float e, bool first) mutable {
    // Scales the angles rather than blending two rotations, so 720 degrees really makes two turns,
    // where a slerp would see equal ends. Multiplying on the right of start turns about the
    // object's own axes.
    if (first)
      start = tr->localRotation();
    else
      tr->setLocalRotation(start * eulerDegrees(degrees * e));
  });
}

Tween Tweens::lookAt(Transform& t, glm::vec3 point, float duration, glm::vec3 up) {
  return to(
      t, duration,
      [tr = &t, point, up, start = glm::quat(1, 0, 0, 0), goal = glm::quat(1, 0, 0, 0)](float e, bool first) mutable {
        if (first) {
          start = tr->rotation();
          glm::vec3 dir = point - tr->position();
          // The goal is fixed at the first call, so later movement of the object does not change
          // it. A point at the object's own position gives no direction, and the rotation is then
          // kept.
          goal = glm::length(dir) > 1e-6f ? lookRotation(dir, up) : start;
        } else {
          tr->setRotation(glm::slerp(start, goal, e));
        }
      });
}

}  // namespace kw
