#include "platform/Random.h"

namespace kw {

void Random::setSeed(uint32_t seed) {
  if (seed == 0) seed = std::random_device{}() | 1u;
  seed_ = seed;
  gen_.seed(seed);
}

int Random::range(int minInclusive, int maxExclusive) {
  if (maxExclusive <= minInclusive) return minInclusive;
  return std::uniform_int_distribution<int>(minInclusive, maxExclusive - 1)(gen_);
}

float Random::range(float min, float max) {
  if (max <= min) return min;
  return std::uniform_real_distribution<float>(min, std::nextafter(max, max + 1.0f))(gen_);
}

}  // namespace kw
