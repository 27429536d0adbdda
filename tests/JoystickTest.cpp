// The joystick under real finger events on the in-game screen: the vector it reports in
// floating and static modes, where its base and knob go, and silence while the screen is
// hidden.
#include <gtest/gtest.h>

#include "PlayerTestScene.h"

using namespace Quorvel;
using gametest::Playing;
using Action = UiJoystick::e_Action;

namespace {

struct Recorded {
  glm::vec2 v;
  Action action;
};

// Records every onMove call in order, so a test can check how many came and with what action. The
// listener captures this, so the scene has to stay where it was built.
struct JoystickScene : Playing {
  std::vector<Recorded> events;
  JoystickScene() {
    joystick()->onMove.add([this](glm::vec2 v, Action a) { events.push_back({v, a}); });
  }
  // World positions of base and knob are compared directly with finger positions in screen pixels.
  glm::vec3 basePos() { return joystick()->iBg->transform().position(); }
  glm::vec3 knobPos() { return joystick()->iPoint->transform().position(); }
  bool baseShown() { return joystick()->iBg->gameObject().activeInHierarchy(); }
};

// The default tolerance suits vectors measured in radii; positions in pixels are compared with
// 0.01.
void expectNear(glm::vec2 a, glm::vec2 b, float tol = 1e-3f) {
  EXPECT_NEAR(a.x, b.x, tol);
  EXPECT_NEAR(a.y, b.y, tol);
}

}  // namespace

TEST(Joystick, DragsGiveTheVectorAndPlaceBaseAndKnob) {
  // A floating base follows once the finger is more than one radius away: at 3 radii it ends at 3
  // - 1 = 2, the knob stays under the finger and the vector has length 1. A static base stays at
  // the touch point and the knob stops at 1 radius, but the vector is not cut and reads 2.
  struct Case {
    const char* name;
    bool isStatic;
    float radii;      // straight drag to the right, in radii
    glm::vec2 v;      // last vector
    float baseRadii;  // where the base ends, from the touch point
    float knobRadii;  // where the knob ends, from the touch point
  } cases[] = {
      {"floating, 3 radii", false, 3, {1, 0}, 2, 3},
      {"floating, half a radius", false, 0.5f, {0.5f, 0}, 0, 0.5f},
      {"static, 2 radii", true, 2, {2, 0}, 0, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    JoystickScene s;
    s.joystick()->isStatic = c.isStatic;
    const float R = s.radius();
    const glm::vec2 at = s.centre();
    EXPECT_FALSE(s.baseShown());
    s.fingerDown(at);
    s.frames(1);
    ASSERT_EQ(s.events.size(), 1u);
    EXPECT_EQ(s.events[0].action, Action::BEGAN);
    expectNear(s.events[0].v, {0, 0});
    EXPECT_TRUE(s.baseShown());
    // In steps, as a finger moves.
    for (int i = 1; i <= 6; ++i) {
      s.fingerMove(at + glm::vec2(c.radii * R * i / 6.0f, 0));
      s.frames(1);
    }
    EXPECT_EQ(s.events.back().action, Action::EXECUTING);
    expectNear(s.events.back().v, c.v);
    expectNear(glm::vec2(s.basePos()), at + glm::vec2(c.baseRadii * R, 0), 0.01f);
    expectNear(glm::vec2(s.knobPos()), at + glm::vec2(c.knobRadii * R, 0), 0.01f);
    // Lifting the finger reports the last vector again and not zero, and hides the base.
    s.fingerUp(at + glm::vec2(c.radii * R, 0));
    s.frames(1);
    EXPECT_EQ(s.events.back().action, Action::ENDED);
    expectNear(s.events.back().v, c.v);
    EXPECT_FALSE(s.baseShown());
  }
}

TEST(Joystick, FloatingVectorPointsFromBaseToFingerWithLengthUpToOne) {
  JoystickScene s;
  const float R = s.radius();
  const glm::vec2 at = s.centre();
  s.fingerDown(at);
  s.frames(1);
  // The three lengths are 0.5, 1 and 2.5 radii. The first two leave the base in place and give the
  // move itself; the last pulls the base 1.5 radii along, to (-1.2, -0.9), and gives (-0.8, -0.6).
  const glm::vec2 moves[] = {{0.3f, 0.4f}, {-0.6f, 0.8f}, {-2.0f, -1.5f}};
  for (glm::vec2 m : moves) {
    s.fingerMove(at + m * R);
    s.frames(1);
    const glm::vec2 v = s.events.back().v;
    // Read after the frame, because the move may have shifted the base.
    const glm::vec2 base(s.basePos());
    const glm::vec2 finger = at + m * R;
    EXPECT_NEAR(glm::length(v), std::min(1.0f, glm::distance(base, finger) / R), 1e-3f);
    expectNear(v * R, finger - base, 0.01f);
  }
  s.fingerUp(at);
  s.frames(1);
}

TEST(Joystick, TapAtOnePointBeginsAndEndsAtZero) {
  JoystickScene s;
  // Both events are pushed before a single frame runs, so the press and the release must each be
  // reported, with no EXECUTING between them.
  s.fingerDown(s.centre());
  s.fingerUp(s.centre());
  s.frames(1);
  ASSERT_EQ(s.events.size(), 2u);
  EXPECT_EQ(s.events[0].action, Action::BEGAN);
  EXPECT_EQ(s.events[1].action, Action::ENDED);
  expectNear(s.events[0].v, {0, 0});
  expectNear(s.events[1].v, {0, 0});
}

TEST(Joystick, RadiusFollowsTheScreenHeight) {
  kw::EngineSettings small;
  small.screenHeight = 1920;
  small.screenWidth = 892;
  gametest::GameScene g(small);
  g.load();
  g.frames(3);
  g.press("Game/MenuHome/bPlay");
  g.frames(2);
  UiJoystick* j = Quorvel::QVBehaviour::GAME->menuGame->uiJoystick.get();
  std::vector<glm::vec2> vs;
  j->onMove.add([&](glm::vec2 v, Action) { vs.push_back(v); });
  auto& in = g.engine->input();
  in.push({kw::PointerEvent::Type::Down, 0, {500, 500}});
  g.frames(1);
  // 300 px is 2.1 times the radius on this screen, so the base has to move and the vector reaches
  // length 1.
  in.push({kw::PointerEvent::Type::Move, 0, {800, 500}});
  g.frames(1);
  // R = 200 x 1920 / 2688 = 142.857 px: the base trails the finger at R.
  EXPECT_NEAR(j->startPos().x, 657.143f, 0.01f);
  expectNear(vs.back(), {1, 0});
  in.push({kw::PointerEvent::Type::Up, 0, {800, 500}});
  g.frames(1);
}

TEST(Joystick, HiddenScreenHearsNothingAndOnMoveV3IsNeverRaised) {
  gametest::GameScene g;
  g.load();
  g.frames(3);  // home screen: the in-game screen is hidden
  UiJoystick* j = Quorvel::QVBehaviour::GAME->menuGame->uiJoystick.get();
  int moves = 0, v3 = 0;
  j->onMove.add([&](glm::vec2, Action) { ++moves; });
  j->onMoveV3.add([&](glm::vec2, Action) { ++v3; });
  auto& in = g.engine->input();
  in.push({kw::PointerEvent::Type::Down, 0, {300, 300}});
  g.frames(1);
  in.push({kw::PointerEvent::Type::Move, 0, {600, 300}});
  g.frames(1);
  in.push({kw::PointerEvent::Type::Up, 0, {600, 300}});
  g.frames(1);
  EXPECT_EQ(moves, 0);
  EXPECT_FALSE(j->iBg->gameObject().activeSelf());
  Player* p = Quorvel::QVBehaviour::PLAYER.get();
  EXPECT_TRUE(p->character->rb->isKinematic()) << "a drag at home does not start the character";

  // In play the same drag steers, and still nothing raises onMoveV3.
  g.press("Game/MenuHome/bPlay");
  g.frames(2);
  in.push({kw::PointerEvent::Type::Down, 0, {300, 300}});
  g.frames(1);
  in.push({kw::PointerEvent::Type::Move, 0, {600, 300}});
  g.frames(1);
  // The counters are not reset: moves was still 0 after the drag at home, so any count comes from
  // the second drag.
  EXPECT_GT(moves, 0);
  EXPECT_FALSE(p->character->rb->isKinematic()) << "the first drag makes the body simulated";
  EXPECT_TRUE(p->character->animator->getBool("Run"));
  in.push({kw::PointerEvent::Type::Up, 0, {600, 300}});
  g.frames(1);
  // Checked last so that it covers both drags, at home and in play.
  EXPECT_EQ(v3, 0);
}
