// Delayed callbacks: when they fire, what freezes them, what drops them.
#include <gtest/gtest.h>

#include "platform/Engine.h"
#include "platform/Log.h"

namespace {

// Schedules callbacks through a component and moves the engine by hand, so each test can tell in
// which stretch of time they fire. The fixture supplies an engine, an object and an empty
// behaviour that owns the routines, while the callbacks raise local counters. Between calls to
// step, runFrames or runSeconds no time passes, which lets a test hide, cancel or rescale at an
// exact point.
struct Owner : kw::Behaviour {};

class DelayedCallbacks : public ::testing::Test {
 protected:
  void SetUp() override {
    kw::log::setConsole(false);
    obj = engine.scene().createObject("owner");
    owner = obj->addComponent<Owner>();
  }
  kw::Engine engine;  // 1/60 s frames
  kw::GameObject* obj = nullptr;
  Owner* owner = nullptr;
};

TEST_F(DelayedCallbacks, ZeroDelayRunsOnTheNextFrameNeverInsideTheCall) {
  int runs = 0;
  owner->startDelayed(0.0f, [&] { ++runs; });
  EXPECT_EQ(runs, 0);
  engine.step();
  EXPECT_EQ(runs, 1);
  engine.runFrames(5);
  EXPECT_EQ(runs, 1);
}

TEST_F(DelayedCallbacks, StartedDuringAFrameWaitsForTheNextOne) {
  struct Starter : kw::Behaviour {
    int* runs;
    bool done = false;
    void update() override {
      if (done) return;
      done = true;
      startDelayed(0.0f, [r = runs] { ++*r; });
    }
  };
  int runs = 0;
  obj->addComponent<Starter>()->runs = &runs;
  engine.step();  // update starts it; the callback phase of this frame must skip it
  EXPECT_EQ(runs, 0);
  engine.step();
  EXPECT_EQ(runs, 1);
}

TEST_F(DelayedCallbacks, TimeScaleZeroFreezesScaledButNotRealWaits) {
  int scaled = 0, real = 0;
  owner->startDelayed(0.5f, [&] { ++scaled; });
  owner->startDelayed(
      0.5f, [&] { ++real; }, /*unscaled=*/true);
  engine.time().timeScale = 0.0f;
  // At scale 0 these two seconds count nothing towards the scaled wait, so it still needs its full
  // 0.5 s afterwards, which the 0.6 s below covers.
  engine.runSeconds(2.0);
  EXPECT_EQ(scaled, 0);
  EXPECT_EQ(real, 1);
  engine.time().timeScale = 1.0f;
  engine.runSeconds(0.6);
  EXPECT_EQ(scaled, 1);
}

TEST_F(DelayedCallbacks, FiresAfterItsDelayOfScaledTime) {
  struct Case {
    float delay, timeScale, secondsBefore;
  };
  // The real wait is delay divided by scale: 1.0 at scale 2 and 0.25 at scale 0.5 both take 0.5 s.
  // Each case is checked 0.05 s before and 0.05 s after that moment.
  for (Case c : {Case{1.0f, 1.0f, 0.95f}, Case{1.0f, 2.0f, 0.45f}, Case{0.25f, 0.5f, 0.45f}}) {
    int runs = 0;
    engine.time().timeScale = c.timeScale;
    owner->startDelayed(c.delay, [&] { ++runs; });
    engine.runSeconds(c.secondsBefore);
    EXPECT_EQ(runs, 0) << c.delay << " at scale " << c.timeScale;
    engine.runSeconds(0.1);
    EXPECT_EQ(runs, 1) << c.delay << " at scale " << c.timeScale;
  }
}

TEST_F(DelayedCallbacks, HidingOrDestroyingTheOwnerDropsPendingActions) {
  int runs = 0;
  owner->startDelayed(0.1f, [&] { ++runs; });
  owner->startRepeating(0.0f, 0.05f, [&] { ++runs; });
  obj->setActive(false);
  obj->setActive(true);  // showing it again does not bring them back
  engine.runSeconds(1.0);
  EXPECT_EQ(runs, 0);

  owner->startDelayed(0.1f, [&] { ++runs; });
  engine.scene().destroy(obj);
  engine.runSeconds(1.0);
  EXPECT_EQ(runs, 0);
  // Dropped entries must leave the scheduler, not merely stay silent.
  EXPECT_EQ(engine.scheduler().size(), 0u);
}

TEST_F(DelayedCallbacks, RepeatRateZeroRunsOncePerFrame) {
  int runs = 0;
  owner->startRepeating(0.0f, 0.0f, [&] { ++runs; });
  engine.runFrames(10);
  EXPECT_EQ(runs, 10);
}

TEST_F(DelayedCallbacks, RepeatingFollowsItsRateUntilStopped) {
  int runs = 0;
  kw::RoutineId id = owner->startRepeating(0.5f, 0.25f, [&] { ++runs; });
  // The extra hundredth keeps the fifth call, due at 1.5 s, inside the run.
  engine.runSeconds(1.51);  // 0.5, 0.75, 1.0, 1.25, 1.5
  EXPECT_EQ(runs, 5);
  owner->stopRoutine(id);
  engine.runSeconds(1.0);
  EXPECT_EQ(runs, 5);
}

TEST_F(DelayedCallbacks, NamedCallsCancelByNameAndOutliveDeactivation) {
  int a = 0, b = 0;
  owner->invokeNamed("LoadInterstitial", 2.0f, [&] { ++a; });
  owner->invokeNamed("Other", 2.0f, [&] { ++b; });
  EXPECT_TRUE(owner->isInvoking("LoadInterstitial"));
  owner->cancelInvoke("Other");
  // Unlike startDelayed, a named call still fires while its object is hidden. "Other" was due at
  // the same time, so its zero comes from the cancel alone.
  obj->setActive(false);
  engine.runSeconds(2.1);
  EXPECT_EQ(a, 1);
  EXPECT_EQ(b, 0);
  EXPECT_FALSE(owner->isInvoking("LoadInterstitial"));
}

}  // namespace
