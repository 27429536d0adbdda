// Tweens: end values, eases, loops, completion, kills and the time scale.
#include <gtest/gtest.h>

#include "platform/Engine.h"
#include "platform/Log.h"

namespace {

class Tweens : public ::testing::Test {
 protected:
  void SetUp() override {
    kw::log::setConsole(false);
    obj = engine.scene().createObject("o");
  }
  // Goes through obj on each call, so it must not be used once the object is destroyed.
  kw::Transform& t() { return obj->transform(); }
  kw::Engine engine;
  kw::GameObject* obj = nullptr;
};

TEST_F(Tweens, ReachTheirEndValueAndCompleteOnce) {
  int done = 0;
  // No ease is set, so the default out-quad applies: at half time it is 1 - 0.5 * 0.5 = 0.75 of
  // the way, x about 2.25, between the two bounds checked below.
  engine.tweens().move(t(), {3, 0, 0}, 0.5f).onComplete([&] { ++done; });
  engine.tweens().scale(t(), 2.0f, 0.5f).setEase(kw::Ease::OutBack);
  engine.tweens().localRotateAdd(t(), {0, 360, 0}, 0.5f).setEase(kw::Ease::Linear);
  engine.runSeconds(0.25);
  EXPECT_GT(t().position().x, 1.5f);  // out-quad is past half way at half time
  EXPECT_LT(t().position().x, 3.0f);
  // Brings the total to 0.75 s, past the 0.5 s length: the surplus time must not carry the values
  // beyond their ends.
  engine.runSeconds(0.5);
  EXPECT_NEAR(t().position().x, 3.0f, 1e-5);
  EXPECT_NEAR(t().localScale().y, 2.0f, 1e-5);
  EXPECT_NEAR(t().forward().z, 1.0f, 1e-4);  // a full turn ends where it began
  EXPECT_EQ(done, 1);
  EXPECT_EQ(engine.tweens().size(), 0u);

  // A zero-length tween (a move to where the object already is) still lands and completes.
  engine.tweens().move(t(), {5, 0, 0}, 0.0f).onComplete([&] { ++done; });
  engine.runFrames(2);
  EXPECT_NEAR(t().position().x, 5.0f, 1e-5);
  EXPECT_EQ(done, 2);
}

TEST_F(Tweens, JumpArcsAndLandsOnTheEnd) {
  // One jump, 2 units high, lasting a second: the top comes at half time, and 1.1 s in total is
  // enough to land.
  engine.tweens().jump(t(), {4, 0, 0}, 2.0f, 1, 1.0f);
  engine.runSeconds(0.5);
  EXPECT_NEAR(t().position().y, 2.0f, 0.1f);
  engine.runSeconds(0.6);
  EXPECT_NEAR(t().position().x, 4.0f, 1e-5);
  EXPECT_NEAR(t().position().y, 0.0f, 1e-5);
}

TEST_F(Tweens, EasesStartAtZeroAndEndAtOne) {
  for (kw::Ease e : {kw::Ease::Linear, kw::Ease::OutQuad, kw::Ease::OutBack, kw::Ease::InOutSine, kw::Ease::InOutQuad,
                     kw::Ease::OutBounce, kw::Ease::OutElastic}) {
    // An ease that began off 0 would make the object jump on its first frame, and one that ended
    // off 1 would miss the target.
    EXPECT_NEAR(kw::evaluateEase(e, 0.0f), 0.0f, 1e-5) << static_cast<int>(e);
    EXPECT_NEAR(kw::evaluateEase(e, 1.0f), 1.0f, 1e-5) << static_cast<int>(e);
  }
  EXPECT_GT(kw::evaluateEase(kw::Ease::OutBack, 0.7f), 1.0f);  // it overshoots
}

TEST_F(Tweens, InfiniteYoyoGoesBackAndForthAndNeverCompletes) {
  bool completed = false;
  engine.tweens()
      .localMove(t(), {0, 1, 0}, 0.5f)
      .setEase(kw::Ease::Linear)
      .setLoops(-1, kw::LoopType::Yoyo)
      .onComplete([&] { completed = true; });
  // Each leg covers 1 unit in 0.5 s, so the tolerance of 0.05 forgives being 25 ms away from the
  // turning point.
  engine.runSeconds(0.5);
  EXPECT_NEAR(t().localPosition().y, 1.0f, 0.05f);
  engine.runSeconds(0.5);
  EXPECT_NEAR(t().localPosition().y, 0.0f, 0.05f);
  // Twenty more legs: the tween must still be listed and its callback silent.
  engine.runSeconds(10.0);
  EXPECT_FALSE(completed);
  EXPECT_EQ(engine.tweens().size(), 1u);
}

TEST_F(Tweens, KillStopsWithoutCompletingAndTweensDieWithTheirTarget) {
  int done = 0;
  engine.tweens().move(t(), {5, 0, 0}, 1.0f).onComplete([&] { ++done; });
  engine.runSeconds(0.2);
  float x = t().position().x;
  EXPECT_EQ(engine.tweens().kill(t()), 1);
  engine.runSeconds(1.0);
  // Compared exactly: a killed tween may not write the position even once more.
  EXPECT_EQ(t().position().x, x);
  EXPECT_EQ(done, 0);

  engine.tweens().move(t(), {5, 0, 0}, 1.0f).onComplete([&] { ++done; });
  // The running tween has to notice that its target is gone, leave the list and skip onComplete.
  engine.scene().destroy(obj);
  engine.runSeconds(2.0);
  EXPECT_EQ(done, 0);
  EXPECT_EQ(engine.tweens().size(), 0u);
}

TEST_F(Tweens, TimeScaleZeroFreezesScaledTweensOnly) {
  kw::GameObject* other = engine.scene().createObject("other");
  engine.tweens().move(t(), {1, 0, 0}, 0.5f);
  engine.tweens().move(other->transform(), {1, 0, 0}, 0.5f).setUnscaled();
  engine.time().timeScale = 0.0f;
  engine.runSeconds(1.0);
  // Exactly zero, since the scaled tween gets no time at all, while the unscaled one runs its 0.5
  // s to the end.
  EXPECT_EQ(t().position().x, 0.0f);
  EXPECT_NEAR(other->transform().position().x, 1.0f, 1e-5);
}

}  // namespace
