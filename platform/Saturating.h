#pragma once
// Counters kept across launches (launches, games, levels, wool) stop at the ends of their
// range instead of overflowing: a counter at its maximum stays there.
#include <limits>

namespace kw {

inline int addSaturated(int a, int b) {
  int sum = 0;
  if (!__builtin_add_overflow(a, b, &sum)) return sum;
  return b > 0 ? std::numeric_limits<int>::max() : std::numeric_limits<int>::min();
}

inline int subSaturated(int a, int b) {
  int diff = 0;
  if (!__builtin_sub_overflow(a, b, &diff)) return diff;
  return b < 0 ? std::numeric_limits<int>::max() : std::numeric_limits<int>::min();
}

}  // namespace kw
