#pragma once
// Delayed callbacks owned by behaviours. A routine is checked once per frame, after the
// per-frame updates; it fires when its wait is over and never in the frame it was started.
#include <functional>
#include <string>
#include <vector>

#include "platform/Behaviour.h"

namespace kw {

struct Time;

class Scheduler {
 public:
  RoutineId start(Behaviour& owner, float delay, float repeatRate, bool repeating, bool unscaled,
                  std::function<void()> fn, std::string name = {}, bool survivesDeactivation = false);
  void stop(RoutineId id);
  void stopOwner(const Behaviour& owner);
  void stopNamed(const Behaviour& owner, const std::string& name);
  bool hasNamed(const Behaviour& owner, const std::string& name) const;
  /// Fires due routines; routines started while this runs wait for the next frame.
  void run(const Time& time);
  size_t size() const { return routines_.size(); }

 private:
  struct Routine {
    RoutineId id;
    Ref<Behaviour> owner;
    uint32_t epoch;
    double due;  ///< on the routine's clock (scaled or unscaled time)
    float repeatRate;
    bool repeating;
    bool unscaled;
    bool survivesDeactivation;
    int64_t startFrame;  ///< the frame it belongs to; it may fire from the frame after
    std::string name;
    std::function<void()> fn;
  };
  std::vector<Routine> routines_;
  RoutineId nextId_ = 0;
  const Time* time_ = nullptr;
  friend class Engine;
};

}  // namespace kw
