// The world objects on the real scene and physics: the parts from content/Parts are placed
// in the running level, away from its own ground, and the character is walked into them.
#include <gtest/gtest.h>

#include <string>

#include "GameTestScene.h"
#include "audio/SoundManager.h"
#include "core/Cam.h"
#include "core/Game.h"
#include "core/Map.h"
#include "data/DataManager.h"
#include "platform/haptics/HapticsSystem.h"
#include "platform/physics/Collider.h"
#include "platform/physics/Rigidbody.h"
#include "platform/render/AnimationController.h"
#include "platform/render/Billboard.h"
#include "platform/render/PositionConstraint.h"
#include "player/Player.h"
#include "sdk/QVConfig.h"
#include "sdk/QVManager.h"
#include "world/DestroyableObject.h"
#include "world/EndDoor.h"
#include "world/FingerTutoGameobject.h"
#include "world/Hole.h"
#include "world/Nenuphar.h"
#include "world/Water.h"
#include "world/Whirlwind.h"
#include "world/WoolBall.h"

using namespace Quorvel;
using Costumes = Game::Costumes;

namespace {

// Far from the level's own ground and Grandma; the character is kinematic here, so it
// stays where it is put and nothing else moves it.
const glm::vec3 kSite{100.0f, 0.0f, 0.0f};
// Forty metres from kSite along z, clear of the volumes the tests place there, so a walk to this
// point counts as leaving them.
const glm::vec3 kAway{100.0f, 0.0f, -40.0f};

// The common start of these tests, built afresh inside each one. The constructor leaves the game
// in Playing with the character parked at kAway. A test then places parts, runs a frame, sets
// costume and pushing, and walks the character in.
struct World : gametest::GameScene {
  Game* g = nullptr;
  Player* p = nullptr;
  Character* c = nullptr;
  DataManager* data = nullptr;

  World() {
    load();
    // The lookups below go through the player to its character without a null check, so the scene
    // has to be loaded and running by then.
    frames(3);
    g = QVBehaviour::GAME.get();
    p = QVBehaviour::PLAYER.get();
    data = QVBehaviour::DATAMANAGER.get();
    c = p->character.get();
    auto* body = c->gameObject().getComponent<kw::Rigidbody>();
    // With gravity off and the body kinematic, a position set by walk() holds. A test that needs
    // forces to act, as the whirlwind launch does, has to switch kinematic off again.
    body->setKinematic(true);
    body->setUseGravity(false);
    c->rb = body;
    if (!c->animator) c->animator = c->gameObject().getComponent<kw::AnimationController>();
    g->setState(Game::States::Playing);
    // Starting outside makes the first walk to kSite a fresh entry into whatever stands there.
    walk(kAway);
  }

  // Makes an empty parent under the current map. The wool ball test uses it to give several balls
  // the same place among their siblings.
  kw::Transform* group(const std::string& name) {
    return &engine->scene().createObject(name, &g->map()->transform())->transform();
  }
  // Instantiates a content part unrotated, under the map unless a parent is given. A template that
  // does not load records a failure and gives null; errors found while building are reported too,
  // but the root is still returned.
  kw::GameObject* place(const std::string& part, glm::vec3 at, kw::Transform* parent = nullptr) {
    auto tmpl = engine->resources().load<kw::Template>("Parts/" + part);
    EXPECT_TRUE(tmpl) << part;
    if (!tmpl) return nullptr;
    auto r = kw::instantiate(engine->scene(), engine->resources(), *tmpl, at, glm::quat(1, 0, 0, 0),
                             parent ? parent : &g->map()->transform());
    // The streamed message is evaluated only when the expectation fails, so front() is not called
    // on an empty error list.
    EXPECT_TRUE(r.errors.empty()) << part << ": " << r.errors.front().text();
    return r.root;
  }
  /// Puts the character at `at` and lets the physics see it.
  void walk(glm::vec3 at) {
    // The character jumps straight to the point and does not cross the space between, so only
    // volumes at the old and new positions matter.
    c->transform().setPosition(at);
    // These two frames are part of the time a test measures: a wait after walk() starts two frames
    // after the entry.
    frames(2);
  }
  void seconds(double s) { engine->runSeconds(s); }
  /// The sound service has played the effect `clip`.
  bool heard(const char* clip) {
    // Looks for an audio source belonging to the clip. That shows the effect was played at some
    // time, not how often; without a sound manager the answer is false.
    ZezoDuvuz::SoundManager* sound = QVBehaviour::QVMANAGER->soundManager.get();
    return sound && sound->GetEffectAudioSource(clip) != nullptr;
  }
  // Zero means hidden. The part needs a child called Bubble, since the result of find() is used
  // unchecked.
  float bubbleScale(kw::GameObject* o) { return o->transform().find("Bubble")->localScale().x; }
};

}  // namespace

// Every part builds cleanly (the placements below check the parts they use; this catches a
// renamed field or a lost reference in the others).
TEST(WorldParts, EveryPartLoadsWithoutContentErrors) {
  World w;
  for (const char* part : {"WoolBallOrange", "WoolBallCream", "WoolBallBrown", "WoolBallGreen", "WoolBallGrey",
                           "WoolBallPink", "WoolBallYellow", "Nenuphar", "Water", "Hole", "Whirlwind", "Crate", "Rock",
                           "EndDoor", "FingerTuto", "FingerTutoCostume", "CostumeBubble"}) {
    SCOPED_TRACE(part);
    EXPECT_NE(w.place(part, kSite), nullptr);
  }
  // Gives the components of the new parts a chance to run before the log is searched for content
  // errors.
  w.frames(2);
  EXPECT_FALSE(kw::log::contains("content: "));
}

// --- wool balls -------------------------------------------------------------------------

TEST(WoolBalls, ATouchCountsOnceRecordsTheBallAndFliesItAboveTheCharacter) {
  World w;
  QVBehaviour::QVMANAGER->qvConfig->Vibration = true;  // off in the shipped configuration
  auto* haptics = w.engine->system<kw::HapticsSystem>();
  // Emptied so that the size check further down counts this touch alone.
  haptics->clearPlayed();
  kw::GameObject* ball = w.place("WoolBallBrown", kSite);
  auto* wool = ball->getComponent<WoolBall>();
  w.frames(1);
  const int id = wool->woolObjectID();

  // Character and Grandma touch it in the same step.
  w.p->grandma->transform().setPosition(kSite + glm::vec3(0.3f, 0, 0));
  w.walk(kSite);
  // Index 2 is the brown colour's counter. Two bodies touched the ball, yet the count, the record
  // and the vibration must each happen once; the character is the one that carries it off.
  EXPECT_EQ(w.data->GetWoolBalls(2), 1);
  EXPECT_TRUE(w.data->CheckWoolTaken(id, 2));
  EXPECT_FALSE(wool->canBeTake());
  ASSERT_EQ(haptics->played().size(), 1u);
  EXPECT_TRUE(w.heard("WoolPickUp"));
  EXPECT_EQ(ball->transform().parent(), &w.c->transform());

  // The ball destroys itself when its flight ends. The Ref then turns false, whereas the raw
  // pointer may be used only while the Ref still holds.
  kw::Ref<kw::GameObject> ref(ball);
  w.seconds(0.3);
  EXPECT_TRUE(ref);
  // Halfway through the wait the ball still exists but has shrunk; by 0.6 s it must be gone, with
  // the count unchanged.
  EXPECT_LT(ball->transform().localScale().x, 0.6f);
  w.seconds(0.3);
  EXPECT_FALSE(ref);
  EXPECT_EQ(w.data->GetWoolBalls(2), 1);
}

TEST(WoolBalls, WhileGrandmaIsPushedTheBallRidesOnHerForASecond) {
  World w;
  kw::GameObject* ball = w.place("WoolBallPink", kSite);
  w.frames(1);
  // Set before the walk because the ball picks its carrier at the moment of the touch.
  w.p->moveGrandma = true;
  w.walk(kSite);
  EXPECT_EQ(ball->transform().parent(), &w.p->grandma->transform());
  w.p->moveGrandma = false;  // letting go meanwhile changes nothing
  kw::Ref<kw::GameObject> ref(ball);
  // At 0.7 s a ball carried by the character would already be gone (the test above allows it 0.6
  // s). This one is still there and disappears before 1.1 s.
  w.seconds(0.7);
  EXPECT_TRUE(ref);
  EXPECT_EQ(ball->transform().parent(), &w.p->grandma->transform());
  w.seconds(0.4);
  EXPECT_FALSE(ref);
}

TEST(WoolBalls, LifetimeAndTheTakenRecordDecideWhatComesBackOnTheNextLoad) {
  struct Case {
    // In seconds. The cases show that -1 and 0 both mean no expiry, while 5 runs out within the
    // six seconds waited.
    float lifeTime;
    bool take;
    bool goneAfterSixSeconds;
    bool backNextLoad;
  };
  // The last two cases separate expiry from taking: both balls are gone after six seconds, but the
  // one that merely expired returns on the next load, and the taken one does not.
  for (Case k : {Case{-1, false, false, true}, Case{0, false, false, true}, Case{5, false, true, true},
                 Case{5, true, true, false}}) {
    SCOPED_TRACE(testing::Message() << "lifeTime " << k.lifeTime << " take " << k.take);
    World w;
    // A ball first among its siblings; the next load brings two such balls under other
    // parents: they share its record.
    kw::GameObject* ball = w.place("WoolBallCream", kSite, w.group("GroupA"));
    ball->getComponent<WoolBall>()->lifeTime = k.lifeTime;
    w.frames(1);
    kw::Ref<kw::GameObject> ref(ball);
    if (k.take) w.walk(kSite);
    // Done in both kinds of case. A character that took nothing is already here, so for it this
    // only runs two more frames.
    w.walk(kAway);
    w.seconds(6.0);
    EXPECT_EQ(!ref, k.goneAfterSixSeconds);
    // Index 1 is the cream colour's counter. An expired ball adds nothing to it.
    EXPECT_EQ(w.data->GetWoolBalls(1), k.take ? 1 : 0);

    // Held by Ref from the start, because a ball whose record says taken removes itself during the
    // next frames.
    kw::Ref<kw::GameObject> again(w.place("WoolBallCream", kSite, w.group("GroupB")));
    kw::Ref<kw::GameObject> other(w.place("WoolBallCream", kSite, w.group("GroupC")));
    w.frames(2);
    EXPECT_EQ(static_cast<bool>(again), k.backNextLoad);
    EXPECT_EQ(static_cast<bool>(other), k.backNextLoad);
  }
}

// --- the costume bubble and the water-lily ---------------------------------------------

TEST(CostumeGated, WithoutTheCostumeTheBubbleShowsItsIconAndLeavingShrinksIt) {
  World w;
  kw::GameObject* rock = w.place("Rock", kSite);
  w.frames(1);
  auto* icon = rock->transform().find("Bubble/Icon")->gameObject().getComponent<kw::Billboard>();
  EXPECT_TRUE(icon->sprite);  // the bear's icon
  EXPECT_EQ(w.bubbleScale(rock), 0.0f);

  // The rock wants the bear, so the cat gets the bubble and no punch.
  w.p->currentCostume = Costumes::cat;
  // One metre in front is close enough to enter the rock's trigger.
  w.walk(kSite + glm::vec3(0, 0, -1.0f));
  w.seconds(0.6);
  const float shown = w.bubbleScale(rock);
  EXPECT_GT(shown, 1.0f);
  // Full size is 1.25; the extra 0.01 is tolerance.
  EXPECT_LE(shown, 1.26f);
  w.seconds(0.5);  // pulsing between 0.9 and 1 of the full size
  // The lower end of the pulse is 1.25 * 0.9 = 1.125, less a small tolerance.
  EXPECT_GE(w.bubbleScale(rock), 1.25f * 0.9f - 1e-3f);
  EXPECT_FALSE(rock->getComponent<DestroyableObject>()->isActivated());

  w.walk(kAway);
  w.seconds(0.6);
  // Exactly zero, not merely small: the shrinking has to end on its target within 0.6 s.
  EXPECT_EQ(w.bubbleScale(rock), 0.0f);
}

TEST(CostumeGated, TheLilyDipsInItsCostumeSinksWithoutAndActsOnce) {
  struct Case {
    const char* name;
    Costumes costume;
    bool pushing;
    float depth;      // m below the lily after 1 s
    bool colliderOn;  // during the move
    bool used;        // the lily ignores later entries
  };
  // Frog alone gives the 0.25 m dip and uses the lily up. No costume gives the 3.5 m sink. Frog
  // while pushing Grandma mixes the two: the shallow dip, but with the bubble shown and the lily
  // still usable.
  for (Case k :
       {Case{"frog", Costumes::frog, false, 0.25f, true, true}, Case{"none", Costumes::none, false, 3.5f, false, false},
        Case{"frog, pushing Grandma", Costumes::frog, true, 0.25f, true, false}}) {
    SCOPED_TRACE(k.name);
    World w;
    kw::GameObject* lily = w.place("Nenuphar", kSite);
    auto* n = lily->getComponent<Nenuphar>();
    kw::Transform& pad = n->model->transform();
    auto* collider = n->model->getComponent<kw::MeshCollider>();
    w.frames(1);
    // Costume and pushing go in before the walk, since the lily decides on entry which movement to
    // make.
    w.p->currentCostume = k.costume;
    w.p->moveGrandma = k.pushing;
    w.walk(kSite + glm::vec3(0, 0.1f, 0));
    // The collider goes off for the deep sink only; during the shallow dip the pad stays solid.
    EXPECT_EQ(collider->enabled(), k.colliderOn);
    EXPECT_EQ(n->isActivated(), k.used);
    // The bubble stays hidden only for a frog with free hands.
    EXPECT_EQ(w.bubbleScale(lily) > 0.0f, k.costume != Costumes::frog || k.pushing);
    // Together with the two frames of walk() this lands at about one second, the bottom of the
    // movement.
    w.seconds(0.98);
    // kSite lies at height 0, so the pad's world height is the negative depth.
    EXPECT_NEAR(pad.position().y, -k.depth, 0.05f);
    // At the bottom it springs back on its own, its collider on again at the end.
    w.seconds(0.6);
    EXPECT_NEAR(pad.position().y, 0.0f, 1e-3f);
    EXPECT_TRUE(collider->enabled());

    // Another entry, now without the costume: a used lily stays put.
    w.walk(kAway);
    w.p->currentCostume = Costumes::none;
    w.p->moveGrandma = false;
    w.walk(kSite + glm::vec3(0, 0.1f, 0));
    w.seconds(0.5);
    // After half a second an unused lily is on its way down to 3.5 m and already below 0.5 m. A
    // used one has not moved.
    EXPECT_EQ(pad.position().y < -0.5f, !k.used);
  }
}

// No costume is put on, so this is the deep sink. Passing 0.5 m after 0.3 s confirms it, as the
// dip in costume ends at 0.25 m. Leaving must cancel the rest of the way down and still restore
// both height and collider.
TEST(CostumeGated, LeavingTheLilyEarlyStopsTheSinkAndBringsItBack) {
  World w;
  kw::GameObject* lily = w.place("Nenuphar", kSite);
  auto* n = lily->getComponent<Nenuphar>();
  w.frames(1);
  w.walk(kSite + glm::vec3(0, 0.1f, 0));
  w.seconds(0.3);
  w.walk(kAway);
  const float low = n->model->transform().position().y;
  EXPECT_LT(low, -0.5f);
  w.seconds(0.6);
  EXPECT_NEAR(n->model->transform().position().y, 0.0f, 1e-3f);
  EXPECT_TRUE(n->model->getComponent<kw::MeshCollider>()->enabled());
}

TEST(CostumeGated, WaterPutsTheCharacterBackOnlyWhenItLeavesThroughTheBottom) {
  // The water's box is 2 m deep below its origin: a reset needs the character more than
  // 2 m below the origin as it leaves.
  struct Case {
    float exitHeight;
    bool reset;
  };
  // The pair -2.1 and -1.9 brackets the 2 m limit closely; the outer two are clear cases on either
  // side.
  for (Case k : {Case{-4.0f, true}, Case{-2.1f, true}, Case{-1.9f, false}, Case{0.5f, false}}) {
    SCOPED_TRACE(k.exitHeight);
    World w;
    // Raised by 5 m so that height above the world's zero cannot pass for depth in the water. An
    // exit height of -4 leaves the character at y = 1 and must still reset it.
    const glm::vec3 waterAt = kSite + glm::vec3(0, 5, 0);
    w.place("Water", waterAt);
    Grandma* grandma = w.p->grandma.get();
    const glm::vec3 grandmaBase = w.g->map()->grandmaBasePos();
    w.frames(1);
    // Inside the 2 m box, so the walk further down is a real exit.
    w.walk(waterAt + glm::vec3(0, -1.5f, 0));
    w.p->moveGrandma = true;
    // Grandma is moved away from her base so that her return can be seen, and pushing is switched
    // on so that its clearing can be.
    grandma->transform().setPosition(kAway + glm::vec3(3, 0, 0));
    // Out sideways at the given height.
    w.walk(waterAt + glm::vec3(10, k.exitHeight, 0));
    // The reset comes about a second after the exit: at 0.9 s the character is still 10 m to the
    // side, and by 1.1 s it must be back.
    w.seconds(0.9);
    EXPECT_NEAR(w.c->transform().position().x, waterAt.x + 10, 1e-3f);
    w.seconds(0.2);
    const glm::vec3 root = w.g->map()->transform().position();
    // Comparing with k.reset checks both directions, so a case without a reset fails if anything
    // was moved. The character returns to the map's origin, Grandma to her base position.
    EXPECT_EQ(glm::distance(w.c->transform().position(), root) < 1e-3f, k.reset);
    EXPECT_EQ(glm::distance(grandma->transform().position(), grandmaBase) < 1e-3f, k.reset);
    EXPECT_EQ(w.p->moveGrandma, !k.reset);
    // Movement has to be free in either outcome.
    EXPECT_TRUE(w.c->canMove);
  }
}

// --- holes and whirlwinds --------------------------------------------------------------

TEST(Holes, TheRigFliesToTheTwinAtFiveMetresASecondAndTheCharacterComesOutAtScaleOne) {
  World w;
  // Entry hole to the twin's landing point: 10 m (the landing point is 2.5 m in front).
  kw::GameObject* a = w.place("Hole", kSite);
  kw::GameObject* b = w.place("Hole", kSite + glm::vec3(0, 0, 7.5f));
  auto* holeA = a->getComponent<Hole>();
  auto* holeB = b->getComponent<Hole>();
  // The holes are placed one by one, so the test links them itself, in both directions.
  holeA->twinHole = holeB;
  holeB->twinHole = holeA;
  w.frames(1);
  Cam* rig = QVBehaviour::CAM.get();
  w.p->currentCostume = Costumes::rabbit;
  w.c->transform().setLocalScale(glm::vec3(1.4f));  // a costume's size
  const glm::vec3 walkedTo = kSite + glm::vec3(0, 0, -0.4f);
  w.walk(walkedTo);
  // Read with the character standing at walkedTo, so rigStart - walkedTo is the follow offset that
  // the rig must have again after landing.
  const glm::vec3 rigStart = rig->transform().position();
  EXPECT_TRUE(holeA->isActivated());
  EXPECT_FALSE(w.c->canMove);

  w.seconds(0.25 + 0.5 + 0.05);  // turn, dive
  // The constraint ties the rig to the character and has to be off while the hole moves the rig
  // itself.
  EXPECT_FALSE(rig->PositionConstraint->enabled());
  // The twin is marked as used before the character arrives; otherwise coming out in its volume
  // would send the character straight back.
  EXPECT_TRUE(holeB->isActivated());
  // The flight lasts 10 m / 5 m/s; the character comes out only after it.
  w.seconds(1.85);
  // The earlier wait ran 0.05 s into the 2 s flight, so this is 1.9 s in. The character must still
  // be shrunk to 0.01, while the rig has covered more than 9 of the 10 m.
  EXPECT_NEAR(w.c->transform().localScale().x, 0.01f, 1e-4f);
  EXPECT_GT(rig->transform().position().z, rigStart.z + 9.0f);
  // The last 0.1 s of flight and 0.25 s of coming out, with 0.2 s to spare.
  w.seconds(0.2 + 0.25 + 0.1);
  const glm::vec3 landing = holeB->outPos->position();
  EXPECT_NEAR(glm::distance(w.c->transform().position(), landing), 0.0f, 1e-3f);
  // Scale one, not the 1.4 the character went in with.
  EXPECT_NEAR(w.c->transform().localScale().x, 1.0f, 1e-4f);
  EXPECT_TRUE(w.c->canMove);
  EXPECT_TRUE(rig->PositionConstraint->enabled());
  // The rig kept its offset: the follow takes over without a jump.
  EXPECT_NEAR(glm::distance(rig->transform().position() - landing, rigStart - walkedTo), 0.0f, 0.05f);

  // The twin does not send the character back, and re-arms 2 s after it left.
  w.frames(10);
  EXPECT_NEAR(glm::distance(w.c->transform().position(), landing), 0.0f, 1e-3f);
  EXPECT_TRUE(holeB->isActivated());
  w.walk(kAway);
  w.seconds(2.1);
  // The entry hole has re-armed as well, so the pair can be used again.
  EXPECT_FALSE(holeA->isActivated());
  EXPECT_FALSE(holeB->isActivated());
}

TEST(Holes, CoincidentLandingTakesNoFlightTime) {
  World w;
  kw::GameObject* a = w.place("Hole", kSite);
  kw::GameObject* b = w.place("Hole", kSite + glm::vec3(0, 0, 2.5f));
  auto* holeA = a->getComponent<Hole>();
  auto* holeB = b->getComponent<Hole>();
  holeA->twinHole = holeB;
  holeB->twinHole = holeA;
  // Moves the landing point onto the entry hole, which makes the flight distance zero.
  holeB->outPos->setPosition(kSite);
  w.frames(1);
  w.p->currentCostume = Costumes::rabbit;
  w.walk(kSite + glm::vec3(0, 0, -0.4f));
  // Turn, dive and coming out take 1.0 s, plus 0.1 s to spare. With the 10 m of the test above the
  // same trip would need 3.0 s.
  w.seconds(0.25 + 0.5 + 0.25 + 0.1);
  EXPECT_NEAR(glm::distance(w.c->transform().position(), kSite), 0.0f, 1e-3f);
  EXPECT_TRUE(w.c->canMove);
}

TEST(Whirlwinds, TheCharacterRunsAQuarterSecondThenIsLaunchedSpunAndFlies) {
  World w;
  kw::GameObject* wind = w.place("Whirlwind", kSite);
  auto* ww = wind->getComponent<Whirlwind>();
  w.frames(1);
  auto* body = w.c->rb.get();
  body->setKinematic(false);  // the push needs a simulated body
  w.p->currentCostume = Costumes::bird;
  w.walk(kSite);
  EXPECT_TRUE(ww->isActivated());
  // The waits stand on both sides of the quarter second: at 0.2 s the player still steers, at 0.3
  // s control is taken away.
  w.seconds(0.2);
  EXPECT_TRUE(w.c->canMove);
  w.seconds(0.1);
  EXPECT_FALSE(w.c->canMove);
  w.frames(2);
  EXPECT_GT(body->velocity().y, 1.0f);
  // Leaving the volume does not cancel the launch.
  w.walk(kAway);
  w.seconds(2.0);
  EXPECT_TRUE(w.c->canMove);
  EXPECT_TRUE(w.p->isFlying);
  // Well after the launch the character has control back and is flying, and the whirlwind is ready
  // for another entry.
  EXPECT_FALSE(ww->isActivated());
}

TEST(Whirlwinds, WithoutTheCostumeOrWhilePushingGrandmaOnlyTheBubbleShows) {
  for (bool pushing : {false, true}) {
    World w;
    kw::GameObject* wind = w.place("Whirlwind", kSite);
    w.frames(1);
    // One reason to refuse at a time: the wrong costume with free hands, then the right costume
    // while pushing.
    w.p->currentCostume = pushing ? Costumes::bird : Costumes::cat;
    w.p->moveGrandma = pushing;
    w.walk(kSite);
    w.seconds(0.6);
    EXPECT_FALSE(wind->getComponent<Whirlwind>()->isActivated());
    EXPECT_TRUE(w.c->canMove);
    EXPECT_GT(w.bubbleScale(wind), 1.0f);
  }
}

// --- breakable objects and the end door ------------------------------------------------

TEST(Breakables, APunchInTheCostumeReleasesTheBodiedPiecesOnceAndRemovesThemLater) {
  World w;
  kw::GameObject* crate = w.place("Crate", kSite);
  auto* d = crate->getComponent<DestroyableObject>();
  kw::Transform* pieces = crate->transform().child(0);
  // Taken before the punch, because loose pieces are moved to another parent and later destroyed.
  kw::Ref<kw::GameObject> pallet(&pieces->find("Pallet")->gameObject());
  kw::Ref<kw::GameObject> piece(&pieces->find("Piece0")->gameObject());
  w.frames(1);
  w.p->currentCostume = Costumes::bear;
  w.walk(kSite + glm::vec3(0, 0, -1.0f));
  // Control is taken on entry, well before the crate breaks.
  EXPECT_FALSE(w.c->canMove);
  // The break falls between 1.2 s and 1.3 s after the entry; the two checks around that moment pin
  // it down.
  w.seconds(0.5 + 0.7);
  EXPECT_EQ(piece->transform().parent(), pieces);  // not yet
  EXPECT_FALSE(w.heard("Break"));
  w.seconds(0.1);
  // Freed pieces belong to the map, so they no longer move with the crate.
  EXPECT_EQ(piece->transform().parent(), &w.g->map()->transform());
  EXPECT_TRUE(w.heard("Break"));
  EXPECT_FALSE(piece->getComponent<kw::Rigidbody>()->isKinematic());
  w.seconds(0.15);
  EXPECT_TRUE(w.c->canMove);
  w.seconds(0.5);
  // The subtracted point is where Piece0 starts, so this shows the piece was really thrown and did
  // not just change parent.
  EXPECT_GT(glm::distance(piece->transform().position(), kSite + glm::vec3(-0.3f, 0.45f, -0.3f)), 0.3f);
  // The solid boxes are off so that the way is clear, while the trigger boxes stay on.
  for (kw::BoxCollider* box : crate->getComponents<kw::BoxCollider>()) EXPECT_EQ(box->enabled(), box->isTrigger());
  w.seconds(1.5);
  EXPECT_FALSE(piece);
  ASSERT_TRUE(pallet);  // no body: stays where it was
  EXPECT_EQ(pallet->transform().parent(), pieces);

  w.walk(kAway);
  w.walk(kSite + glm::vec3(0, 0, -1.0f));
  // A second punch would have taken control away at once, as the first did.
  EXPECT_TRUE(w.c->canMove);
  EXPECT_TRUE(d->isActivated());
}

TEST(Breakables, WithoutTheCostumeTheCrateStaysSolid) {
  World w;
  kw::GameObject* crate = w.place("Crate", kSite);
  w.frames(1);
  w.p->currentCostume = Costumes::frog;
  w.walk(kSite + glm::vec3(0, 0, -1.0f));
  // Longer than the 1.3 s within which a punched crate comes apart.
  w.seconds(2.0);
  EXPECT_TRUE(w.c->canMove);
  EXPECT_EQ(crate->transform().child(0)->childCount(), 9u);
  for (kw::BoxCollider* box : crate->getComponents<kw::BoxCollider>()) EXPECT_TRUE(box->enabled());
}

TEST(EndDoor, InItsCostumeTheDoorOpensTheCharacterJumpsInAndTheLevelIsWon) {
  World w;
  kw::GameObject* door = w.place("EndDoor", kSite);
  auto* anim = door->getComponent<kw::AnimationController>();
  w.frames(1);
  const int level = w.data->GetLevel();
  // Gives the win something to clear: the counter has to go from 3 to 0.
  w.data->AddWoolBalls(0, 3);
  w.p->currentCostume = Costumes::bear;
  w.walk(kSite + glm::vec3(0, 0, -1.0f));
  w.frames(2);
  EXPECT_EQ(anim->state(), "Open");
  EXPECT_TRUE(w.heard("Door"));
  // The turn of 0.25 s and the jump of 0.5 s, plus a little over. The win follows as soon as the
  // character is inside.
  w.seconds(0.25 + 0.5 + 0.05);
  EXPECT_FALSE(w.c->gameObject().activeSelf());
  EXPECT_EQ(w.g->state(), Game::States::Win);
  EXPECT_EQ(w.data->GetLevel(), level + 1);
  EXPECT_EQ(w.data->GetWoolBalls(0), 0);

  // The next button builds the next level, whose first frame shows the character again
  // out of costume.
  ASSERT_TRUE(w.press("Game/MenuWin/bNext"));
  w.frames(3);
  EXPECT_EQ(w.g->state(), Game::States::Home);
  // The same character is used after the next level is built, so its hidden state and costume have
  // to be undone rather than replaced.
  EXPECT_TRUE(w.c->gameObject().activeSelf());
  EXPECT_EQ(w.p->currentCostume, Costumes::none);
  EXPECT_NEAR(w.c->transform().localScale().x, 1.0f, 1e-5f);
}

TEST(EndDoor, WithoutTheCostumeOnlyTheBubbleAndAfterLeavingPlayingNoWin) {
  {
    World w;
    kw::GameObject* door = w.place("EndDoor", kSite);
    w.frames(1);
    w.p->currentCostume = Costumes::none;
    w.walk(kSite + glm::vec3(0, 0, -1.0f));
    w.seconds(1.0);
    EXPECT_GT(w.bubbleScale(door), 1.0f);
    EXPECT_EQ(door->getComponent<kw::AnimationController>()->state(), "Idle");
    EXPECT_EQ(w.g->state(), Game::States::Playing);
  }
  {
    World w;
    kw::GameObject* door = w.place("EndDoor", kSite);
    w.frames(1);
    const int level = w.data->GetLevel();
    w.p->currentCostume = Costumes::bear;
    w.walk(kSite + glm::vec3(0, 0, -1.0f));
    // walk() has already run two frames, so the door is opening when the state changes. The jump
    // still runs to its end and hides the character, but neither the win nor the level count may
    // follow.
    w.g->setState(Game::States::None);  // left Playing during the jump
    w.seconds(1.0);
    EXPECT_EQ(door->getComponent<kw::AnimationController>()->state(), "Open");
    EXPECT_FALSE(w.c->gameObject().activeSelf());
    EXPECT_EQ(w.g->state(), Game::States::None);
    EXPECT_EQ(w.data->GetLevel(), level);
  }
}

// --- finger markers --------------------------------------------------------------------

TEST(Fingers, AChainOfThreeHandsOnOneByOneButNotWhilePushingGrandma) {
  World w;
  kw::GameObject* f1 = w.place("FingerTuto", kSite);
  kw::GameObject* f2 = w.place("FingerTuto", kSite + glm::vec3(0, 0, 10));
  kw::GameObject* f3 = w.place("FingerTuto", kSite + glm::vec3(0, 0, 20));
  f1->getComponent<FingerTutoGameobject>()->nextFinger = f2->getComponent<FingerTutoGameobject>();
  f2->getComponent<FingerTutoGameobject>()->nextFinger = f3->getComponent<FingerTutoGameobject>();
  // Only the first marker starts out active; each one has to be switched on by the one before it.
  f2->setActive(false);
  f3->setActive(false);
  kw::Ref<kw::GameObject> r1(f1), r2(f2), r3(f3);
  w.frames(1);

  w.p->moveGrandma = true;
  w.walk(kSite);
  EXPECT_TRUE(r1);
  // Leaves the volume so that the next walk is a new entry, this time with free hands.
  w.walk(kAway);
  w.p->moveGrandma = false;
  w.walk(kSite);
  // A touch removes the marker and wakes just its direct successor; the third stays off until the
  // second is touched.
  EXPECT_FALSE(r1);
  ASSERT_TRUE(r2);
  EXPECT_TRUE(f2->activeSelf());
  EXPECT_FALSE(f3->activeSelf());
  w.walk(kSite + glm::vec3(0, 0, 10));
  EXPECT_FALSE(r2);
  EXPECT_TRUE(f3->activeSelf());
  w.walk(kSite + glm::vec3(0, 0, 20));
  // The last marker has no successor and must still go away.
  EXPECT_FALSE(r3);
}

TEST(Fingers, ACostumeMarkerShowsItsVisualsOnceTheCostumeIsWornAndKeepsThem) {
  World w;
  kw::GameObject* waits = w.place("FingerTutoCostume", kSite);
  kw::GameObject* plain = w.place("FingerTuto", kSite + glm::vec3(0, 0, 10));
  // Switched off by hand, so that a marker which waits for no costume would give itself away by
  // turning its visuals on.
  plain->transform().child(0)->gameObject().setActive(false);
  w.frames(2);
  EXPECT_FALSE(waits->transform().child(0)->gameObject().activeSelf());
  w.p->currentCostume = Costumes::cat;
  w.frames(1);
  EXPECT_TRUE(waits->transform().child(0)->gameObject().activeSelf());
  EXPECT_TRUE(waits->transform().child(1)->gameObject().activeSelf());
  // Changing costume again must not hide what has already been shown.
  w.p->currentCostume = Costumes::bear;
  w.frames(1);
  EXPECT_TRUE(waits->transform().child(0)->gameObject().activeSelf());
  EXPECT_FALSE(plain->transform().child(0)->gameObject().activeSelf());  // "none" never touches them
}
