#pragma once
// How a 3D sound fades with its distance to the listener.
namespace kw {

enum class AudioRolloffMode {
  Logarithmic,  ///< minDistance / distance, the natural inverse law; stops fading at maxDistance
  Linear,       ///< full volume up to minDistance, silent from maxDistance, straight line between
  Custom,       ///< the default custom curve: (1 - distance / maxDistance)^2, silent from maxDistance
};

/// Gain factor (0..1) at `distance` m for a source with the given range.
float rolloffGain(AudioRolloffMode mode, float distance, float minDistance, float maxDistance);

const char* rolloffModeName(AudioRolloffMode mode);

}  // namespace kw
