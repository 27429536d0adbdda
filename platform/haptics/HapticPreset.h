#pragma once
// The nine feedback patterns the game can play, each a single rumble of a strength and a
// length (what SDL's rumble can express on every device).
#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

namespace kw {

enum class HapticPreset {
  Selection,
  Success,
  Warning,
  Failure,
  LightImpact,
  MediumImpact,
  HeavyImpact,
  RigidImpact,
  SoftImpact,
};

struct HapticPattern {
  HapticPreset preset;
  const char* name;   ///< the preset's name, as in HapticPreset
  float strength;     ///< 0..1 of the motor's full power
  uint32_t lengthMs;  ///< ms
};

/// Every preset in declaration order.
const std::array<HapticPattern, 9>& hapticPatterns();
const HapticPattern& hapticPattern(HapticPreset preset);
std::optional<HapticPreset> hapticPresetNamed(std::string_view name);

}  // namespace kw
