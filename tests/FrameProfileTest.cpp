// The frame profile behind `knitwalk --profile`: each phase gets its own time, systems are
// named and timed, and pacing waits are kept out of the work figures.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "platform/Behaviour.h"
#include "platform/Engine.h"
#include "platform/Log.h"

namespace {

using namespace std::chrono_literals;

class SlowUpdate : public kw::Behaviour {
 protected:
  void update() override { std::this_thread::sleep_for(12ms); }
};

// Waits in its render hook the way a window paces frames, and says so. The sleeps are long
// against the margins so that a loaded machine's preemption cannot blur which phase slept.
class PacedSystem : public kw::EngineSystem {
 public:
  void render(kw::Engine& engine) override {
    const auto t0 = std::chrono::steady_clock::now();
    std::this_thread::sleep_for(16ms);
    engine.addIdleTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
  }
};

TEST(FrameProfile, PhasesAndSystemsAreTimedAndPacingIsNotWork) {
  kw::log::setConsole(false);
  kw::Engine engine;
  EXPECT_EQ(engine.profile(), nullptr) << "off by default";
  engine.scene().createObject("slow")->addComponent<SlowUpdate>();
  engine.setProfiling(true);
  engine.addSystem(std::make_unique<PacedSystem>());  // added while profiling: named too
  engine.runFrames(5);

  const kw::FrameProfile* p = engine.profile();
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p->frames(), 5u);
  EXPECT_GE(p->phase(kw::FrameProfile::Update).medianUs, 12000.0);
  EXPECT_LT(p->phase(kw::FrameProfile::Tweens).medianUs, 6000.0) << "the sleep belongs to update only";
  EXPECT_GE(p->idle().medianUs, 16000.0);
  EXPECT_LT(p->phase(kw::FrameProfile::Render).medianUs, 8000.0) << "the paced wait is not render work";
  EXPECT_LT(p->total().medianUs, p->phase(kw::FrameProfile::Update).medianUs + 8000.0);

  bool named = false;
  for (size_t i = 0; i < p->systemCount(); ++i)
    if (p->systemName(i) == "PacedSystem") {
      named = true;
      EXPECT_LT(p->system(i).medianUs, 8000.0);
    }
  EXPECT_TRUE(named) << p->report();
  EXPECT_NE(p->report().find("update"), std::string::npos);

  engine.setProfiling(false);
  EXPECT_EQ(engine.profile(), nullptr);
}

}  // namespace
