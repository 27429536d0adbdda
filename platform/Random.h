#pragma once
// The one global random generator; `--seed` makes runs repeatable.
#include <cmath>
#include <cstdint>
#include <random>

namespace kw {

class Random {
 public:
  explicit Random(uint32_t seed = 0) { setSeed(seed); }
  /// 0 picks a seed from the system.
  void setSeed(uint32_t seed);
  uint32_t seed() const { return seed_; }
  /// Integer in [minInclusive, maxExclusive); minInclusive when the range is empty.
  int range(int minInclusive, int maxExclusive);
  /// Float in [min, max].
  float range(float min, float max);
  float value() { return range(0.0f, 1.0f); }

 private:
  std::mt19937 gen_;
  uint32_t seed_ = 0;
};

}  // namespace kw
