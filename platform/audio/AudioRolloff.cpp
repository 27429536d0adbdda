/*
 * Turns a distance and a range into a gain factor, with negative inputs read as 0.
 */
#include "platform/audio/AudioRolloff.h"

#include <algorithm>

namespace kw {

float rolloffGain(AudioRolloffMode mode, float distance, float minDistance, float maxDistance) {
  const float d = std::max(0.0f, distance);
  const float minD = std::max(0.0f, minDistance);
  // A maxDistance below minDistance counts as minDistance.
  const float maxD = std::max(minD, maxDistance);
  switch (mode) {
    case AudioRolloffMode::Logarithmic:
      if (d <= minD) return 1.0f;
      // With a range of 1 to 500 m, 4 m gives 0.25, and from 500 m on it stays at 0.002.
      return minD / std::min(d, maxD);
    case AudioRolloffMode::Linear:
      if (d <= minD) return 1.0f;
      if (d >= maxD) return 0.0f;
      // The returns above leave minD < d < maxD, so the divisor is positive; 2 m in a range of 1
      // to 5 m gives 0.75.
      return 1.0f - (d - minD) / (maxD - minD);
    case AudioRolloffMode::Custom: {
      if (maxD <= 0.0f) return d <= 0.0f ? 1.0f : 0.0f;
      const float t = 1.0f - std::min(d / maxD, 1.0f);
      return t * t;
    }
  }
  return 1.0f;
}

const char* rolloffModeName(AudioRolloffMode mode) {
  switch (mode) {
    case AudioRolloffMode::Logarithmic:
      return "Logarithmic";
    case AudioRolloffMode::Linear:
      return "Linear";
    case AudioRolloffMode::Custom:
      return "Custom";
  }
  return "Logarithmic";
}

}  // namespace kw
