#include "platform/Random.h"

#include <sys/random.h>

namespace kw {

namespace {

// A seed from the kernel's entropy. std::random_device asks the processor whether it has
// RDRAND first, and on a virtual machine that question traps to the host at every start
// (docs/costs.md); this is one system call.
uint32_t entropySeed() {
  uint32_t seed = 0;
  if (::getrandom(&seed, sizeof seed, GRND_NONBLOCK) != static_cast<ssize_t>(sizeof seed))
    seed = std::random_device{}();
  return seed;
}

}  // namespace

void Random::setSeed(uint32_t seed) {
  if (seed == 0) seed = entropySeed() | 1u;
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
