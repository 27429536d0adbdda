// How the character feels under the finger, measured through the real input path (finger
// events on the joystick): speed, stopping and facing, walls, pushing Grandma, climbing in
// the cat costume and flying. The tuned values are listed in docs/player.md.
#include <gtest/gtest.h>

#include "PlayerTestScene.h"
#include "platform/physics/Collider.h"
#include "platform/physics/Physics.h"
#include "platform/render/AnimationController.h"

using namespace Quorvel;
using gametest::Playing;

namespace {

float flatAngle(glm::vec3 a, glm::vec3 b) {
  a.y = b.y = 0;
  return glm::degrees(std::acos(glm::clamp(glm::dot(glm::normalize(a), glm::normalize(b)), -1.0f, 1.0f)));
}

kw::GameObject* staticBox(Playing& s, const char* name, glm::vec3 centre, glm::vec3 size, const char* tag) {
  kw::GameObject* o = s.engine->scene().createObject(name);
  o->setTag(tag);
  o->transform().setPosition(centre);
  o->transform().setLocalScale(size);
  o->addComponent<kw::BoxCollider>();
  return o;
}

// Runs to Grandma and presses push; returns once she rides on the character.
void startPushing(Playing& s) {
  s.hold({0, 1});
  for (int i = 0; i < 240 && glm::distance(s.body().position(), s.grandma()->transform().position()) > 2.3f; ++i)
    s.frames(1);
  s.release();
  s.run(0.6);
  ASSERT_TRUE(s.press("Game/MenuGame/MenuGrandma/bPushGrandma"));
  s.run(0.7);
  ASSERT_EQ(s.grandma()->transform().parent(), &s.body());
}

}  // namespace

TEST(PlayerFeel, FullDeflectionReachesASteadySpeedFacesTheRunAndStopsOnRelease) {
  const glm::vec2 directions[] = {{1, 0}, {0, -1}, {-0.7071f, 0.7071f}};
  for (glm::vec2 d : directions) {
    SCOPED_TRACE(testing::Message() << "joystick " << d.x << ", " << d.y);
    Playing s;
    s.hold(d);
    s.run(0.5);
    const float early = glm::length(s.flatVelocity());
    EXPECT_GE(early, 3.0f);
    EXPECT_LE(early, 6.0f);
    s.run(0.5);
    const float later = glm::length(s.flatVelocity());
    EXPECT_NEAR(later, early, 0.1f * early) << "already steady at 0.5 s";
    // Joystick right is world +x, up is world +z; the character faces the way it runs.
    const glm::vec3 way(d.x, 0, d.y);
    EXPECT_LT(flatAngle(s.flatVelocity(), way), 3.0f);
    EXPECT_LT(flatAngle(s.body().forward(), way), 1.0f);
    EXPECT_GT(s.body().up().y, 0.999f) << "upright";
    EXPECT_TRUE(s.character()->animator->getBool("Run"));

    s.release();
    s.run(0.5);
    EXPECT_LT(glm::length(s.flatVelocity()), 0.05f) << "stopped within 0.5 s";
    EXPECT_FALSE(s.character()->animator->getBool("Run"));
    EXPECT_EQ(s.player()->pan(), glm::vec2(0.0f));
    EXPECT_GT(s.body().up().y, 0.999f);
  }
}

TEST(PlayerFeel, RunningIntoAWallStopsAtItUpright) {
  Playing s;  // level 0: the right wall's inner face is at x = 7.5
  s.hold({1, 0});
  float maxX = 0;
  s.run(4.0, [&] { maxX = std::max(maxX, s.body().position().x); });
  EXPECT_LT(maxX, 7.5f - 0.25f) << "the capsule (radius 0.4) hardly dents the wall";
  EXPECT_GT(maxX, 7.0f) << "reached it";
  EXPECT_GT(s.body().up().y, 0.999f);
  EXPECT_NEAR(s.body().position().y, 0.0f, 0.05f);
}

TEST(PlayerFeel, PushingGrandmaGoesAtTwoThirdsAndCarriesHerAlong) {
  Playing s;
  for (int i = 0; i < 4; ++i) s.data()->NextTutoStep();  // past the tutorial: cancel is offered
  s.hold({1, 0});
  s.run(1.0);
  const float normal = glm::length(s.flatVelocity());
  s.release();
  s.run(0.5);
  s.body().setPosition({0, 0, -15});
  s.frames(2);
  startPushing(s);
  Grandma* nana = s.grandma();
  EXPECT_TRUE(s.player()->moveGrandma);
  EXPECT_TRUE(nana->fxAttraction->activeSelf());
  EXPECT_TRUE(nana->animator->getBool("Run"));
  EXPECT_TRUE(s.character()->animator->getBool("Push"));
  const float apart = glm::distance(s.body().position(), nana->transform().position());

  // Turn her around and push her across the level.
  s.hold({-1, 0});
  s.run(1.2);
  const float pushing = glm::length(s.flatVelocity());
  EXPECT_NEAR(pushing / normal, 2.0f / 3.0f, 0.06f);
  EXPECT_NEAR(glm::distance(s.body().position(), nana->transform().position()), apart, 0.05f);
  EXPECT_LT(flatAngle(nana->transform().forward(), {-1, 0, 0}), 2.0f) << "she turned with the character";
  EXPECT_GT(nana->transform().up().y, 0.999f) << "upright";
  EXPECT_LT(nana->transform().position().x, s.body().position().x) << "in front of the character";
  s.release();

  ASSERT_TRUE(s.press("Game/MenuGame/MenuGrandmaPush/bCancelPushGrandma"));
  s.frames(1);
  EXPECT_EQ(nana->transform().parent(), &s.game()->map()->transform());
  EXPECT_FALSE(s.player()->moveGrandma);
  EXPECT_FALSE(nana->fxAttraction->activeSelf());
  EXPECT_FALSE(nana->animator->getBool("Run"));
}

TEST(PlayerFeel, OnlyTheCatDrivenDiagonallyClimbsAClimbableWall) {
  struct Case {
    Game::Costumes costume;
    glm::vec2 stick;
    bool onTop;
  } cases[] = {
      {Game::Costumes::cat, {0.7071f, 0.7071f}, true},
      {Game::Costumes::cat, {1, 0}, false},  // straight at it: no climbing rate
      {Game::Costumes::bear, {0.7071f, 0.7071f}, false},
      {Game::Costumes::none, {0.7071f, 0.7071f}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "costume " << static_cast<int>(c.costume) << " stick " << c.stick.x);
    Playing s;
    // A wall 3 high and 2 deep across the level, its face 3 m right of the start (0, 0, -15).
    staticBox(s, "Ledge", {4, 1.5f, 0}, {2, 3, 40}, "Climbable");
    s.player()->SetNewPyjama(c.costume);
    s.hold(c.stick);
    // Let go once on top, before the run carries it over the far edge.
    s.run(4.0, [&] {
      if (s.body().position().y > 2.9f && !s.player()->_isClimbing && s.body().position().x > 3.2f) s.release();
    });
    s.run(0.5);
    const glm::vec3 p = s.body().position();
    if (c.onTop) {
      EXPECT_NEAR(p.y, 3.0f, 0.05f) << "standing on top";
      EXPECT_GT(p.x, 3.0f);
      EXPECT_LT(p.x, 5.0f);
      EXPECT_FALSE(s.player()->_isClimbing) << "the climb ended at the top";
      EXPECT_FALSE(s.character()->animator->getBool("Climb"));
      EXPECT_TRUE(s.character()->rb->useGravity());
    } else {
      EXPECT_LT(p.y, 0.1f);
      EXPECT_LT(p.x, 3.0f);
    }
  }
}

TEST(PlayerFeel, FlyingSlowsEveryFallFiveTimesUntilTheFirstLanding) {
  Playing s;
  const glm::vec3 g = kw::Physics::gravity();
  kw::GameObject* crate = s.engine->scene().createObject("Crate");
  crate->transform().setPosition({-4, 30, 5});
  crate->addComponent<kw::BoxCollider>();
  auto* crateBody = crate->addComponent<kw::Rigidbody>();
  s.hold({0, 1});
  s.release();
  s.body().setPosition({0, 8, -15});
  s.frames(1);
  s.player()->StartFlying();
  EXPECT_TRUE(s.player()->isFlying);
  EXPECT_NEAR(kw::Physics::gravity().y, g.y / 5.0f, 1e-5f);
  EXPECT_TRUE(s.character()->animator->getBool("Fly"));
  const float v0 = crateBody->velocity().y;
  s.run(0.5);
  EXPECT_NEAR(crateBody->velocity().y - v0, g.y / 5.0f * 0.5f, 0.1f) << "the crate falls five times slower";

  s.run(4.0, [&] {
    if (s.player()->isFlying) {
      EXPECT_NEAR(kw::Physics::gravity().y, g.y / 5.0f, 1e-5f);
    }
  });
  EXPECT_FALSE(s.player()->isFlying) << "landed";
  EXPECT_EQ(kw::Physics::gravity(), g);
  EXPECT_FALSE(s.character()->animator->getBool("Fly"));
}

TEST(PlayerFeel, AFlyingCharacterThatTouchesAWallLandsAtOnce) {
  Playing s;
  s.hold({1, 0});
  s.run(0.2);
  s.body().setPosition({6.8f, 5, -15});  // high above the ground, next to the right wall
  s.frames(1);
  s.player()->StartFlying();
  s.run(0.3);
  EXPECT_FALSE(s.player()->isFlying);
  EXPECT_EQ(kw::Physics::gravity(), s.player()->gravityBase());
}
