// Poses written without walking the tree, figures nobody sees left unposed, and animation
// parameters resolved to numbers once.
#include <gtest/gtest.h>

#include <glm/gtc/quaternion.hpp>
#include <memory>
#include <string>

#include "platform/Content.h"
#include "platform/Engine.h"
#include "platform/GameObject.h"
#include "platform/Json.h"
#include "platform/Log.h"
#include "platform/Scene.h"
#include "platform/Transform.h"
#include "platform/physics/Collider.h"
#include "platform/physics/PhysicsWorld.h"
#include "platform/physics/RaycastHit.h"
#include "platform/render/AnimationClips.h"
#include "platform/render/AnimationController.h"
#include "platform/render/Camera.h"
#include "platform/render/DirectionalLight.h"
#include "platform/render/MeshFilter.h"
#include "platform/render/MeshRenderer.h"
#include "platform/render/PositionConstraint.h"

namespace {

using namespace kw;

std::shared_ptr<AnimationClips> parse(const char* text) {
  JsonDocument doc = JsonDocument::parse(text);
  std::string error;
  auto clips = parseAnimationClips(doc.root(), error);
  EXPECT_TRUE(clips) << error;
  return clips;
}

class PoseFixture : public ::testing::Test {
 protected:
  PoseFixture() { log::setConsole(false); }
  GameObject* make(const char* name, Transform* parent = nullptr) { return engine.scene().createObject(name, parent); }
  Engine engine;
};

// -- poses ------------------------------------------------------------------------------

TEST_F(PoseFixture, APoseReachesTheSubtreeAtTheFirstRead) {
  GameObject* root = make("Root");
  GameObject* part = make("Part", &root->transform());
  GameObject* leaf = make("Leaf", &part->transform());
  leaf->transform().setLocalPosition({0, 0, 1});
  const uint64_t leafVersion = leaf->transform().version();
  const glm::mat4 before = leaf->transform().localToWorld();  // cached

  part->transform().setLocalPose({2, 0, 0}, glm::angleAxis(glm::radians(90.0f), glm::vec3(0, 1, 0)));
  EXPECT_TRUE(part->transform().posePending());
  // Read through the child's cached matrix and its version, not the posed transform itself.
  const glm::vec3 p = leaf->transform().position();
  EXPECT_NEAR(p.x, 3.0f, 1e-5f);
  EXPECT_NEAR(p.z, 0.0f, 1e-5f);
  EXPECT_NE(leaf->transform().localToWorld(), before);
  EXPECT_NE(leaf->transform().version(), leafVersion);
  EXPECT_FALSE(part->transform().posePending());

  // The pose it already has is no change at all.
  const uint64_t v = leaf->transform().version();
  part->transform().setLocalPose({2, 0, 0}, glm::angleAxis(glm::radians(90.0f), glm::vec3(0, 1, 0)));
  EXPECT_FALSE(part->transform().posePending());
  EXPECT_EQ(leaf->transform().version(), v);
}

TEST_F(PoseFixture, ATransformGoneWithAPoseMarkedLeavesTheOthersToResolve) {
  GameObject* a = make("A");
  GameObject* b = make("B");
  GameObject* c = make("C");
  a->transform().setLocalPose({1, 0, 0}, glm::quat(1, 0, 0, 0));
  b->transform().setLocalPose({2, 0, 0}, glm::quat(1, 0, 0, 0));
  c->transform().setLocalPose({3, 0, 0}, glm::quat(1, 0, 0, 0));
  engine.scene().destroyImmediate(b);  // in the middle of the marked list
  Transform::resolvePoses();
  EXPECT_FALSE(a->transform().posePending());
  EXPECT_FALSE(c->transform().posePending());
  EXPECT_EQ(c->transform().position(), glm::vec3(3, 0, 0));
}

// A collider at rest below a posed transform: the physics watches it rather than asking, so
// it only sees the move if the pose was resolved before its step.
TEST(PoseTest, AColliderBelowAPoseIsFoundWhereThePosePutIt) {
  log::setConsole(false);
  EngineSettings settings;
  settings.frameLength = 0.02;  // one physics step a frame, at its start
  Engine engine(settings);
  GameObject* arm = engine.scene().createObject("Arm");
  GameObject* board = engine.scene().createObject("Board", &arm->transform());
  board->addComponent<BoxCollider>();
  engine.runFrames(10);
  PhysicsWorld& world = *PhysicsWorld::of(engine);
  RaycastHit hit;
  ASSERT_TRUE(world.raycast({0, 5, 0}, {0, -1, 0}, hit));

  arm->transform().setLocalPose({4, 0, 0}, glm::quat(1, 0, 0, 0));
  engine.step();  // its step comes before anything of the frame reads a transform
  EXPECT_TRUE(world.raycast({4, 5, 0}, {0, -1, 0}, hit));
  EXPECT_FALSE(world.raycast({0, 5, 0}, {0, -1, 0}, hit));
}

// The same through the animation: a part holding a collider is posed every frame, seen or
// not, and the collider follows it.
TEST_F(PoseFixture, AnAnimatedColliderFollowsItsPartOutOfView) {
  GameObject* cam = make("Camera");
  cam->addComponent<Camera>();
  cam->transform().setLocalPosition({0, 0, 100});  // looking away along +Z
  GameObject* door = make("Door");
  GameObject* leaf = make("Leaf", &door->transform());
  leaf->addComponent<BoxCollider>();
  auto* anim = door->addComponent<AnimationController>();
  anim->motions = parse(R"({ "motions": [ { "name": "Open", "bool": "Open",
      "tracks": [ { "part": "Leaf", "move": [3, 0, 0] } ] } ] })");
  anim->setBool("Open", true);
  engine.runSeconds(2.0);
  EXPECT_FALSE(anim->cullable());
  EXPECT_TRUE(anim->posed());
  RaycastHit hit;
  EXPECT_TRUE(PhysicsWorld::of(engine)->raycast({3, 5, 0}, {0, -1, 0}, hit));
  EXPECT_NEAR(hit.point.x, 3.0f, 0.6f);
}

// -- what nobody sees ----------------------------------------------------------------------

constexpr const char* kBob = R"({ "motions": [ { "name": "Bob",
    "tracks": [ { "part": "Body", "rotate": [0, 360, 0], "curve": "spin", "hz": 0.25 },
                { "part": "Body", "move": [0, 0.05, 0], "curve": "sin", "hz": 0.5 } ] } ] })";

class CullFixture : public PoseFixture {
 protected:
  void SetUp() override {
    camera = make("Camera");
    camera->addComponent<Camera>();
    culled = figure("Culled", false);
    twin = figure("Twin", true);
  }
  // A ball at (0, 0, 20): in view of a camera at the origin, behind one at (0, 0, 40).
  GameObject* figure(const char* name, bool always, bool shadows = true) {
    GameObject* root = make(name);
    root->transform().setLocalPosition({0, 0, 20});
    GameObject* body = make("Body", &root->transform());
    body->transform().setLocalPosition({0, 0.45f, 0});
    GameObject* ball = make("Ball", &body->transform());
    ball->addComponent<MeshFilter>()->primitive = "Sphere";
    ball->addComponent<MeshRenderer>()->castShadows = shadows;
    auto* a = root->addComponent<AnimationController>();
    a->motions = parse(kBob);
    a->alwaysAnimate = always;
    return root;
  }
  static Transform& body(GameObject* figure) { return *figure->transform().find("Body"); }
  static AnimationController& anim(GameObject* figure) { return *figure->getComponent<AnimationController>(); }
  void expectSamePose() {
    EXPECT_EQ(body(culled).localPosition(), body(twin).localPosition());
    EXPECT_EQ(body(culled).localRotation(), body(twin).localRotation());
  }
  void lookAway() { camera->transform().setLocalPosition({0, 0, 40}); }
  GameObject* camera = nullptr;
  GameObject* culled = nullptr;
  GameObject* twin = nullptr;
};

TEST_F(CullFixture, AFigureOutOfViewIsLeftUnposedAndIsRightTheFrameItComesIntoView) {
  engine.runFrames(5);
  EXPECT_TRUE(anim(culled).cullable());
  EXPECT_TRUE(anim(culled).posed());
  expectSamePose();

  lookAway();
  engine.runFrames(40);
  EXPECT_FALSE(anim(culled).posed());
  EXPECT_TRUE(anim(twin).posed());
  EXPECT_NE(body(culled).localRotation(), body(twin).localRotation()) << "held where it was";

  camera->transform().setLocalPosition({0, 0, 0});
  engine.step();
  EXPECT_TRUE(anim(culled).posed());
  expectSamePose();
}

// The camera rig follows its target in the render phase, after the updates have run: the
// figure it comes to see in that frame is posed before drawing.
TEST_F(CullFixture, ACameraMovedInTheRenderPhaseStillFindsThePoseRight) {
  GameObject* target = make("Target");
  target->transform().setLocalPosition({0, 0, 40});
  auto* follow = camera->addComponent<PositionConstraint>();
  follow->source = &target->transform();
  engine.runFrames(40);
  ASSERT_FALSE(anim(culled).posed());

  target->transform().setLocalPosition({0, 0, 0});
  engine.step();
  EXPECT_EQ(camera->transform().position(), glm::vec3(0.0f));
  EXPECT_TRUE(anim(culled).posed());
  expectSamePose();
}

// A figure above the view, its shadow cast down into it: posed for the shadow, unless it
// casts none or there is no light to cast it.
TEST_F(CullFixture, AShadowInViewKeepsAFigurePosed) {
  struct Case {
    const char* name;
    bool light, shadows, posed;
  } cases[] = {
      {"lit, casting", true, true, true},
      {"lit, casting none", true, false, false},
      {"no light", false, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Engine e;
    GameObject* cam = e.scene().createObject("Camera");
    cam->addComponent<Camera>();
    if (c.light) {
      GameObject* sun = e.scene().createObject("Sun");
      sun->addComponent<DirectionalLight>();
      sun->transform().setLocalRotation(eulerDegrees({90, 0, 0}));  // straight down
    }
    GameObject* root = e.scene().createObject("Above");
    root->transform().setLocalPosition({0, 14, 20});  // the view reaches 11.5 m up there
    GameObject* body = e.scene().createObject("Body", &root->transform());
    GameObject* ball = e.scene().createObject("Ball", &body->transform());
    ball->addComponent<MeshFilter>()->primitive = "Sphere";
    ball->addComponent<MeshRenderer>()->castShadows = c.shadows;
    root->addComponent<AnimationController>()->motions = parse(kBob);
    e.runFrames(5);
    EXPECT_EQ(root->getComponent<AnimationController>()->posed(), c.posed);
  }
}

TEST_F(CullFixture, OnlyFiguresWhosePartsAreOnlyDrawnAreLeftUnposed) {
  struct Case {
    const char* name;
    const char* motions;
    void (*extra)(GameObject& body);
    bool cullable;
  } cases[] = {
      {"meshes only", kBob, [](GameObject&) {}, true},
      {"a collider in a part", kBob, [](GameObject& b) { b.addComponent<SphereCollider>(); }, false},
      {"a camera in a part", kBob, [](GameObject& b) { b.addComponent<Camera>(); }, false},
      {"a figure track",
       R"({ "motions": [ { "name": "Hop", "tracks": [ { "figure": true, "move": [0, 1, 0], "curve": "sin" } ] } ] })",
       [](GameObject&) {}, false},
      {"a spun move without bound",
       R"({ "motions": [ { "name": "Away", "tracks": [ { "part": "Body", "move": [1, 0, 0], "curve": "spin" } ] } ] })",
       [](GameObject&) {}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    GameObject* f = figure(c.name, false);
    c.extra(body(f).gameObject());
    anim(f).motions = parse(c.motions);
    lookAway();
    engine.runFrames(3);
    EXPECT_EQ(anim(f).cullable(), c.cullable);
    EXPECT_EQ(anim(f).posed(), !c.cullable);
  }
}

TEST_F(PoseFixture, WithoutACameraEveryFigureIsPosed) {
  GameObject* root = make("Figure");
  GameObject* body = make("Body", &root->transform());
  body->addComponent<MeshFilter>()->primitive = "Sphere";
  body->addComponent<MeshRenderer>();
  auto* a = root->addComponent<AnimationController>();
  a->motions = parse(kBob);
  engine.runFrames(30);
  EXPECT_TRUE(a->cullable());
  EXPECT_TRUE(a->posed());
  EXPECT_NE(body->transform().localRotation(), glm::quat(1, 0, 0, 0));
}

// The state dump reads every part: the unseen ones are posed for it.
TEST_F(CullFixture, PosingTheUnseenGivesThePoseOfAFigureSeenThroughout) {
  lookAway();
  engine.runFrames(40);
  ASSERT_FALSE(anim(culled).posed());
  AnimationCulling::poseUnseen(engine);
  EXPECT_TRUE(anim(culled).posed());
  expectSamePose();
}

// -- parameters by number ----------------------------------------------------------------

TEST(AnimationParameterTest, OneNumberPerNameForTheProcess) {
  const AnimationParameter a("ParamTestRun"), b("ParamTestRun"), c("ParamTestJump");
  EXPECT_EQ(a.id(), b.id());
  EXPECT_NE(a.id(), c.id());
  EXPECT_EQ(c.name(), "ParamTestJump");
}

TEST_F(PoseFixture, ParameterNumbersAndNamesReachTheSameParameterAcrossAReload) {
  GameObject* root = make("Figure");
  GameObject* leaf = make("Leaf", &root->transform());
  auto* a = root->addComponent<AnimationController>();
  a->motions = parse(R"({ "motions": [ { "name": "Wave", "bool": "Wave",
      "tracks": [ { "part": "Leaf", "rotate": [0, 0, 90] } ] } ] })");
  static const AnimationParameter kWave("Wave"), kShift("Shift");
  a->setFloat(kShift, 0.25f);  // set before the set is bound
  a->setBool(kWave, true);
  engine.runSeconds(1.0);
  EXPECT_TRUE(a->getBool("Wave"));
  EXPECT_FLOAT_EQ(a->getFloat("Shift"), 0.25f);
  EXPECT_NEAR(glm::degrees(glm::angle(leaf->transform().localRotation())), 90.0f, 1.0f);

  // Another set, bound at the next update: the parameters stay, and the new set's motion on
  // the same name plays from them.
  a->motions = parse(R"({ "motions": [
      { "name": "Lean", "bool": "Lean", "tracks": [ { "part": "Leaf", "rotate": [10, 0, 0] } ] },
      { "name": "Raise", "bool": "Wave", "tracks": [ { "part": "Leaf", "move": [0, 1, 0] } ] } ] })");
  engine.runSeconds(1.0);
  EXPECT_TRUE(a->getBool(kWave));
  EXPECT_FLOAT_EQ(a->getFloat(kShift), 0.25f);
  EXPECT_TRUE(a->playing("Raise"));
  EXPECT_NEAR(leaf->transform().localPosition().y, 1.0f, 0.01f);
  EXPECT_LT(glm::degrees(glm::angle(leaf->transform().localRotation())), 0.5f) << "the old set's pose is undone";

  a->setBool("Wave", false);
  engine.runSeconds(1.0);
  EXPECT_FALSE(a->getBool(kWave));
  EXPECT_NEAR(leaf->transform().localPosition().y, 0.0f, 0.01f);
  a->setTrigger(kWave);
  EXPECT_TRUE(a->getTrigger("Wave"));
  EXPECT_FALSE(a->getBool(kWave)) << "a trigger now";
  a->resetTrigger(kWave);
  EXPECT_FALSE(a->getTrigger(kWave));
  EXPECT_FALSE(a->hasParameter("Lean")) << "named by the set, never set";
}

}  // namespace
