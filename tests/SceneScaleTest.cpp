// The 3D's scale controller, fed synthetic frame times: what it does with them is logic, not
// timing, so every run is the same.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <random>
#include <utility>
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

// Fed the time between frames paced by a 60 Hz display, as a browser's animation frames are:
// never under the display's interval, a whole number of them when the work does not fit.
TEST(SceneScale, FedVsyncPacedIntervalsKeepsThePaceAndProbesUpRarely) {
  const double vsync = 1000.0 / 60.0;
  SceneScaleSettings s = phone();
  s.targetMs = 25.0f;
  s.riseBelow = 18.0f / 25.0f;
  s.paceMs = vsync;
  // Advances a simulated clock by each frame's interval (run() assumes 60 fps).
  auto paced = [&](SceneScaleController& c, double seconds, const std::function<double(float)>& workMs) {
    std::vector<Change> changes;
    double missedSeconds = 0;
    for (double t = 0; t < seconds;) {
      const double interval = std::max(1.0, std::ceil(workMs(c.scale()) / vsync - 1e-9)) * vsync;
      if (interval > vsync) missedSeconds += interval / 1000.0;
      t += interval / 1000.0;
      if (c.addFrame(interval, interval / 1000.0)) changes.push_back({t, c.scale()});
    }
    return std::make_pair(changes, missedSeconds);
  };

  // Room at every scale: the interval is the display's, so the scale goes up to the top and
  // stays there.
  SceneScaleController roomy(s, 0.25f);
  const auto [up, upMissed] = paced(roomy, 120, [](float) { return 9.0; });
  EXPECT_EQ(roomy.scale(), 0.75f);
  EXPECT_EQ(upMissed, 0.0);
  for (size_t i = 1; i < up.size(); ++i) EXPECT_GT(up[i].scale, up[i - 1].scale) << "only up";

  // Shading that keeps the pace up to 0.625 and misses every other vsync above: it comes
  // down to 0.625 and its tries above are few and brief, so frames miss the pace for a
  // small share of the time.
  auto work = [](float sc) { return shaded(sc, 4.0, 30.0); };
  ASSERT_LT(work(0.625f), vsync);
  ASSERT_GT(work(0.6875f), vsync);
  SceneScaleController tight(s, 0.75f);
  const auto [moves, missed] = paced(tight, 300, work);
  EXPECT_EQ(tight.scale(), 0.625f);
  std::vector<double> tries;
  for (const Change& ch : moves)
    if (ch.scale > 0.625f) tries.push_back(ch.at);
  ASSERT_GE(tries.size(), 3u);
  EXPECT_LE(tries.size(), 10u);
  for (size_t i = 2; i < tries.size(); ++i)
    EXPECT_GE(tries[i] - tries[i - 1] + 0.1, tries[i - 1] - tries[i - 2]) << "the wait grows, try " << i;
  EXPECT_GE(tries.back() - tries[tries.size() - 2], 40.0) << "to its cap";
  // Each try is taken back at the first judgement after it, not after the hold.
  for (size_t i = 0; i + 1 < moves.size(); ++i)
    if (moves[i].scale > 0.625f && moves[i].at > 5.0) {
      EXPECT_LT(moves[i + 1].at - moves[i].at, 1.5) << "try at " << moves[i].at;
    }
  EXPECT_LT(missed, 0.05 * 300) << "s of frames off the pace";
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
