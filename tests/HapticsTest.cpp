// Haptic presets: the table the game feels and the record tests read (every test engine
// is headless, so nothing reaches a device).
#include <gtest/gtest.h>

#include "platform/Engine.h"
#include "platform/haptics/HapticsSystem.h"

namespace {

using kw::HapticPreset;

TEST(Haptics, PresetTable) {
  struct Case {
    HapticPreset preset;
    const char* name;
    float strength;
    uint32_t lengthMs;
  };
  const Case cases[] = {
      {HapticPreset::Selection, "Selection", 0.25f, 12},     {HapticPreset::Success, "Success", 0.55f, 120},
      {HapticPreset::Warning, "Warning", 0.75f, 180},        {HapticPreset::Failure, "Failure", 1.0f, 260},
      {HapticPreset::LightImpact, "LightImpact", 0.35f, 20}, {HapticPreset::MediumImpact, "MediumImpact", 0.6f, 30},
      {HapticPreset::HeavyImpact, "HeavyImpact", 1.0f, 45},  {HapticPreset::RigidImpact, "RigidImpact", 0.9f, 10},
      {HapticPreset::SoftImpact, "SoftImpact", 0.45f, 60},
  };
  // Ties the two tables together: a preset added to the game fails here until it is listed above.
  ASSERT_EQ(kw::hapticPatterns().size(), std::size(cases));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const kw::HapticPattern& p = kw::hapticPattern(c.preset);
    // The entry has to name the preset it was asked for, which catches a table whose rows are out
    // of step with the enum.
    EXPECT_EQ(p.preset, c.preset);
    EXPECT_STREQ(p.name, c.name);
    EXPECT_FLOAT_EQ(p.strength, c.strength);
    EXPECT_EQ(p.lengthMs, c.lengthMs);
    EXPECT_EQ(kw::hapticPresetNamed(c.name), c.preset);
  }
  // An unknown name gives an empty optional and does not fall back to some default preset.
  EXPECT_FALSE(kw::hapticPresetNamed("Buzz").has_value());
  // Impact strengths grade from light to heavy.
  EXPECT_LT(kw::hapticPattern(HapticPreset::LightImpact).strength,
            kw::hapticPattern(HapticPreset::MediumImpact).strength);
  EXPECT_LT(kw::hapticPattern(HapticPreset::MediumImpact).strength,
            kw::hapticPattern(HapticPreset::HeavyImpact).strength);
}

TEST(Haptics, EveryPlayIsRecordedInOrderWithoutADevice) {
  kw::Engine engine;
  auto* haptics = engine.system<kw::HapticsSystem>();
  ASSERT_NE(haptics, nullptr);
  EXPECT_FALSE(haptics->hasDevice());

  haptics->play(HapticPreset::SoftImpact);
  // Sets the two times apart: the first play is recorded at time 0, the second in frame 3.
  engine.runFrames(3);
  haptics->play(HapticPreset::LightImpact);
  haptics->play(HapticPreset::SoftImpact);  // repeats are the caller's to throttle

  const auto& played = haptics->played();
  ASSERT_EQ(played.size(), 3u);
  EXPECT_EQ(played[0].preset, HapticPreset::SoftImpact);
  EXPECT_EQ(played[0].time, 0.0);
  EXPECT_EQ(played[1].preset, HapticPreset::LightImpact);
  EXPECT_EQ(played[1].frame, 3u);
  // No frame runs after the second play, so the engine's present time is still the time it was
  // recorded with.
  EXPECT_DOUBLE_EQ(played[1].time, engine.time().time);
  EXPECT_FLOAT_EQ(played[1].strength, kw::hapticPattern(HapticPreset::LightImpact).strength);
  EXPECT_EQ(played[1].lengthMs, kw::hapticPattern(HapticPreset::LightImpact).lengthMs);
  EXPECT_EQ(played[2].preset, HapticPreset::SoftImpact);

  // Emptying the record is up to the caller; reading it through `played` leaves it as it is.
  haptics->clearPlayed();
  EXPECT_TRUE(haptics->played().empty());
}

TEST(Haptics, RecordStaysBounded) {
  kw::Engine engine;
  auto* haptics = engine.system<kw::HapticsSystem>();
  // Fills the record exactly to its limit, so the next play is the first that has to push
  // something out.
  for (size_t i = 0; i < kw::HapticsSystem::kRecordLimit; ++i) haptics->play(HapticPreset::Selection);
  // A different preset from the ones before, so the last entry shows that the newest play is kept.
  // As the size stays at the limit, an older entry has to give way.
  haptics->play(HapticPreset::Failure);
  ASSERT_EQ(haptics->played().size(), kw::HapticsSystem::kRecordLimit);
  EXPECT_EQ(haptics->played().back().preset, HapticPreset::Failure);
}

}  // namespace
