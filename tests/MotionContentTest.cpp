// The motions the game's content defines for the character and Grandma: each parameter the
// game sets moves the parts it should, and the figure comes back to rest afterwards.
#include <gtest/gtest.h>

#include <glm/gtx/quaternion.hpp>

#include "PlayerTestScene.h"
#include "platform/render/AnimationController.h"

using namespace Quorvel;
using gametest::Playing;

namespace {

// Given inverse(rest) * current, this is how far a part has turned from rest, whatever the axis.
float degreesOf(const glm::quat& q) { return glm::degrees(glm::angle(q)); }

// Searches direct children only. A missing part is recorded as a failure, and the root is returned
// so that the caller still has a valid reference.
kw::Transform& part(kw::Transform& root, const std::string& name) {
  for (kw::Transform* c : root.children())
    if (c->gameObject().name() == name) return *c;
  ADD_FAILURE() << "no part " << name;
  return root;
}

}  // namespace

TEST(MotionContent, EachCharacterMotionMovesItsPartsAndEasesBack) {
  struct Case {
    const char* param;
    bool trigger;
    const char* part;
  } cases[] = {{"Run", false, "LegL"}, {"Push", false, "ArmL"}, {"Climb", false, "ArmR"},
               {"Fly", false, "ArmL"}, {"Punch", true, "ArmR"}, {"Flip", true, "Body"}};
  // One scene serves the whole table, so each motion must be back at Idle before the next case
  // takes its rest pose.
  Playing s;
  kw::AnimationController& anim = *s.character()->animator;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.param);
    kw::Transform& p = part(s.body(), c.part);
    const glm::quat rest = p.localRotation();
    if (c.trigger)
      anim.setTrigger(c.param);
    else
      anim.setBool(c.param, true);
    // A trigger's motion ends by itself, so it is sampled early; a bool holds its state until
    // cleared below.
    s.run(c.trigger ? 0.15 : 0.5);
    EXPECT_EQ(anim.state(), c.param);
    EXPECT_GT(degreesOf(glm::inverse(rest) * p.localRotation()), 5.0f);
    if (!c.trigger) anim.setBool(c.param, false);
    s.run(2.0);
    EXPECT_EQ(anim.state(), "Idle");
    EXPECT_LT(degreesOf(glm::inverse(rest) * p.localRotation()), 1.0f);
  }
}

TEST(MotionContent, PushReachesForwardAndFlyingSpreadsTheArms) {
  Playing s;
  kw::AnimationController& anim = *s.character()->animator;
  kw::Transform& armL = part(s.body(), "ArmL");
  kw::Transform& armR = part(s.body(), "ArmR");
  anim.setBool("Push", true);
  s.run(1.0);
  // An arm hangs along -Y at rest. A z above 0.8 puts it within about 37 degrees of straight
  // ahead; an x beyond 0.5 below means at least 30 degrees off vertical.
  EXPECT_GT((armL.localRotation() * glm::vec3(0, -1, 0)).z, 0.8f) << "arms point forward (+Z)";
  anim.setBool("Push", false);
  anim.setBool("Fly", true);
  s.run(1.0);
  EXPECT_LT((armL.localRotation() * glm::vec3(0, -1, 0)).x, -0.5f) << "the left arm goes out to -X";
  EXPECT_GT((armR.localRotation() * glm::vec3(0, -1, 0)).x, 0.5f);
}

TEST(MotionContent, GrandmaKnitsOnWorkAndWaddlesWhilePushed) {
  Playing s;
  Grandma& nana = *s.grandma();
  kw::Transform& arm = part(nana.transform(), "ArmL");
  const glm::quat rest = arm.localRotation();
  nana.animator->setTrigger("Work");
  s.run(0.5);
  EXPECT_EQ(nana.animator->state(), "Work");
  EXPECT_GT(degreesOf(glm::inverse(rest) * arm.localRotation()), 30.0f) << "arms up to knit";
  // Nothing resets the trigger: within 3 s in total the knitting must have ended by itself.
  s.run(2.5);
  EXPECT_LT(degreesOf(glm::inverse(rest) * arm.localRotation()), 1.0f);
  nana.animator->setBool("Run", true);
  s.run(0.5);
  EXPECT_EQ(nana.animator->state(), "Run");
}
