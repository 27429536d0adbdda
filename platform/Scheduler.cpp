#include "platform/Scheduler.h"

#include <algorithm>

#include "platform/GameObject.h"
#include "platform/Time.h"

namespace kw {

namespace {
// Started between two frames, a routine belongs to the frame that just ended, so even a
// delay of 0 fires in the very next frame; started during a frame, it waits for the next.
int64_t startFrameOf(const Time* t) {
  if (!t) return -1;
  return static_cast<int64_t>(t->frameCount) - (t->inFrame ? 0 : 1);
}
}  // namespace

RoutineId Scheduler::start(Behaviour& owner, float delay, float repeatRate, bool repeating, bool unscaled,
                           std::function<void()> fn, std::string name, bool survivesDeactivation) {
  // A routine started on an inactive object would be stopped at once, as a deactivation
  // stops it; named calls are the exception and wait regardless.
  if (!survivesDeactivation && !owner.gameObject().activeInHierarchy()) return 0;
  const double now = time_ ? (unscaled ? time_->unscaledTime : time_->time) : 0.0;
  Routine r{++nextId_,
            Ref<Behaviour>(&owner),
            owner.activationEpoch(),
            now + std::max(0.0f, delay),
            std::max(0.0f, repeatRate),
            repeating,
            unscaled,
            survivesDeactivation,
            startFrameOf(time_),
            std::move(name),
            std::move(fn)};
  routines_.push_back(std::move(r));
  return nextId_;
}

void Scheduler::stop(RoutineId id) {
  for (auto& r : routines_)
    if (r.id == id) r.owner = nullptr;
}

void Scheduler::stopOwner(const Behaviour& owner) {
  for (auto& r : routines_)
    if (r.owner.get() == &owner) r.owner = nullptr;
}

void Scheduler::stopNamed(const Behaviour& owner, const std::string& name) {
  for (auto& r : routines_)
    if (r.owner.get() == &owner && r.name == name) r.owner = nullptr;
}

bool Scheduler::hasNamed(const Behaviour& owner, const std::string& name) const {
  return std::any_of(routines_.begin(), routines_.end(),
                     [&](const Routine& r) { return r.owner.get() == &owner && r.name == name; });
}

void Scheduler::run(const Time& time) {
  // Index loop over the count at entry: callbacks may start routines (which wait for the
  // next frame) and the vector may grow under us.
  const size_t n = routines_.size();
  for (size_t i = 0; i < n; ++i) {
    Routine& r = routines_[i];
    Behaviour* owner = r.owner.get();
    if (!owner) continue;
    if (!r.survivesDeactivation && owner->activationEpoch() != r.epoch) {
      r.owner = nullptr;
      continue;
    }
    if (r.startFrame >= static_cast<int64_t>(time.frameCount)) continue;  // never in its own frame
    const double now = r.unscaled ? time.unscaledTime : time.time;
    if (now < r.due) continue;
    if (r.repeating) {
      r.due = now + r.repeatRate;
      std::function<void()> fn = r.fn;  // the vector may reallocate while it runs
      fn();
    } else {
      std::function<void()> fn = std::move(routines_[i].fn);
      routines_[i].owner = nullptr;
      if (fn) fn();
    }
  }
  std::erase_if(routines_, [](const Routine& r) { return !r.owner; });
}

}  // namespace kw
