// The 3D's scale controller, fed synthetic frame times: what it does with them is logic, not
// timing, so every run is the same.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <random>
#include <vector>

#include "platform/render/SceneScale.h"

namespace kw {
namespace {

struct Change {
  double at;  ///< s of simulated clock
  float scale;
};

/// Runs `seconds` of 60 fps frames whose work is `workMs(scale, t)`; the changes it made.
std::vector<Change> run(SceneScaleController& c, double seconds, const std::function<double(float, double)>& workMs,
                        double start = 0.0) {
  std::vector<Change> changes;
  const double dt = 1.0 / 60.0;
  for (double t = start; t < start + seconds; t += dt)
    if (c.addFrame(workMs(c.scale(), t), dt)) changes.push_back({t, c.scale()});
  return changes;
}

SceneScaleSettings phone() {
  SceneScaleSettings s;
  s.minScale = 0.25f;
  s.maxScale = 0.75f;
  s.step = 0.0625f;
  s.targetMs = 15.0f;
  return s;
}

// A frame: what does not depend on the 3D's size, and shading that follows its pixels.
double shaded(float scale, double fixedMs, double fullMs) { return fixedMs + fullMs * scale * scale; }

TEST(SceneScale, HoldsStillUnderNoiseAndOccasionalSlowFrames) {
  std::mt19937 random(7);
  std::uniform_real_distribution<double> jitter(-3.0, 3.0);
  std::uniform_int_distribution<int> one(0, 9);
  // Frames of 9 to 15 ms, one in ten a 40 ms stall: under the budget, not far enough
  // under it to go up.
  SceneScaleController c(phone(), 0.5f);
  const auto changes = run(c, 120, [&](float, double) { return one(random) == 0 ? 40.0 : 11.0 + jitter(random); });
  EXPECT_TRUE(changes.empty()) << changes.size() << " changes, first to " << changes.front().scale;
  EXPECT_EQ(c.scale(), 0.5f);
}

TEST(SceneScale, DropsUnderSustainedLoadInStepsAndSettlesWhereTheFrameFits) {
  SceneScaleController c(phone(), 0.75f);
  // 10 ms that the scale cannot help, and 60 ms of shading at full scale: 43.75 ms at 0.75.
  const auto changes = run(c, 300, [](float s, double) { return shaded(s, 10.0, 60.0); });
  ASSERT_FALSE(changes.empty());
  EXPECT_LT(changes.front().at, 1.5) << "the first judgement acts";
  for (size_t i = 1; i < changes.size(); ++i)
    EXPECT_GE(changes[i].at - changes[i - 1].at, phone().holdSeconds - 1e-6) << "change " << i;
  for (const Change& ch : changes) {
    const float steps = (0.75f - ch.scale) / 0.0625f;
    EXPECT_NEAR(steps, std::round(steps), 1e-4f) << "whole steps: " << ch.scale;
  }
  EXPECT_LE(shaded(c.scale(), 10.0, 60.0), 15.0) << "settled at " << c.scale();
  EXPECT_GT(shaded(c.scale() + 0.0625f, 10.0, 60.0), 15.0 * 0.7) << "no lower than it needs: " << c.scale();
  EXPECT_LE(changes.size(), 6u) << "settles instead of wobbling";
  EXPECT_LT(changes.back().at, 30.0) << "settled within half a minute";
}

TEST(SceneScale, RisesBackWhenTheLoadGoesAndTakesBackAFailedStepUpRarely) {
  SceneScaleController c(phone(), 0.75f);
  auto heavy = [](float s, double) { return shaded(s, 6.0, 100.0); };
  run(c, 60, heavy);
  const float low = c.scale();
  EXPECT_LT(low, 0.5f);
  // The load is gone: up, step by step, to the top.
  const auto up = run(
      c, 120, [](float, double) { return 5.0; }, 60);
  ASSERT_FALSE(up.empty());
  EXPECT_EQ(c.scale(), 0.75f);
  for (size_t i = 1; i < up.size(); ++i) EXPECT_GT(up[i].scale, up[i - 1].scale);

  // Just under the rise threshold at one scale and over the budget at the next: each step
  // up fails, and the wait before the next try doubles (to a cap), so over five minutes it
  // tries a few times, not once every few seconds.
  SceneScaleController edge(phone(), 0.5f);
  const auto tries = run(edge, 300, [](float s, double) { return s > 0.5f ? 16.0 : 10.0; });
  std::vector<double> rises;
  for (const Change& ch : tries)
    if (ch.scale > 0.5f) rises.push_back(ch.at);
  ASSERT_GE(rises.size(), 3u);
  EXPECT_LE(rises.size(), 8u) << tries.size() << " changes";
  for (size_t i = 2; i < rises.size(); ++i)
    EXPECT_GE(rises[i] - rises[i - 1] + 0.1, rises[i - 1] - rises[i - 2]) << "the wait grows, try " << i;
  EXPECT_GE(rises.back() - rises[rises.size() - 2], 40.0) << "to its cap";
  EXPECT_EQ(edge.scale(), 0.5f) << "back where the frame fits";
}

TEST(SceneScale, NeverGoesUnderTheFloorNorOverTheTopAndIgnoresWhatIsNotAFrame) {
  SceneScaleController c(phone(), 0.75f);
  run(c, 60, [](float, double) { return 200.0; });
  EXPECT_EQ(c.scale(), 0.25f) << "the floor";
  run(
      c, 60, [](float, double) { return 1.0; }, 60);
  EXPECT_EQ(c.scale(), 0.75f) << "the top";

  // A start outside the range is clamped, one between steps snapped to one.
  EXPECT_EQ(SceneScaleController(phone(), 2.0f).scale(), 0.75f);
  EXPECT_EQ(SceneScaleController(phone(), 0.0f).scale(), 0.25f);
  EXPECT_EQ(SceneScaleController(phone(), 0.52f).scale(), 0.5f);

  SceneScaleController bad(phone(), 0.5f);
  const double nan = std::numeric_limits<double>::quiet_NaN();
  for (int i = 0; i < 600; ++i) {
    EXPECT_FALSE(bad.addFrame(nan, 1.0 / 60.0));
    EXPECT_FALSE(bad.addFrame(-5.0, 1.0 / 60.0));
  }
  EXPECT_EQ(bad.scale(), 0.5f);
  // A long stall of a few frames (the window hidden, a level loading) is not a frame rate.
  EXPECT_FALSE(bad.addFrame(2000.0, 2.0));
  EXPECT_FALSE(bad.addFrame(2000.0, 2.0));
  for (int i = 0; i < 60; ++i) bad.addFrame(12.0, 1.0 / 60.0);
  EXPECT_EQ(bad.scale(), 0.5f);
}

TEST(SceneScale, AVerySlowDeviceStillGoesDown) {
  // Five frames a second: a second holds too few frames to judge alone, not none at all.
  SceneScaleController c(phone(), 0.75f);
  int changes = 0;
  for (int i = 0; i < 50; ++i) changes += c.addFrame(200.0, 0.2);
  EXPECT_GE(changes, 1);
  EXPECT_EQ(c.scale(), 0.25f);
}

}  // namespace
}  // namespace kw
