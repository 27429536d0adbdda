// Costumes on the character (SetNewPyjama) and Grandma's knitting chain that puts them on:
// the cloth, its flight, the transformation effect and overlapping chains.
#include <gtest/gtest.h>

#include <glm/gtx/string_cast.hpp>
#include <set>

#include "PlayerTestScene.h"
#include "core/ResourcesManager.h"
#include "platform/physics/Collider.h"
#include "platform/render/AnimationController.h"
#include "platform/render/MeshRenderer.h"

using namespace Quorvel;
using gametest::Playing;
using Costumes = Game::Costumes;

namespace {

// The costume pieces shown now, by costume.
std::set<int> shownCostumes(Player& p) {
  std::set<int> shown;
  // A costume counts as shown as soon as one of its pieces is active, so a result of just one
  // index proves no other costume left a piece behind. Empty piece references are skipped.
  for (size_t i = 0; i < p.pyjamaCostumes.size(); ++i)
    for (auto& piece : p.pyjamaCostumes[i]->costumeElements)
      if (piece && piece->activeSelf()) shown.insert(static_cast<int>(i));
  return shown;
}

}  // namespace

TEST(Costumes, SixCostumesInOrderEachWithItsOwnLook) {
  Playing s;
  Player& p = *s.player();
  ASSERT_EQ(p.pyjamaCostumes.size(), 6u);
  // The order of the enum values, which SetNewPyjama and the saved setting use as an index into
  // the list; a costume moved in the list would dress the character in another one.
  const char* order[] = {"Bear", "Cat", "Rabbit", "Frog", "Mouse", "Bird"};
  std::set<std::string> looks;
  for (int i = 0; i < 6; ++i) {
    SCOPED_TRACE(order[i]);
    PyjamaCostume& c = *p.pyjamaCostumes[i];
    EXPECT_EQ(c.gameObject().name(), order[i]) << "list index = costume value";
    EXPECT_GE(c.costumeElements.size(), 2u) << "pieces of its own";
    for (auto& piece : c.costumeElements) EXPECT_TRUE(piece) << "every piece is on the model";
    // Both colours are joined as text because glm vectors have no ordering for a std::set. Two
    // costumes may share one colour and still count as different.
    looks.insert(glm::to_string(c.colorBody) + glm::to_string(c.colorBelly));
  }
  EXPECT_EQ(looks.size(), 6u) << "six different colourings";
}

TEST(Costumes, SetNewPyjamaPutsOnOnlyOneCostumeAndTakesItOff) {
  Playing s;
  Player& p = *s.player();
  kw::MeshRenderer& skin = *s.character()->SMRenderer;
  // Each row's "before" is the "wear" of the row above, so the steps must stay in order. They
  // cover changing directly from one costume to another as well as undressing between two.
  struct Step {
    Costumes wear;
    Costumes before;
  } steps[] = {{Costumes::cat, Costumes::none},  {Costumes::rabbit, Costumes::cat}, {Costumes::bird, Costumes::rabbit},
               {Costumes::none, Costumes::bird}, {Costumes::bear, Costumes::none},  {Costumes::none, Costumes::bear}};
  for (const Step& st : steps) {
    const int id = static_cast<int>(st.wear);
    SCOPED_TRACE(id);
    ASSERT_EQ(p.currentCostume, st.before);
    p.SetNewPyjama(st.wear);
    EXPECT_EQ(p.currentCostume, st.wear);
    EXPECT_EQ(s.prefs().getInt("CURRENT_PYJAMA1"), id) << "saved, -1 included";
    if (st.wear == Costumes::none) {
      EXPECT_TRUE(shownCostumes(p).empty());
      // Undressing also has to undo the costume's body size and put the same plain colour back in
      // both material slots.
      EXPECT_EQ(s.body().localScale(), glm::vec3(1.0f));
      EXPECT_EQ(skin.color(1), p.charaMat);
      EXPECT_EQ(skin.color(2), p.charaMat);
    } else {
      // Indexed only in this branch, since none is -1 and has no entry in the list.
      const PyjamaCostume& c = *p.pyjamaCostumes[id];
      EXPECT_EQ(shownCostumes(p), std::set<int>{id}) << "only its own pieces";
      EXPECT_EQ(s.body().localScale(), glm::vec3(c.sizeMultiplier));
      EXPECT_EQ(skin.color(1), c.colorBody);
      EXPECT_EQ(skin.color(2), c.colorBelly);
    }
  }
}

TEST(Costumes, TakingTheCatOffStopsTheWallDetection) {
  Playing s;
  Player& p = *s.player();
  kw::GameObject* wall = s.engine->scene().createObject("Wall");
  wall->setTag("Climbable");
  // Centred at half its height of 3, so it stands on y = 0.
  wall->transform().setPosition({0, 1.5f, -12});
  wall->transform().setLocalScale({6, 3, 1});
  wall->addComponent<kw::BoxCollider>();
  s.hold({0, 0.2f});  // facing the wall, slowly
  s.run(0.1);
  p.SetNewPyjama(Costumes::none);
  s.run(0.2);
  EXPECT_FALSE(p.canClimb) << "a costume other than the cat never sets it";
  p.SetNewPyjama(Costumes::cat);
  s.run(0.1);
  EXPECT_TRUE(p.canClimb) << "the cat sees the wall ahead";
  p.SetNewPyjama(Costumes::frog);
  s.run(0.1);
  // canClimb keeps its last value after the change of costume; nothing but the cat's own look at
  // the wall renews it.
  EXPECT_TRUE(p.canClimb) << "kept while no cat looks";
  s.hold({0, -0.2f});  // turn away: only the cat updates it
  s.run(0.1);
  // Still true with the character's back to the wall, so the flag alone does not say that a wall
  // is ahead now.
  EXPECT_TRUE(p.canClimb);
  p.SetNewPyjama(Costumes::cat);
  s.run(0.1);
  EXPECT_FALSE(p.canClimb) << "the cat turned away clears it";
}

TEST(Grandma, WorkKnitsAClothThatFliesOntoTheCharacterAndDressesIt) {
  Playing s;
  Grandma& nana = *s.grandma();
  const glm::vec4 red(0.9f, 0.1f, 0.1f, 1.0f);
  // The last argument is how long, in seconds, the cloth stays in her hands before it leaves.
  nana.Work(red, static_cast<int>(Costumes::frog), 0.1f);
  // Asked before any frame has run, while the trigger is still waiting; the next frame turns it
  // into the playing motion.
  EXPECT_TRUE(nana.animator->getTrigger("Work"));
  s.frames(1);
  EXPECT_TRUE(nana.animator->playing("Work")) << "the knitting motion plays";
  ASSERT_EQ(nana.clothPos->childCount(), 1u) << "a cloth in her hands";
  kw::GameObject& cloth = nana.clothPos->child(0)->gameObject();
  EXPECT_EQ(cloth.getComponentInChildren<kw::MeshRenderer>()->color(0), red);
  // Past the 0.1 s in her hands but well short of the 0.6 s at which the character is dressed, so
  // the cloth is caught in flight.
  s.run(0.15);
  EXPECT_EQ(cloth.transform().parent(), &s.body()) << "on its way to the character";
  EXPECT_EQ(s.player()->currentCostume, Costumes::none);
  s.run(0.5);
  EXPECT_EQ(s.player()->currentCostume, Costumes::frog) << "0.1 + 0.5 s after the call";
  EXPECT_EQ(s.prefs().getInt("CURRENT_PYJAMA1"), 3);
  // The frog's burst rides on the character for 3 s.
  kw::Transform* fx = nullptr;
  for (kw::Transform* c : s.body().children())
    if (c->gameObject().name() == "FxTransformationFrog") fx = c;
  ASSERT_NE(fx, nullptr);
  // A Ref turns false once its object is destroyed, whereas the plain pointer could not be asked
  // after that.
  kw::Ref<kw::GameObject> fxRef(&fx->gameObject());
  // The burst began at about 0.6 s, shortly before this point, so 3.1 s more takes it past its
  // end.
  s.run(3.1);
  EXPECT_FALSE(fxRef) << "removed after 3 s";
}

TEST(Grandma, OverlappingChainsEachRunTheirCourseAndTheLaterEndingOneWins) {
  Playing s;
  Grandma& nana = *s.grandma();
  // Ends at 2.5 + 0.5 = 3.0 s.
  nana.Work({1, 0, 0, 1}, static_cast<int>(Costumes::bear), 2.5f);  // a craft
  s.run(0.2);
  // Starts at 0.2 s and ends at 0.2 + 0.1 + 0.5 = 0.8 s, long before the bear's chain.
  nana.Work({0, 0, 1, 1}, static_cast<int>(Costumes::mouse), 0.1f);  // then an equip
  s.frames(1);
  EXPECT_EQ(nana.clothPos->childCount(), 2u) << "two cloths in her hands";
  // About 0.9 s in all: the mouse is on and the bear's cloth has not left yet. The next wait goes
  // past 3.0 s.
  s.run(0.7);
  EXPECT_EQ(s.player()->currentCostume, Costumes::mouse) << "the equip ends first";
  s.run(2.2);
  EXPECT_EQ(s.player()->currentCostume, Costumes::bear) << "the craft ends last and wins";
  EXPECT_EQ(nana.clothPos->childCount(), 0u);
}

TEST(Grandma, OnlyThePlayerAtHerSideShowsAndHidesHerButtons) {
  Playing s;
  MenuGame& menu = *s.menu();
  kw::GameObject* ball = s.engine->scene().createObject("Ball");
  ball->transform().setPosition({0, 1, -10});
  ball->addComponent<kw::SphereCollider>()->setTrigger(false);
  ball->addComponent<kw::Rigidbody>()->setUseGravity(false);
  // Kinematic and without gravity, the ball stays where the test puts it, so only the test moves
  // it in or out.
  ball->getComponent<kw::Rigidbody>()->setKinematic(true);
  // Lets the physics see the ball outside first, so that the move that follows is an entry.
  s.frames(2);
  ball->transform().setPosition({0, 1, -6.5f});  // into her volume
  s.run(0.7);
  EXPECT_EQ(menu._iButtonPush->localScale(), glm::vec3(0.0f)) << "a ball shows nothing";

  s.hold({0, 1});
  float overshoot = 0;
  // Walks until the button is full size; the limit of 240 frames ends the loop if she is never
  // reached.
  for (int i = 0; i < 240 && menu._iButtonPush->localScale().x < 1.0f; ++i) s.frames(1);
  s.release();
  // The peak is sampled while the time runs, because the scale settles at 1 and its end value
  // would not show the overshoot.
  s.run(0.6, [&] { overshoot = std::max(overshoot, menu._iButtonPush->localScale().x); });
  EXPECT_GT(overshoot, 1.01f) << "the grow overshoots";
  EXPECT_NEAR(menu._iButtonPush->localScale().x, 1.0f, 1e-4f);
  EXPECT_NEAR(menu._iButtonPyjama->localScale().x, 1.0f, 1e-4f);

  // The player is still at her side, so the buttons must stay although something has left her
  // volume.
  ball->transform().setPosition({0, 1, -20});  // a ball leaving hides nothing
  s.run(0.6);
  EXPECT_NEAR(menu._iButtonPush->localScale().x, 1.0f, 1e-4f);

  s.hold({0, -1});
  // Time enough both to walk out of her volume and for the buttons to shrink to exactly zero.
  s.run(1.5);
  s.release();
  EXPECT_EQ(menu._iButtonPush->localScale(), glm::vec3(0.0f)) << "the player walked away";
  EXPECT_EQ(menu._iButtonPyjama->localScale(), glm::vec3(0.0f));
}
