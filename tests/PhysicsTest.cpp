#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "platform/Behaviour.h"
#include "platform/Content.h"
#include "platform/Engine.h"
#include "platform/Log.h"
#include "platform/physics/Collider.h"
#include "platform/physics/Collision.h"
#include "platform/physics/Physics.h"
#include "platform/physics/PhysicsWorld.h"
#include "platform/physics/Rigidbody.h"

namespace {

using kw::BoxCollider;
using kw::CapsuleCollider;
using kw::Collider;
using kw::ForceMode;
using kw::GameObject;
using kw::Rigidbody;
using kw::SphereCollider;

// Only the frame length is set from this; the fixed step stays at the engine's default. The two
// must agree, or a frame is no longer one step and the expected numbers below are off.
constexpr float kStep = 0.02f;  // s, the engine's default fixed step
constexpr float kG = 9.81f;

// Writes down every physics notification an object receives.
class Recorder : public kw::Behaviour {
 public:
  // Entries read enter:Name, exit:Name or contact:Name, with the other object's name, in order of
  // arrival. Comparing the whole list therefore checks order, duplicates and strays at once.
  std::vector<std::string> events;
  // Full contact data, in the order of the contact: entries, for tests that look at normals, parts
  // or velocities.
  std::vector<kw::Collision> contacts;
  // Optional; called from within the notification, after the event has been written down.
  std::function<void(Collider&)> onEnter;
  int count(const std::string& e) const { return static_cast<int>(std::count(events.begin(), events.end(), e)); }

 protected:
  void onTriggerEnter(Collider& other) override {
    events.push_back("enter:" + other.gameObject().name());
    if (onEnter) onEnter(other);
  }
  void onTriggerExit(Collider& other) override { events.push_back("exit:" + other.gameObject().name()); }
  // The end of a contact is not recorded, so a separation shows only as a second contact: entry
  // when the objects meet again.
  void onCollisionEnter(const kw::Collision& c) override {
    events.push_back("contact:" + c.gameObject()->name());
    contacts.push_back(c);
  }
};

// Runs a function at every fixed step, before the physics step.
class FixedHook : public kw::Behaviour {
 public:
  std::function<void()> fn;

 protected:
  void fixedUpdate() override {
    // The function is assigned after the component has been added, so an empty one has to be
    // tolerated.
    if (fn) fn();
  }
};

class PhysicsTest : public ::testing::Test {
 protected:
  PhysicsTest() : engine(settings()) { kw::log::setConsole(false); }
  // Static, because the constructor calls it to build the engine before any member exists.
  static kw::EngineSettings settings() {
    kw::EngineSettings s;
    s.frameLength = kStep;  // one fixed step per frame
    return s;
  }
  kw::PhysicsWorld& world() { return *kw::PhysicsWorld::of(engine); }

  GameObject* box(const std::string& name, glm::vec3 pos, glm::vec3 size, kw::Transform* parent = nullptr) {
    GameObject* o = engine.scene().createObject(name, parent);
    o->transform().setPosition(pos);
    o->addComponent<BoxCollider>()->setSize(size);
    return o;
  }
  GameObject* ball(const std::string& name, glm::vec3 pos, float mass = 1.0f) {
    GameObject* o = engine.scene().createObject(name);
    o->transform().setPosition(pos);
    o->addComponent<SphereCollider>();
    o->addComponent<Rigidbody>()->setMass(mass);
    return o;
  }
  // The first step a body takes part in runs on the next frame; after `steps` frames it has
  // been simulated `steps` times.
  void steps(int n) { engine.runFrames(n); }

  kw::Engine engine;
};

// -- dynamics against closed forms --------------------------------------------------------

struct DynamicsCase {
  // One body, what acts on it, and the state expected after the given number of steps. Either
  // function may be null.
  const char* name;
  float mass;  ///< kg
  bool gravity;
  std::function<void(Rigidbody&)> once;     ///< before the first step
  std::function<void(Rigidbody&)> perStep;  ///< in every fixed update
  int steps;
  glm::vec3 velocity;  ///< expected, m/s
  float velocityTol;
  // NAN equals nothing, not even itself, so the loop has to test for it with std::isnan.
  float height;  ///< expected y, m (NAN: not checked)
  float heightTol;
};

TEST_F(PhysicsTest, DynamicsMatchClosedForms) {
  const float t = 50 * kStep;  // 1 s
  const std::vector<DynamicsCase> cases = {
      // Semi-implicit Euler lags the analytic fall by g·dt·t/2.
      {"free fall",
       1.0f,
       true,
       nullptr,
       nullptr,
       50,
       {0, -kG * t, 0},
       1e-3f,
       100.0f - 0.5f * kG * t * t,
       0.5f * kG * kStep * t + 1e-3f},
      {"force F for 1 s gives F/m",
       2.0f,
       false,
       nullptr,
       [](Rigidbody& rb) {
         rb.addForce({10, 0, 0});
       },
       50,
       {5, 0, 0},
       1e-3f,
       NAN,
       0},
      {"impulse J gives J/m",
       4.0f,
       false,
       [](Rigidbody& rb) {
         rb.addForce({0, 0, 8}, ForceMode::Impulse);
       },
       nullptr,
       1,
       {0, 0, 2},
       1e-4f,
       NAN,
       0},
      {"acceleration ignores mass",
       5.0f,
       false,
       nullptr,
       [](Rigidbody& rb) {
         rb.addForce({0, 3, 0}, ForceMode::Acceleration);
       },
       50,
       {0, 3, 0},
       1e-3f,
       NAN,
       0},
      {"velocity change ignores mass",
       7.0f,
       false,
       [](Rigidbody& rb) {
         rb.addForce({-1, 0, 0}, ForceMode::VelocityChange);
       },
       nullptr,
       3,
       {-1, 0, 0},
       1e-4f,
       NAN,
       0},
      {"no gravity: stays", 1.0f, false, nullptr, nullptr, 20, {0, 0, 0}, 1e-6f, 100.0f, 1e-5f},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    GameObject* o = ball(c.name, {0, 100, 0}, c.mass);
    auto* rb = o->getComponent<Rigidbody>();
    rb->setUseGravity(c.gravity);
    if (c.perStep) o->addComponent<FixedHook>()->fn = [rb, &c] { c.perStep(*rb); };
    steps(1);  // the hook starts; then back to rest at the start
    o->transform().setPosition({0, 100, 0});
    rb->setVelocity({0, 0, 0});
    if (c.once) c.once(*rb);
    steps(c.steps);
    const glm::vec3 v = rb->velocity();
    EXPECT_NEAR(v.x, c.velocity.x, c.velocityTol);
    EXPECT_NEAR(v.y, c.velocity.y, c.velocityTol);
    EXPECT_NEAR(v.z, c.velocity.z, c.velocityTol);
    if (!std::isnan(c.height)) {
      EXPECT_NEAR(o->transform().position().y, c.height, c.heightTol);
    }
    engine.scene().destroyImmediate(o);
  }
  EXPECT_EQ(world().bodyCount(), 0);
  EXPECT_EQ(world().colliderCount(), 0);
}

TEST_F(PhysicsTest, ExplosionPushesAwayWithFalloffAndSparesBodiesOutsideTheRadius) {
  const glm::vec3 centre(0, 0, 0);
  GameObject* near = ball("Near", {2, 0, 0}, 1.0f);
  GameObject* far = ball("Far", {0, 0, 8}, 1.0f);
  for (GameObject* o : {near, far}) o->getComponent<Rigidbody>()->setUseGravity(false);
  steps(1);
  for (GameObject* o : {near, far})
    o->getComponent<Rigidbody>()->addExplosionForce(100.0f, centre, 5.0f, 0.0f, ForceMode::Impulse);
  steps(1);
  const glm::vec3 v = near->getComponent<Rigidbody>()->velocity();
  EXPECT_NEAR(v.x, 100.0f * (1.0f - 2.0f / 5.0f), 1e-3f);  // linear fall-off, away from the centre
  EXPECT_NEAR(v.y, 0.0f, 1e-4f);
  EXPECT_EQ(far->getComponent<Rigidbody>()->velocity(), glm::vec3(0.0f));

  // The upwards modifier lifts as it pushes.
  near->getComponent<Rigidbody>()->setVelocity({0, 0, 0});
  near->getComponent<Rigidbody>()->addExplosionForce(10.0f, near->transform().position() - glm::vec3(1, 0, 0), 0.0f,
                                                     1.0f, ForceMode::VelocityChange);
  steps(1);
  const glm::vec3 w = near->getComponent<Rigidbody>()->velocity();
  EXPECT_GT(w.x, 0.0f);
  EXPECT_NEAR(w.y, w.x, 1e-3f);
}

TEST_F(PhysicsTest, GravityChangedAtRunTimeAffectsEveryBodyAndWakesSleepers) {
  box("Floor", {0, -0.5f, 0}, {40, 1, 40});
  GameObject* resting = ball("Resting", {0, 0.5f, 0});
  GameObject* falling = ball("Falling", {10, 50, 0});
  steps(250);  // 5 s: the resting ball has settled and fallen asleep
  ASSERT_TRUE(resting->getComponent<Rigidbody>()->isSleeping());
  // In those 5 s this ball has long reached the floor, so it is put back up to have 1 s of
  // undisturbed fall.
  falling->transform().setPosition({10, 50, 0});
  falling->getComponent<Rigidbody>()->setVelocity({0, 0, 0});

  const glm::vec3 base = kw::Physics::gravity();
  EXPECT_EQ(base, glm::vec3(0, -kG, 0));
  kw::Physics::setGravity({0, base.y / 5.0f, 0});
  steps(50);
  // One second at a fifth of gravity gives 1.962 m/s and about 1 m of drop, far above the floor.
  EXPECT_NEAR(falling->getComponent<Rigidbody>()->velocity().y, base.y / 5.0f, 1e-3f);

  kw::Physics::setGravity({0, kG, 0});  // upwards: the sleeper must wake and rise
  // Half a second upwards at 9.81 m/s² lifts the centre by more than 1.2 m from 0.5, well past the
  // limit of 1.
  steps(25);
  EXPECT_GT(resting->transform().position().y, 1.0f);
  EXPECT_FALSE(resting->getComponent<Rigidbody>()->isSleeping());
}

TEST_F(PhysicsTest, SleepingBodiesWakeWhenPushedOrWhenTheirSupportGoes) {
  GameObject* floor = box("Floor", {0, -0.5f, 0}, {40, 1, 40});
  GameObject* a = ball("A", {0, 0.5f, 0});
  GameObject* b = ball("B", {5, 0.5f, 0});
  steps(250);
  auto* ra = a->getComponent<Rigidbody>();
  ASSERT_TRUE(ra->isSleeping());
  ra->addForce({0, 0, 2}, ForceMode::VelocityChange);
  // At 2 m/s five steps cover at most 0.2 m; the limit of 0.1 leaves room for friction on the
  // floor.
  steps(5);
  EXPECT_GT(a->transform().position().z, 0.1f);

  // Switching the floor off lets what rests on it fall.
  floor->getComponent<BoxCollider>()->setEnabled(false);
  // Half a second of free fall is a little over 1.2 m, taking the ball from 0.5 to about -0.75.
  steps(25);
  EXPECT_LT(b->transform().position().y, -0.5f);
}

// A body asleep since long before is left out of the step until something changes. Each case
// makes one such change to a body resting on a floor under a parent, and checks the world
// takes it in: the body wakes and its collider ends up where the transforms say.
TEST_F(PhysicsTest, ChangesToASleepingBodyOrAboveItAreTakenIn) {
  struct Case {
    const char* name;
    std::function<void(GameObject& level, GameObject& body, GameObject& elsewhere)> change;
    glm::vec3 rayFrom;  ///< a ray down from here must meet the body afterwards
    float top;          ///< m, where it meets it once the body has settled again
  };
  const std::vector<Case> cases = {
      {"moved by a script",
       [](GameObject&, GameObject& b, GameObject&) {
         b.transform().setPosition({6, 3, 0});
       },
       {6, 10, 0},
       1.0f},
      {"its parent moved",
       [](GameObject& level, GameObject&, GameObject&) {
         level.transform().setPosition({0, 0, 4});
       },
       {0, 10, 4},
       1.0f},
      {"an object two levels up moved",
       [](GameObject& level, GameObject&, GameObject&) {
         level.transform().parent()->setPosition({0, 0, -4});
       },
       {0, 10, -4},
       1.0f},
      {"re-parented under an object elsewhere, local place kept",
       [](GameObject&, GameObject& b, GameObject& e) { b.transform().setParent(&e.transform(), false); },
       {-8, 10, 0},
       1.0f},
      {"scaled",
       [](GameObject&, GameObject& b, GameObject&) { b.transform().setLocalScale(glm::vec3(2)); },
       {0, 10, 0},
       2.0f},
      {"its collider resized",
       [](GameObject&, GameObject& b, GameObject&) {
         b.getComponent<BoxCollider>()->setSize({1, 2, 1});
       },
       {0, 10, 0},
       2.0f},
      {"its collider's centre moved up",
       [](GameObject&, GameObject& b, GameObject&) {
         b.getComponent<BoxCollider>()->setCenter({0, 1, 0});
       },
       {0, 10, 0},
       1.0f},
      {"never to sleep again",
       [](GameObject&, GameObject& b, GameObject&) { b.getComponent<Rigidbody>()->setSleepThreshold(0.0f); },
       {0, 10, 0},
       1.0f},
  };
  box("Floor", {0, -0.5f, 0}, {60, 1, 60});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto& scene = engine.scene();
    GameObject* site = scene.createObject("Site");
    GameObject* level = scene.createObject("Level", &site->transform());
    GameObject* elsewhere = scene.createObject("Elsewhere");
    elsewhere->transform().setPosition({-8, 0, 0});
    GameObject* body = box("Body", {0, 0.5f, 0}, {1, 1, 1}, &level->transform());
    auto* rb = body->addComponent<Rigidbody>();
    steps(250);
    ASSERT_TRUE(rb->isSleeping());

    c.change(*level, *body, *elsewhere);
    steps(1);
    EXPECT_FALSE(rb->isSleeping());
    steps(150);
    kw::RaycastHit hit;
    ASSERT_TRUE(world().raycast(c.rayFrom, {0, -1, 0}, hit));
    EXPECT_EQ(hit.collider, body->getComponent<BoxCollider>());
    EXPECT_NEAR(hit.point.y, c.top, 0.03f);
    scene.destroyImmediate(site);
    scene.destroyImmediate(elsewhere);
  }
}

TEST_F(PhysicsTest, ASleepingBodyTakesInSettingsChangedWhileItSleeps) {
  // Floating at rest with gravity off, it falls asleep; gravity switched on must wake it.
  GameObject* o = ball("Floater", {0, 5, 0});
  auto* rb = o->getComponent<Rigidbody>();
  rb->setUseGravity(false);
  steps(150);
  ASSERT_TRUE(rb->isSleeping());
  rb->setUseGravity(true);
  steps(25);
  EXPECT_LT(o->transform().position().y, 4.0f);
}

// A static collider nobody touches is not looked at; a setter must still reach the world, and
// the body asleep on it must notice.
TEST_F(PhysicsTest, ASettingChangedUnderASleepingBodyIsTakenIn) {
  struct Case {
    const char* name;
    std::function<void(BoxCollider& floor, Rigidbody& body)> change;
    float below;  ///< m, the body's height must end under this
    float above;  ///< m, and over this
  };
  const std::vector<Case> cases = {
      {"the floor made a trigger", [](BoxCollider& f, Rigidbody&) { f.setTrigger(true); }, -3.0f, -1e9f},
      {"the floor's centre lowered by 2 m",
       [](BoxCollider& f, Rigidbody&) {
         f.setCenter({0, -2, 0});
       },
       -1.45f, -1.55f},
      {"the floor made thinner",
       [](BoxCollider& f, Rigidbody&) {
         f.setSize({60, 0.2f, 60});
       },
       0.15f, 0.05f},
      {"made kinematic, then lifted",
       [](BoxCollider&, Rigidbody& b) {
         b.setKinematic(true);
         b.transform().setPosition({0, 3, 0});
       },
       3.01f, 2.99f},
      {"frozen in Y, then pushed up",
       [](BoxCollider&, Rigidbody& b) {
         b.setConstraints(kw::FreezePositionY);
         b.addForce({0, 500, 0}, ForceMode::Force);
       },
       0.52f, 0.48f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    GameObject* floor = box("Floor", {0, -0.5f, 0}, {60, 1, 60});
    GameObject* body = box("Body", {0, 0.5f, 0}, {1, 1, 1});
    auto* rb = body->addComponent<Rigidbody>();
    steps(250);
    ASSERT_TRUE(rb->isSleeping());
    c.change(*floor->getComponent<BoxCollider>(), *rb);
    steps(60);
    EXPECT_LT(body->transform().position().y, c.below);
    EXPECT_GT(body->transform().position().y, c.above);
    engine.scene().destroyImmediate(floor);
    engine.scene().destroyImmediate(body);
  }
}

// Bullet leaves the contact points of two sleeping (or static) objects as they were; pairs
// must neither end nor start again while both sides sleep, and must end once one moves away.
TEST_F(PhysicsTest, PairsAtRestLastWhileTheySleepAndEndWhenOneSideMoves) {
  box("Floor", {0, -0.5f, 0}, {40, 1, 40});
  GameObject* volume = box("Volume", {0, 0.5f, 0}, {3, 3, 3});
  volume->getComponent<BoxCollider>()->setTrigger(true);
  auto* volumeLog = volume->addComponent<Recorder>();
  GameObject* b = box("Block", {0, 0.5f, 0}, {1, 1, 1});
  auto* rb = b->addComponent<Rigidbody>();
  auto* log = b->addComponent<Recorder>();
  steps(300);
  ASSERT_TRUE(rb->isSleeping());
  EXPECT_EQ(log->events, (std::vector<std::string>{"enter:Volume", "contact:Floor"}));

  // A new shape for the sleeping body: new Bullet objects, the same pairs.
  b->getComponent<BoxCollider>()->setSize({1.2f, 1, 1.2f});
  steps(300);
  ASSERT_TRUE(rb->isSleeping());
  EXPECT_EQ(log->events, (std::vector<std::string>{"enter:Volume", "contact:Floor"}));

  // Put up elsewhere: it leaves the volume, falls and meets the floor again.
  b->transform().setPosition({10, 2, 0});
  steps(100);
  EXPECT_EQ(log->events, (std::vector<std::string>{"enter:Volume", "contact:Floor", "exit:Volume", "contact:Floor"}));
  EXPECT_EQ(volumeLog->events, (std::vector<std::string>{"enter:Block", "exit:Block"}));
}

// With everything asleep the world does not walk its pairs; a side destroyed must still end
// them, and what rested on it must fall and touch what is below as a new pair.
TEST_F(PhysicsTest, PairsAtRestEndWhenOneSideIsDestroyed) {
  auto& scene = engine.scene();
  GameObject* floor = box("Floor", {0, -0.5f, 0}, {40, 1, 40});
  box("Ground", {0, -10.5f, 0}, {40, 1, 40});
  GameObject* volume = box("Volume", {0, 0.5f, 0}, {3, 3, 3});
  volume->getComponent<BoxCollider>()->setTrigger(true);
  GameObject* b = box("Block", {0, 0.5f, 0}, {1, 1, 1});
  auto* rb = b->addComponent<Rigidbody>();
  auto* log = b->addComponent<Recorder>();
  steps(300);
  ASSERT_TRUE(rb->isSleeping());
  ASSERT_EQ(log->events, (std::vector<std::string>{"enter:Volume", "contact:Floor"}));

  scene.destroyImmediate(volume);
  steps(50);
  EXPECT_EQ(log->events, (std::vector<std::string>{"enter:Volume", "contact:Floor", "exit:Volume"}));
  steps(100);  // woken by the volume going, asleep again
  ASSERT_TRUE(rb->isSleeping());

  scene.destroyImmediate(floor);
  steps(150);
  EXPECT_EQ(log->events, (std::vector<std::string>{"enter:Volume", "contact:Floor", "exit:Volume", "contact:Ground"}));
  EXPECT_NEAR(b->transform().position().y, -9.5f, 0.05f);
}

// -- coming to rest ------------------------------------------------------------------------

// 200 balls dropped in a heap land on one another and roll apart; with the default settings
// every one must be asleep within 10 s of simulated time, wake when something touches it, and
// settle again.
TEST_F(PhysicsTest, AHeapOfBallsSleepsWithinTenSecondsAndWakesWhenHit) {
  box("Ground", {0, -0.5f, 0}, {200, 1, 200});
  std::vector<Rigidbody*> balls;
  uint32_t seed = 12345u;
  auto jitter = [&seed] {  // -0.2..0.2 m
    seed = seed * 1664525u + 1013904223u;
    return (static_cast<float>(seed >> 8) / 16777216.0f - 0.5f) * 0.4f;
  };
  for (int i = 0; i < 200; ++i) {
    const int x = i % 5, z = (i / 5) % 5, y = i / 25;
    balls.push_back(ball("Ball", {(x - 2) * 1.1f + jitter(), 1.0f + y * 1.1f, (z - 2) * 1.1f + jitter()})
                        ->getComponent<Rigidbody>());
  }
  auto awake = [&] { return std::count_if(balls.begin(), balls.end(), [](Rigidbody* b) { return !b->isSleeping(); }); };
  steps(50);
  ASSERT_GT(awake(), 150) << "still falling and rolling after 1 s";
  steps(450);
  ASSERT_EQ(awake(), 0) << "all asleep at 10 s";

  // A ball thrown low across the ground at the nearest of them.
  Rigidbody* nearest = *std::min_element(balls.begin(), balls.end(),
                                         [](Rigidbody* a, Rigidbody* b) { return a->position().x < b->position().x; });
  const glm::vec3 target = nearest->position();
  GameObject* thrown = ball("Thrown", target - glm::vec3(4, 0, 0));
  steps(1);
  thrown->getComponent<Rigidbody>()->setVelocity({8, 0, 0});
  steps(40);
  EXPECT_FALSE(nearest->isSleeping());
  EXPECT_GT(glm::distance(nearest->position(), target), 0.2f) << "hit and moved";
  steps(500);
  EXPECT_EQ(awake(), 0) << "asleep again";
  EXPECT_TRUE(thrown->getComponent<Rigidbody>()->isSleeping());

  // A kinematic box swept through the heap wakes what it pushes.
  GameObject* plough = box("Plough", {-40, 0.5f, 0}, {2, 1, 60});
  auto* ploughBody = plough->addComponent<Rigidbody>();
  ploughBody->setKinematic(true);
  auto* move = plough->addComponent<FixedHook>();
  move->fn = [ploughBody] { ploughBody->movePosition(ploughBody->position() + glm::vec3(0.1f, 0, 0)); };
  steps(500);  // 50 m at 5 m/s: across all of them
  EXPECT_GT(awake(), 50);
}

// A body falls asleep once it has been under both thresholds for its own sleep time.
TEST_F(PhysicsTest, ABodySleepsAfterItsSleepTimeUnderBothThresholds) {
  struct Case {
    const char* name;
    std::function<void(Rigidbody&)> set;
    glm::vec3 velocity, spin;  ///< m/s and rad/s, kept (gravity and drag off)
    float asleepAfter;         ///< s; infinity: never
  };
  const float never = INFINITY;
  const std::vector<Case> cases = {
      {"default", [](Rigidbody&) {}, {0, 0, 0}, {0, 0, 0}, 0.5f},
      {"short", [](Rigidbody& rb) { rb.setSleepTime(0.2f); }, {0, 0, 0}, {0, 0, 0}, 0.2f},
      {"Bullet's own", [](Rigidbody& rb) { rb.setSleepTime(2.0f); }, {0, 0, 0}, {0, 0, 0}, 2.0f},
      {"long", [](Rigidbody& rb) { rb.setSleepTime(3.0f); }, {0, 0, 0}, {0, 0, 0}, 3.0f},
      {"none: at once", [](Rigidbody& rb) { rb.setSleepTime(0.0f); }, {0, 0, 0}, {0, 0, 0}, 0.0f},
      {"infinite: never", [](Rigidbody& rb) { rb.setSleepTime(INFINITY); }, {0, 0, 0}, {0, 0, 0}, never},
      {"drifting under the threshold", [](Rigidbody&) {}, {0.2f, 0, 0}, {0, 0, 0}, 0.5f},
      {"drifting over it", [](Rigidbody& rb) { rb.setSleepThreshold(0.1f); }, {0.2f, 0, 0}, {0, 0, 0}, never},
      {"turning under the threshold", [](Rigidbody&) {}, {0, 0, 0}, {0, 0.2f, 0}, 0.5f},
      {"turning over it", [](Rigidbody& rb) { rb.setSleepAngularThreshold(0.1f); }, {0, 0, 0}, {0, 0.2f, 0}, never},
      {"angular threshold 0: never",
       [](Rigidbody& rb) { rb.setSleepAngularThreshold(0.0f); },
       {0, 0, 0},
       {0, 0, 0},
       never},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    GameObject* o = ball("Floater", {0, 50, 0});
    auto* rb = o->getComponent<Rigidbody>();
    rb->setUseGravity(false);
    rb->setAngularDrag(0.0f);
    c.set(*rb);
    steps(1);
    rb->setVelocity(c.velocity);
    rb->setAngularVelocity(c.spin);
    // Asleep to the step: Bullet puts a body to sleep at the step after it qualifies.
    const int due = static_cast<int>(std::ceil(c.asleepAfter / kStep - 1e-3f));
    if (std::isinf(c.asleepAfter)) {
      steps(250);
      EXPECT_FALSE(rb->isSleeping());
    } else {
      if (due > 2) {
        steps(due - 2);
        EXPECT_FALSE(rb->isSleeping()) << "not before its time";
      }
      steps(due > 2 ? 4 : due + 2);
      EXPECT_TRUE(rb->isSleeping());
    }
    engine.scene().destroyImmediate(o);
  }
}

// Rolling and spinning friction stop a ball on flat ground; without them it runs on. A body
// whose rotation is frozen (as the character's) does not feel them.
TEST_F(PhysicsTest, RollingAndSpinningFrictionStopABallButNotAFrozenBody) {
  box("Ground", {0, -0.5f, 0}, {400, 1, 400});
  struct Case {
    const char* name;
    float rolling, spinning;         ///< m
    glm::vec3 velocity, spin;        ///< m/s, rad/s at the start (rolling without slipping)
    float minDistance, maxDistance;  ///< m travelled in 4 s
    float minSpinLeft, maxSpinLeft;  ///< rad/s about the vertical after 4 s
  };
  // A solid ball (radius r) rolling against a lever arm a slows by a·g / (1.4·r): from 2 m/s
  // with the default 0.05 m, it stops after 2² · 1.4 · 0.5 / (2 · 0.05 · 9.81) = 2.85 m.
  const std::vector<Case> cases = {
      {"no rolling friction: runs on", 0.0f, 0.0f, {2, 0, 0}, {0, 0, -4}, 7.9f, 8.1f, 0.0f, 0.01f},
      {"the default stops it", 0.05f, 0.05f, {2, 0, 0}, {0, 0, -4}, 2.85f * 0.85f, 2.85f * 1.15f, 0.0f, 0.01f},
      {"twice the lever arm, half the way",
       0.1f,
       0.05f,
       {2, 0, 0},
       {0, 0, -4},
       1.43f * 0.85f,
       1.43f * 1.15f,
       0.0f,
       0.01f},
      {"spinning on the spot keeps on without spinning friction",
       0.05f,
       0.0f,
       {0, 0, 0},
       {0, 5, 0},
       0.0f,
       0.05f,
       4.5f,
       5.01f},
      {"and stops with it", 0.05f, 0.05f, {0, 0, 0}, {0, 5, 0}, 0.0f, 0.05f, 0.0f, 0.01f},
  };
  float z = 0.0f;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    z += 10.0f;
    GameObject* o = ball("Roller", {0, 0.5f, z});
    auto* rb = o->getComponent<Rigidbody>();
    rb->setAngularDrag(0.0f);
    rb->setRollingFriction(c.rolling);
    rb->setSpinningFriction(c.spinning);
    rb->setSleepThreshold(0.0f);  // watched to the end
    steps(5);
    const glm::vec3 from = rb->position();
    rb->setVelocity(c.velocity);
    rb->setAngularVelocity(c.spin);
    steps(200);
    const float travelled = glm::distance(rb->position(), from);
    EXPECT_GE(travelled, c.minDistance);
    EXPECT_LE(travelled, c.maxDistance);
    EXPECT_GE(std::abs(rb->angularVelocity().y), c.minSpinLeft);
    EXPECT_LE(std::abs(rb->angularVelocity().y), c.maxSpinLeft);
  }

  // A capsule with frozen rotation run across the same spot twice, pushed alike, once with
  // much friction: the same run.
  std::vector<glm::vec3> ends;
  for (float friction : {0.0f, 0.5f}) {
    GameObject* o = engine.scene().createObject("Runner");
    o->transform().setPosition({-100, 0.9f, -50});
    o->addComponent<CapsuleCollider>()->setHeight(1.8f);
    auto* rb = o->addComponent<Rigidbody>();
    rb->setConstraints(kw::FreezeRotation);
    rb->setDrag(8.0f);
    rb->setDragAxes({1, 0, 1});
    rb->setRollingFriction(friction);
    rb->setSpinningFriction(friction);
    o->addComponent<FixedHook>()->fn = [rb] { rb->addForce({40, 0, 10}); };
    steps(100);
    ends.push_back(rb->position());
    engine.scene().destroyImmediate(o);
  }
  EXPECT_GT(ends[0].x, -95.0f) << "it ran";
  EXPECT_NEAR(ends[0].x, ends[1].x, 1e-4f);
  EXPECT_NEAR(ends[0].y, ends[1].y, 1e-4f);
  EXPECT_NEAR(ends[0].z, ends[1].z, 1e-4f);
}

// A ball held on a gentle slope by its rolling friction sleeps there; taking the friction
// away wakes it and it rolls down.
TEST_F(PhysicsTest, ABallHeldOnASlopeRollsOffWhenItsRollingFrictionGoes) {
  // 3°: held while tan(slope) < lever arm / radius (0.1 for the default on a 0.5 m ball).
  GameObject* slope = box("Slope", {0, -0.5f, 0}, {40, 1, 40});
  slope->transform().setRotation(glm::angleAxis(glm::radians(3.0f), glm::vec3(0, 0, 1)));
  GameObject* o = ball("Ball", {0, 0.5f, 0});
  auto* rb = o->getComponent<Rigidbody>();
  steps(150);
  ASSERT_TRUE(rb->isSleeping());
  const glm::vec3 held = rb->position();
  steps(100);
  EXPECT_LT(glm::distance(rb->position(), held), 1e-4f);

  rb->setRollingFriction(0.0f);
  steps(1);
  EXPECT_FALSE(rb->isSleeping());
  steps(150);  // 3 s at g·sin(3°) / 1.4: 1.6 m
  EXPECT_LT(rb->position().x, held.x - 1.0f) << "rolled down, towards -x";
}

TEST_F(PhysicsTest, ContentSetsTheRestSettings) {
  kw::Template t;
  t.path = "Test/Ball";
  t.doc = kw::JsonDocument::parse(R"({"name": "Ball", "components": [{"type": "SphereCollider"},
      {"type": "Rigidbody", "sleepThreshold": 0.1, "sleepAngularThreshold": 0.2, "sleepTime": 1.5,
       "rollingFriction": 0.02, "spinningFriction": 0.03}]})");
  ASSERT_TRUE(t.doc.ok()) << t.doc.error();
  kw::InstantiateResult r = kw::instantiate(engine.scene(), engine.resources(), t);
  ASSERT_TRUE(r.errors.empty()) << r.errors[0].text();
  const Rigidbody* rb = r.root->getComponent<Rigidbody>();
  EXPECT_FLOAT_EQ(rb->sleepThreshold(), 0.1f);
  EXPECT_FLOAT_EQ(rb->sleepAngularThreshold(), 0.2f);
  EXPECT_FLOAT_EQ(rb->sleepTime(), 1.5f);
  EXPECT_FLOAT_EQ(rb->rollingFriction(), 0.02f);
  EXPECT_FLOAT_EQ(rb->spinningFriction(), 0.03f);
}

TEST_F(PhysicsTest, TimeScaleZeroStopsTheSimulation) {
  GameObject* o = ball("B", {0, 10, 0});
  steps(1);
  // Set after one step, so the ball is already falling when time stops; frames go on but no step
  // may follow.
  engine.time().timeScale = 0.0f;
  steps(30);
  // One step first gives the speed g * kStep and then moves by that speed * kStep, about 0.0039 m.
  // Any further step would lower the ball again.
  EXPECT_FLOAT_EQ(o->transform().position().y, 10.0f - kG * kStep * kStep);
}

// -- triggers -----------------------------------------------------------------------------

TEST_F(PhysicsTest, KinematicBodyMovedByItsTransformEntersAndLeavesAStaticTriggerOnce) {
  GameObject* volume = box("Volume", {0, 0, 0}, {2, 2, 2});
  volume->getComponent<BoxCollider>()->setTrigger(true);
  auto* volumeLog = volume->addComponent<Recorder>();
  GameObject* mover = box("Mover", {-5, 0, 0}, {1, 1, 1});
  mover->setTag("Player");
  mover->addComponent<Rigidbody>()->setKinematic(true);
  auto* moverLog = mover->addComponent<Recorder>();
  std::string tagSeen;
  volumeLog->onEnter = [&](Collider& c) { tagSeen = c.gameObject().tag(); };

  for (int i = 0; i <= 100; ++i) {
    mover->transform().setPosition({-5.0f + 0.1f * i, 0, 0});
    steps(1);
  }
  EXPECT_EQ(volumeLog->events, (std::vector<std::string>{"enter:Mover", "exit:Mover"}));
  EXPECT_EQ(moverLog->events, (std::vector<std::string>{"enter:Volume", "exit:Volume"}));
  EXPECT_EQ(tagSeen, "Player");
}

TEST_F(PhysicsTest, LeavingByRemovalIsReportedOnceToTheSidesStillThere) {
  struct Case {
    const char* name;
    std::function<void(GameObject& volume, GameObject& inside)> end;
    bool volumeHears, insideHears;
  };
  const std::vector<Case> cases = {
      {"inside object deactivated", [](GameObject&, GameObject& in) { in.setActive(false); }, true, false},
      {"inside collider disabled",
       [](GameObject&, GameObject& in) { in.getComponent<BoxCollider>()->setEnabled(false); }, true, true},
      {"inside object destroyed", [](GameObject&, GameObject& in) { in.scene().destroy(&in); }, true, false},
      {"volume deactivated", [](GameObject& v, GameObject&) { v.setActive(false); }, false, true},
      {"volume collider disabled", [](GameObject& v, GameObject&) { v.getComponent<BoxCollider>()->setEnabled(false); },
       true, true},
      {"inside body destroyed: its collider turns static",
       [](GameObject&, GameObject& in) { in.scene().destroyImmediate(in.getComponent<Rigidbody>()); }, true, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    GameObject* volume = box("Volume", {0, 0, 0}, {4, 4, 4});
    volume->getComponent<BoxCollider>()->setTrigger(true);
    auto* vlog = volume->addComponent<Recorder>();
    GameObject* inside = box("Inside", {0, 0, 0}, {1, 1, 1});
    auto* rb = inside->addComponent<Rigidbody>();
    rb->setUseGravity(false);
    kw::Ref<Recorder> ilog = inside->addComponent<Recorder>();
    kw::Ref<GameObject> insideRef = inside;
    steps(2);
    ASSERT_EQ(vlog->events, std::vector<std::string>{"enter:Inside"});
    c.end(*volume, *inside);
    steps(3);
    EXPECT_EQ(vlog->count("exit:Inside"), c.volumeHears ? 1 : 0);
    if (ilog) {
      EXPECT_EQ(ilog->count("exit:Volume"), c.insideHears ? 1 : 0);
    }
    EXPECT_EQ(vlog->count("enter:Inside"), 1);
    engine.scene().destroyImmediate(volume);
    if (insideRef) engine.scene().destroyImmediate(insideRef.get());
  }
}

TEST_F(PhysicsTest, AVolumeCrossedBetweenTwoStepsStillReportsEnterThenLeave) {
  GameObject* slab = box("Slab", {5, 0, 0}, {0.1f, 4, 4});
  slab->getComponent<BoxCollider>()->setTrigger(true);
  auto* slabLog = slab->addComponent<Recorder>();
  GameObject* bullet = box("Bullet", {0, 0, 0}, {0.5f, 0.5f, 0.5f});
  auto* rb = bullet->addComponent<Rigidbody>();
  rb->setUseGravity(false);
  rb->setVelocity({100, 0, 0});  // 2 m per step: never inside the slab at a step
  steps(6);
  ASSERT_GT(bullet->transform().position().x, 6.0f);
  EXPECT_EQ(slabLog->events, (std::vector<std::string>{"enter:Bullet", "exit:Bullet"}));
}

TEST_F(PhysicsTest, AKinematicJumpMarkedAsTeleportSkipsTheVolumesBetween) {
  for (bool teleport : {false, true}) {
    SCOPED_TRACE(teleport);
    GameObject* slab = box(teleport ? "SlabT" : "Slab", {5, 0, 100.0f * teleport}, {0.5f, 4, 4});
    slab->getComponent<BoxCollider>()->setTrigger(true);
    auto* log = slab->addComponent<Recorder>();
    GameObject* body = box("Body", {0, 0, 100.0f * teleport}, {0.5f, 0.5f, 0.5f});
    auto* rb = body->addComponent<Rigidbody>();
    rb->setKinematic(true);
    steps(2);
    if (teleport) rb->teleport();
    body->transform().setPosition({10, 0, 100.0f * teleport});
    steps(2);
    EXPECT_EQ(log->events.empty(), teleport);
  }
}

TEST_F(PhysicsTest, TriggersOnChildrenOfABodyMoveWithItAndTellBothObjects) {
  // A carried trigger (kinematic body with a child trigger) touching a static solid ball.
  GameObject* carrier = engine.scene().createObject("Carrier");
  carrier->addComponent<Rigidbody>()->setKinematic(true);
  auto* carrierLog = carrier->addComponent<Recorder>();
  GameObject* sensor = box("Sensor", {0, 0, 0}, {1, 1, 1}, &carrier->transform());
  sensor->getComponent<BoxCollider>()->setTrigger(true);
  auto* sensorLog = sensor->addComponent<Recorder>();
  GameObject* wool = box("Wool", {3, 0, 0}, {0.5f, 0.5f, 0.5f});
  auto* woolLog = wool->addComponent<Recorder>();
  steps(2);
  EXPECT_TRUE(woolLog->events.empty());
  carrier->transform().setPosition({3, 0, 0});
  steps(2);
  EXPECT_EQ(woolLog->events, std::vector<std::string>{"enter:Sensor"});
  EXPECT_EQ(sensorLog->events, std::vector<std::string>{"enter:Wool"});
  EXPECT_EQ(carrierLog->events, std::vector<std::string>{"enter:Wool"});
}

// -- contacts -----------------------------------------------------------------------------

TEST_F(PhysicsTest, ContactIsReportedOnFirstTouchAndAgainAfterSeparating) {
  box("Floor", {0, -0.5f, 0}, {20, 1, 20});
  GameObject* b = ball("Ball", {0, 2, 0});
  auto* log = b->addComponent<Recorder>();
  steps(100);
  // The ball lands after about half a second and lies there for the rest of the 2 s without a
  // further report.
  EXPECT_EQ(log->events, std::vector<std::string>{"contact:Floor"});
  b->transform().setPosition({0, 3, 0});
  steps(100);
  EXPECT_EQ(log->count("contact:Floor"), 2);
}

TEST_F(PhysicsTest, ContactNamesThePartsThatTouchAndPointsTheNormalAtTheReceiver) {
  box("Floor", {0, -0.5f, 0}, {20, 1, 20});
  GameObject* body = engine.scene().createObject("Body");
  body->transform().setPosition({0, 3, 0});
  body->addComponent<BoxCollider>();  // the upper part
  GameObject* foot = engine.scene().createObject("Foot", &body->transform());
  foot->transform().setLocalPosition({0, -1.5f, 0});
  foot->addComponent<SphereCollider>()->setRadius(0.25f);
  body->addComponent<Rigidbody>()->setConstraints(kw::FreezeRotation);
  auto* bodyLog = body->addComponent<Recorder>();
  auto* footLog = foot->addComponent<Recorder>();
  steps(100);
  ASSERT_EQ(bodyLog->contacts.size(), 1u);
  const kw::Collision& c = bodyLog->contacts[0];
  EXPECT_EQ(c.thisCollider->gameObject().name(), "Foot");  // the child that touched
  EXPECT_EQ(c.collider->gameObject().name(), "Floor");
  EXPECT_EQ(c.rigidbody, nullptr);  // the floor is static
  ASSERT_FALSE(c.contacts.empty());
  EXPECT_NEAR(c.contacts[0].normal.y, 1.0f, 1e-3f);  // from the floor up into the body
  EXPECT_GT(c.relativeVelocity.y, 1.0f);             // seen from the body, the floor came up
  EXPECT_TRUE(footLog->events.empty());              // contacts go to the body's object
  EXPECT_NEAR(foot->transform().position().y, 0.25f, 0.02f);
}

TEST_F(PhysicsTest, KinematicBodyCarriedByAMovingBodyTouchesAStaticTrigger) {
  // Grandma (kinematic) made a child of the character (simulated) reaches a wool ball.
  GameObject* character = ball("Character", {0, 5, 0});
  auto* crb = character->getComponent<Rigidbody>();
  crb->setUseGravity(false);
  GameObject* grandma = box("Grandma", {0, 5, 2}, {1, 1, 1});
  grandma->addComponent<Rigidbody>()->setKinematic(true);
  GameObject* wool = box("Wool", {5, 5, 2}, {0.5f, 0.5f, 0.5f});
  wool->getComponent<BoxCollider>()->setTrigger(true);
  auto* woolLog = wool->addComponent<Recorder>();
  steps(1);
  grandma->transform().setParent(&character->transform(), true);
  crb->setVelocity({5, 0, 0});
  steps(50);
  EXPECT_NEAR(grandma->transform().position().x, 5.0f, 0.11f);
  EXPECT_NEAR(grandma->getComponent<Rigidbody>()->position().x, grandma->transform().position().x, 0.11f);
  EXPECT_EQ(woolLog->events, std::vector<std::string>{"enter:Grandma"});
}

TEST_F(PhysicsTest, CapsulePushedAcrossAFloorStopsAtAWallThatAForwardRayIdentifies) {
  box("Floor", {0, -0.5f, 0}, {40, 1, 40});
  GameObject* wall = box("Wall", {6, 2, 0}, {1, 4, 10});
  wall->setTag("Climbable");
  GameObject* cat = engine.scene().createObject("Cat");
  cat->setLayer(8);
  cat->transform().setPosition({0, 1.0f, 0});
  cat->transform().lookAt({1, 1.0f, 0});  // facing +x, towards the wall
  cat->addComponent<CapsuleCollider>();
  auto* rb = cat->addComponent<Rigidbody>();
  rb->setConstraints(kw::FreezeRotation);
  auto* log = cat->addComponent<Recorder>();
  const uint32_t notCat = ~(1u << 8);
  std::string seen;
  cat->addComponent<FixedHook>()->fn = [&] {
    rb->addForce({20, 0, 0});
    kw::RaycastHit hit;
    if (kw::Physics::raycast(cat->transform().position() + glm::vec3(0, 0.25f, 0), cat->transform().forward(), hit,
                             5.0f, notCat))
      seen = hit.gameObject()->tag();
  };
  steps(250);
  const glm::vec3 p = cat->transform().position();
  EXPECT_NEAR(p.x, 6.0f - 0.5f - 0.5f, 0.05f);  // against the wall's face
  EXPECT_NEAR(p.y, 1.0f, 0.05f);
  EXPECT_NEAR(rb->velocity().x, 0.0f, 0.05f);
  EXPECT_EQ(seen, "Climbable");
  EXPECT_EQ(log->count("contact:Wall"), 1);
  EXPECT_EQ(log->count("contact:Floor"), 1);
}

// -- rays ---------------------------------------------------------------------------------

TEST_F(PhysicsTest, RaysReportTheNearestColliderOnTheLayersAskedFor) {
  GameObject* nearBox = box("Near", {5, 0, 0}, {1, 1, 1});
  nearBox->setLayer(3);
  box("Far", {10, 0, 0}, {2, 2, 2});
  GameObject* volume = box("Volume", {2, 0, 0}, {1, 1, 1});
  volume->getComponent<BoxCollider>()->setTrigger(true);
  kw::RaycastHit hit;
  steps(1);  // the trigger flag set after creation is taken in at the next step

  struct Case {
    const char* name;
    uint32_t mask;
    kw::QueryTriggerInteraction triggers;
    const char* expected;  ///< null: no hit
    float distance;
  };
  const std::vector<Case> cases = {
      {"everything: the trigger first (default on)", kw::kAllLayers, kw::QueryTriggerInteraction::UseGlobal, "Volume",
       1.5f},
      {"triggers ignored", kw::kAllLayers, kw::QueryTriggerInteraction::Ignore, "Near", 4.5f},
      {"layer 3 masked", ~(1u << 3), kw::QueryTriggerInteraction::Ignore, "Far", 9.0f},
      {"only layer 3", 1u << 3, kw::QueryTriggerInteraction::Collide, "Near", 4.5f},
      {"no layer", 0u, kw::QueryTriggerInteraction::Collide, nullptr, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const bool got = world().raycast({0, 0, 0}, {1, 0, 0}, hit, 100.0f, c.mask, c.triggers);
    ASSERT_EQ(got, c.expected != nullptr);
    if (!got) continue;
    EXPECT_EQ(hit.gameObject()->name(), c.expected);
    EXPECT_NEAR(hit.distance, c.distance, 1e-3f);
    EXPECT_NEAR(hit.point.x, c.distance, 1e-3f);
    EXPECT_NEAR(hit.normal.x, -1.0f, 1e-3f);
  }
  world().queriesHitTriggers = false;
  ASSERT_TRUE(world().raycast({0, 0, 0}, {1, 0, 0}, hit));
  EXPECT_EQ(hit.gameObject()->name(), "Near");
  EXPECT_FALSE(world().raycast({0, 0, 0}, {1, 0, 0}, hit, 4.0f));  // max distance
  EXPECT_FALSE(world().raycast({0, 0, 0}, {0, 0, 0}, hit));        // no direction
  // From inside a collider: that collider is not reported.
  ASSERT_TRUE(world().raycast({5, 0, 0}, {1, 0, 0}, hit));
  EXPECT_EQ(hit.gameObject()->name(), "Far");
  // A static collider moved by its transform is found where it went, from the next step.
  engine.scene().findPath("Far")->transform().setPosition({20, 0, 0});
  steps(1);
  ASSERT_TRUE(world().raycast({5, 0, 0}, {1, 0, 0}, hit));
  EXPECT_NEAR(hit.distance, 14.0f, 1e-3f);
}

// -- scene changes ------------------------------------------------------------------------

TEST_F(PhysicsTest, CollidersFollowTheirBodyAndMoveWithReparenting) {
  // A static box, later re-parented under a body: it becomes part of that body.
  GameObject* loose = box("Loose", {0, 0, 0}, {1, 1, 1});
  loose->setTag("Grandma");
  GameObject* carrier = ball("Carrier", {10, 5, 0});
  carrier->getComponent<Rigidbody>()->setUseGravity(false);
  steps(1);
  kw::RaycastHit hit;
  ASSERT_TRUE(world().raycast({0, 5, 0}, {0, -1, 0}, hit));
  EXPECT_EQ(hit.rigidbody, nullptr);

  loose->transform().setParent(&carrier->transform(), false);
  loose->transform().setLocalPosition({0, -2, 0});
  steps(1);
  carrier->getComponent<Rigidbody>()->setVelocity({0, 0, 5});
  steps(50);
  EXPECT_NEAR(loose->transform().position().z, 5.0f, 0.01f);
  EXPECT_NEAR(loose->transform().position().y, 3.0f, 0.01f);
  ASSERT_TRUE(world().raycast({10, 10, 5}, {0, -1, 0}, hit, 100.0f, kw::kAllLayers));
  EXPECT_EQ(hit.gameObject()->name(), "Carrier");
  ASSERT_TRUE(world().raycast({10, 3, 0}, {0, 0, 1}, hit));
  EXPECT_EQ(hit.gameObject()->tag(), "Grandma");
  EXPECT_EQ(hit.rigidbody, carrier->getComponent<Rigidbody>());

  // Scaling a collider is taken in at the next step.
  loose->transform().setLocalScale({4, 1, 1});
  steps(1);
  ASSERT_TRUE(world().raycast({6, 3, 5}, {1, 0, 0}, hit));
  EXPECT_NEAR(hit.point.x, 8.0f, 0.01f);

  // Taken out again, it is static where it was left.
  const glm::vec3 left = loose->transform().position();
  loose->transform().setParent(nullptr, true);
  steps(20);
  EXPECT_NEAR(glm::distance(loose->transform().position(), left), 0.0f, 1e-4f);
  ASSERT_TRUE(world().raycast({10, 3, 0}, {0, 0, 1}, hit));
  EXPECT_EQ(hit.rigidbody, nullptr);
}

TEST_F(PhysicsTest, KinematicSwitchAndMovePosition) {
  box("Floor", {0, -0.5f, 0}, {40, 1, 40});
  GameObject* o = ball("Body", {0, 3, 0});
  auto* rb = o->getComponent<Rigidbody>();
  rb->setKinematic(true);
  steps(20);
  EXPECT_FLOAT_EQ(o->transform().position().y, 3.0f);  // kinematic: stays where put
  rb->movePosition({2, 3, 0});
  EXPECT_FLOAT_EQ(o->transform().position().x, 0.0f);  // applied at the next step
  steps(1);
  EXPECT_FLOAT_EQ(o->transform().position().x, 2.0f);
  rb->setKinematic(false);  // simulated from where it is
  steps(100);
  EXPECT_NEAR(o->transform().position().x, 2.0f, 1e-3f);
  EXPECT_NEAR(o->transform().position().y, 0.5f, 0.02f);
}

TEST_F(PhysicsTest, ContentBuiltMeshPadsCarryABodyUntilSwitchedOff) {
  // A square pad 4 m wide and 0.2 m thick, as two triangles on top (the concave form) or as
  // the hull of its corners (the convex form); a ball dropped on it from content.
  for (bool convex : {true, false}) {
    SCOPED_TRACE(convex ? "convex" : "concave");
    kw::Template pad;
    pad.path = "Test/Pad";
    pad.doc = kw::JsonDocument::parse(std::string(R"({
      "name": "Pond", "children": [
        {"name": "Pad", "components": [{"type": "MeshCollider", "convex": )") +
                                      (convex ? "true" : "false") + R"(,
          "vertices": [[-2,0,-2],[2,0,-2],[2,0,2],[-2,0,2],[-2,-0.2,-2],[2,-0.2,-2],[2,-0.2,2],[-2,-0.2,2]],
          "indices": [0,2,1, 0,3,2]}]},
        {"name": "Ball", "position": [0, 2, 0],
         "components": [{"type": "SphereCollider", "radius": 0.5}, {"type": "Rigidbody", "mass": 3}]}
      ]})");
    ASSERT_TRUE(pad.doc.ok()) << pad.doc.error();
    kw::InstantiateResult r = kw::instantiate(engine.scene(), engine.resources(), pad);
    ASSERT_TRUE(r.errors.empty()) << r.errors[0].text();
    GameObject* ball = r.root->transform().find("Ball") ? &r.root->transform().find("Ball")->gameObject() : nullptr;
    ASSERT_NE(ball, nullptr);
    EXPECT_FLOAT_EQ(ball->getComponent<Rigidbody>()->mass(), 3.0f);
    steps(150);
    EXPECT_NEAR(ball->transform().position().y, 0.5f, 0.03f);
    r.root->transform().find("Pad")->gameObject().getComponent<kw::MeshCollider>()->setEnabled(false);
    steps(25);
    EXPECT_LT(ball->transform().position().y, -0.5f);
    engine.scene().destroyImmediate(r.root);
  }
}

TEST_F(PhysicsTest, DestroyedComponentsLeaveTheWorld) {
  GameObject* a = ball("A", {0, 0, 0});
  GameObject* b = box("B", {5, 0, 0}, {1, 1, 1});
  steps(1);
  EXPECT_EQ(world().bodyCount(), 1);
  EXPECT_EQ(world().colliderCount(), 2);
  engine.scene().destroy(a);
  // Only the component goes, the object B stays. The world must let go of a collider in both
  // cases, with its object or alone.
  engine.scene().destroy(b->getComponent<BoxCollider>());
  // destroy() takes effect later, not on the call, so the counts are read after some frames.
  steps(2);
  EXPECT_EQ(world().bodyCount(), 0);
  EXPECT_EQ(world().colliderCount(), 0);
  kw::RaycastHit hit;
  // This ray would pass through both former places, x 0 and x 5.
  EXPECT_FALSE(world().raycast({-5, 0, 0}, {1, 0, 0}, hit));
}

}  // namespace
