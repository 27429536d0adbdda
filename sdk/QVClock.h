#pragma once
// The wall clock the SDK reads for first-launch times and calendar days. Tests set `now`
// to a fixed instant; nothing else changes it.
#include <chrono>
#include <functional>

namespace Quorvel::ZezoDuvuz {

struct QVClock {
  using TimePoint = std::chrono::system_clock::time_point;
  static inline std::function<TimePoint()> now = [] { return std::chrono::system_clock::now(); };
  static void reset() {
    now = [] { return std::chrono::system_clock::now(); };
  }
};

}  // namespace Quorvel::ZezoDuvuz
