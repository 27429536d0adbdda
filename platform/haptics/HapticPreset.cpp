#include "platform/haptics/HapticPreset.h"

namespace kw {

const std::array<HapticPattern, 9>& hapticPatterns() {
  // Impacts are short taps graded by strength; notifications are longer so that they read
  // as a message rather than a bump, and grow with how bad the news is.
  static const std::array<HapticPattern, 9> table = {{
      {HapticPreset::Selection, "Selection", 0.25f, 12},        // faint tick, as a picker detent
      {HapticPreset::Success, "Success", 0.55f, 120},           // firm but friendly
      {HapticPreset::Warning, "Warning", 0.75f, 180},           // stronger and longer than success
      {HapticPreset::Failure, "Failure", 1.00f, 260},           // the longest, full power
      {HapticPreset::LightImpact, "LightImpact", 0.35f, 20},    // small object landing
      {HapticPreset::MediumImpact, "MediumImpact", 0.60f, 30},  // between light and heavy
      {HapticPreset::HeavyImpact, "HeavyImpact", 1.00f, 45},    // full power, still a tap
      {HapticPreset::RigidImpact, "RigidImpact", 0.90f, 10},    // hard surface: strong and very short
      {HapticPreset::SoftImpact, "SoftImpact", 0.45f, 60},      // soft surface: gentle and drawn out
  }};
  return table;
}

const HapticPattern& hapticPattern(HapticPreset preset) {
  const auto& t = hapticPatterns();
  const size_t i = static_cast<size_t>(preset);
  return i < t.size() ? t[i] : t[0];
}

std::optional<HapticPreset> hapticPresetNamed(std::string_view name) {
  for (const HapticPattern& p : hapticPatterns())
    if (name == p.name) return p.preset;
  return std::nullopt;
}

}  // namespace kw
