// Rendering and the window: scene components headless (constraint, animation parameters,
// materials, meshes, camera projection, the UI list's frame life), and a real frame read
// back under a display (skipped without one).
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <glm/gtc/matrix_transform.hpp>
#include <iterator>
#include <thread>

#include "platform/Content.h"
#include "platform/Engine.h"
#include "platform/Json.h"
#include "platform/Log.h"
#include "platform/app/WindowHooks.h"
#include "platform/render/AnimationController.h"
#include "platform/render/Billboard.h"
#include "platform/render/Camera.h"
#include "platform/render/DirectionalLight.h"
#include "platform/render/Frustum.h"
#include "platform/render/Image.h"
#include "platform/render/Mesh.h"
#include "platform/render/MeshFilter.h"
#include "platform/render/MeshRenderer.h"
#include "platform/render/PositionConstraint.h"
#include "platform/render/RenderLists.h"
#include "platform/render/RenderQuality.h"
#include "platform/render/UiDrawList.h"
#include "platform/services/KeyboardService.h"
#include "platform/ui/Button.h"
#include "platform/ui/Navigation.h"
#include "platform/window/SessionBus.h"
#include "platform/window/TextInputKeyboard.h"
#include "platform/window/WindowSystem.h"
#include "tests/TempFolder.h"

namespace {

using namespace kw;
using testutil::processTempFolder;
namespace fs = std::filesystem;

// Base for the tests of this suite that need a scene. Each test gets a fresh headless engine,
// builds its objects through make() or load(), steps the engine, then reads components back. The
// window fixtures further down derive from it and add a window to the same engine, so their scenes
// are built the same way.
class RenderFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    // Logging is process-wide and not part of the engine, so it has to be reset for each test.
    // Tests that wait for a line with log::contains would otherwise be satisfied by one an earlier
    // test left behind. A derived fixture that overrides SetUp must call this one first.
    log::setConsole(false);
    log::clearLines();
  }
  Engine engine;
  // The scene owns what this returns. The raw pointer stays usable until the object or one of its
  // parents is destroyed, and components fetched from it end with it.
  GameObject* make(const char* name, Transform* parent = nullptr) { return engine.scene().createObject(name, parent); }
  // Builds a template from literal JSON and instantiates it into the fixture's scene. Errors are
  // handed back in the result and not asserted here, because one caller needs none of them and
  // another expects them. A caller must look at errors before using root.
  InstantiateResult load(const char* json) {
    Template t{"test", JsonDocument::parse(json)};
    return instantiate(engine.scene(), engine.resources(), t);
  }
};

// -- position constraint ------------------------------------------------------------------

TEST_F(RenderFixture, ConstraintFollowsTheSourceAndCanBeSwitchedOffAndOn) {
  GameObject* src = make("Source");
  GameObject* follower = make("Follower");
  auto* c = follower->addComponent<PositionConstraint>();
  c->source = &src->transform();
  c->offset = {0, 2, -3};
  src->transform().setPosition({1, 0, 5});
  engine.step();
  // The result is source plus offset: (1, 0, 5) + (0, 2, -3) = (1, 2, 2).
  EXPECT_EQ(follower->transform().position(), glm::vec3(1, 2, 2));

  // constraintActive is the component's own switch, apart from enabling the component. Both are
  // tried here, because either one has to leave the follower where other code puts it.
  c->constraintActive = false;
  src->transform().setPosition({10, 0, 0});
  follower->transform().setPosition({-4, 0, 0});
  engine.step();
  EXPECT_EQ(follower->transform().position(), glm::vec3(-4, 0, 0)) << "off: the object moves freely";

  c->constraintActive = true;
  engine.step();
  // The offset is the stored one, not one measured again from where the object had wandered: (10,
  // 0, 0) + (0, 2, -3), with nothing left of the (-4, 0, 0) set while it was off.
  EXPECT_EQ(follower->transform().position(), glm::vec3(10, 2, -3)) << "on again: it snaps back to the source";

  c->setEnabled(false);
  // Moving the source makes the check mean something: a constraint that still ran would put the
  // follower at (0, 2, -3) instead of leaving it at (10, 2, -3).
  src->transform().setPosition({0, 0, 0});
  engine.step();
  EXPECT_EQ(follower->transform().position(), glm::vec3(10, 2, -3)) << "a disabled constraint does nothing";
}

// Game code moving the source in lateUpdate is followed in the same frame.
class LateMover : public Behaviour {
 public:
  // Where the object is put in each late update. Tests set it from outside before stepping.
  glm::vec3 to{0};

 protected:
  // Runs after the ordinary updates, which is the latest point game code moves things in these
  // tests. A constraint applied any earlier would trail its source by a frame.
  void lateUpdate() override { transform().setPosition(to); }
};

TEST_F(RenderFixture, ConstraintAppliesAfterLateUpdateAndSurvivesItsSource) {
  GameObject* follower = make("Follower");  // created first: its behaviours would run first
  GameObject* src = make("Source");
  // The follower and its source are set up in the unfavourable order: the follower exists first
  // and the source moves late. A constraint run along with the behaviours, in creation order,
  // would still read the source's old position of zero.
  auto* mover = src->addComponent<LateMover>();
  mover->to = {3, 0, 0};
  auto* c = follower->addComponent<PositionConstraint>();
  c->source = &src->transform();
  engine.step();
  EXPECT_EQ(follower->transform().position(), glm::vec3(3, 0, 0));

  // Destruction takes effect while the engine steps, so the test steps before it looks. The
  // constraint's source must then read as null rather than point at a dead transform, and the
  // second step shows that a constraint without a source leaves the follower at its last place.
  engine.scene().destroy(src);
  engine.step();
  engine.step();
  EXPECT_FALSE(c->source);
  EXPECT_EQ(follower->transform().position(), glm::vec3(3, 0, 0));
}

// Content reaches components through the field names in the JSON, and this walks the forms a field
// may take: numbers, vectors, a reference to another object by "@" and its name, and a colour as a
// list, a hex string or an object of channels.
TEST_F(RenderFixture, ComponentsReadTheirFieldsFromContent) {
  auto r = load(R"({ "name": "Rig", "children": [
      { "name": "Target", "position": [1, 2, 3] },
      { "name": "Cam", "components": [
          { "type": "Camera", "fieldOfView": 40, "clearColor": "#FF8000" },
          { "type": "PositionConstraint", "source": "@Target", "offset": [0, 1, 0], "constraintActive": true } ] },
      { "name": "Thing", "components": [
          { "type": "MeshFilter", "primitive": "Sphere" },
          { "type": "MeshRenderer", "materials": [[1, 0, 0], "#00FF0080", {"b": 0.5}] },
          { "type": "DirectionalLight", "ambient": [0.1, 0.2, 0.3, 1] } ] } ] })");
  ASSERT_TRUE(r.errors.empty()) << r.errors[0].text();
  // The constraint moves the camera only when the engine steps. Without this the camera would
  // still be at its own position and not at the target's (1, 2, 3) plus (0, 1, 0).
  engine.step();
  Transform& rig = r.root->transform();
  auto* cam = rig.find("Cam")->gameObject().getComponent<Camera>();
  EXPECT_FLOAT_EQ(cam->fieldOfView, 40);
  // The middle byte of #FF8000 is 0x80, which is 128 of 255. The same byte comes back below as the
  // alpha of #00FF0080, the eight-digit form.
  EXPECT_NEAR(cam->clearColor.g, 128 / 255.0f, 1e-6);
  EXPECT_EQ(cam->transform().position(), glm::vec3(1, 3, 3));
  auto* mr = rig.find("Thing")->gameObject().getComponent<MeshRenderer>();
  ASSERT_EQ(mr->materialCount(), 3);
  // Three channels are enough in a list: alpha is then 1. In the object form, channels left out
  // are 0 and alpha is again 1, so {"b": 0.5} reads as (0, 0, 0.5, 1).
  EXPECT_EQ(mr->color(0), Color(1, 0, 0, 1));
  EXPECT_NEAR(mr->color(1).a, 128 / 255.0f, 1e-6);
  EXPECT_EQ(mr->color(2), Color(0, 0, 0.5f, 1));
  // Compares the mesh pointers, not their contents: asking for a primitive by name twice must give
  // the one shared mesh.
  EXPECT_EQ(rig.find("Thing")->gameObject().getComponent<MeshFilter>()->sharedMesh(), Mesh::primitive("Sphere"));
}

TEST_F(RenderFixture, BadColoursAreContentErrors) {
  // One case for each way a colour can be wrong: five hex digits, a word that is no hex colour, a
  // list with two channels, a list holding a string, and a value of another kind altogether. Each
  // must be reported as an error of the content and not become some default colour.
  for (const char* bad : {R"("#12345")", R"("red")", R"([1, 0])", R"([1, "x", 0])", R"(true)"}) {
    std::string json =
        std::string(R"({ "name": "X", "components": [ { "type": "MeshRenderer", "materials": [)") + bad + "] } ] }";
    auto r = load(json.c_str());
    EXPECT_FALSE(r.errors.empty()) << bad;
  }
}

// -- materials -----------------------------------------------------------------------------

TEST_F(RenderFixture, MaterialSlotsArePerInstanceAndPartsFollowTheirSource) {
  GameObject* model = make("Character");
  auto* slots = model->addComponent<MeshRenderer>();
  GameObject* other = make("Other");
  auto* otherR = other->addComponent<MeshRenderer>();
  // Slots 0 and 1 do not exist yet when slot 2 is set. They are filled in as white, which makes
  // the count 3 and keeps the slot numbers lined up with the mesh's parts.
  slots->setColor(2, Color(0, 0, 1, 1));
  EXPECT_EQ(slots->materialCount(), 3) << "setting a slot past the end adds white slots";
  EXPECT_EQ(slots->color(1), Color(1));
  EXPECT_EQ(otherR->color(0), Color(1)) << "recolouring one renderer leaves the others";
  // Reading past the end answers white and adds nothing: the count is still 3 two lines further
  // down. Setting a negative slot is ignored in the same way.
  EXPECT_EQ(slots->color(7), Color(1));
  slots->setColor(-1, Color(0));
  EXPECT_EQ(slots->materialCount(), 3);

  GameObject* belly = make("Belly", &model->transform());
  auto* part = belly->addComponent<MeshRenderer>();
  // A part with a colorSource takes its colour from that renderer's sourceSlot at the time of
  // drawing. Its sub-mesh 0 therefore shows slot 2 of the model, and follows when that slot is
  // recoloured, with no call on the part itself.
  part->colorSource = slots;
  part->sourceSlot = 2;
  EXPECT_EQ(part->drawColor(0), Color(0, 0, 1, 1));
  slots->setColor(2, Color(1, 0, 0, 1));
  EXPECT_EQ(part->drawColor(0), Color(1, 0, 0, 1));
  // The belly is a child of the model, so both go at once. After this line slots, belly and part
  // point at destroyed objects, and only the other renderer may be used.
  engine.scene().destroyImmediate(model);  // takes the part with it
  EXPECT_EQ(otherR->drawColor(3), Color(1)) << "a sub-mesh past the slots uses the last slot";
}

// -- animation controller --------------------------------------------------------------------

// A small motion set of made-up motions: the controller knows none of them by name.
constexpr const char* kFigureMotions = R"({ "motions": [
  { "name": "Sway", "tracks": [ { "part": "Torso", "move": [0, 0.1, 0], "curve": "sin", "hz": 1,
                                  "phaseParam": "Offset", "damp": ["Wave"] } ] },
  { "name": "Wave", "bool": "Wave", "blend": 8, "priority": 1,
    "tracks": [ { "part": "Hand", "rotate": [0, 0, 90] } ] },
  { "name": "Jab", "trigger": "Jab", "seconds": 0.4, "priority": 3,
    "tracks": [ { "part": "Hand", "rotate": [-60, 0, 0], "curve": "pulse" } ] },
  { "name": "Roll", "trigger": "Roll", "seconds": 0.5, "priority": 2,
    "tracks": [ { "figure": true, "pivot": "Torso", "rotate": [-360, 0, 0], "curve": "ease" } ] },
  { "name": "Swing", "latch": "Swing", "blend": 4,
    "tracks": [ { "part": "Leaf", "rotate": [0, 100, 0] } ] },
  { "name": "Pop", "once": true, "seconds": 0.5,
    "tracks": [ { "part": "Puff", "scale": [-1, -1, -1], "curve": "ramp" } ] }
] })";

// A figure of four named parts, each a direct child, driven by the motion set above. The tests set
// parameters on the controller, let time run and read the parts' local transforms, so none of them
// needs a mesh or a window.
class AnimationFixture : public RenderFixture {
 protected:
  void SetUp() override {
    RenderFixture::SetUp();
    figure = make("Figure");
    // All four parts hang directly under the figure, which is what a track marked "figure" moves.
    // The parts are placed before the controller is added, so their places here are the rest poses
    // the tests compare with: the torso at height 1, the leaf and the puff at the origin.
    for (const char* n : {"Torso", "Hand", "Leaf", "Puff"}) parts[n] = make(n, &figure->transform());
    parts["Torso"]->transform().setLocalPosition({0, 1, 0});
    parts["Hand"]->transform().setLocalPosition({0.4f, 1, 0});
    // A second part of the same name is moved as well.
    twin = make("Hand", &parts["Torso"]->transform());
    anim = figure->addComponent<AnimationController>();
    anim->motions = parse(kFigureMotions);
  }
  // A mistake in the motion text fails the test with the parser's message but does not stop it
  // here, as EXPECT does not return. The caller then gets a null set, with which the controller
  // has no motions to play.
  static std::shared_ptr<AnimationClips> parse(const char* text) {
    JsonDocument doc = JsonDocument::parse(text);
    std::string error;
    auto clips = parseAnimationClips(doc.root(), error);
    EXPECT_TRUE(clips) << error;
    return clips;
  }
  // The name must be one of the four made in SetUp. The map's index operator would add a null
  // pointer for another name, and that is then dereferenced.
  glm::quat rot(const char* part) { return parts[part]->transform().localRotation(); }
  // The whole turn in degrees, whatever its axis and sign: a track of [0, 0, 90] at full weight
  // reads as 90, and one of [-60, 0, 0] as 60.
  static float angle(const glm::quat& q) { return glm::degrees(glm::angle(q)); }
  GameObject* figure = nullptr;
  // The second "Hand", nested under the torso. It shows that a track finds its part by name at any
  // depth, and not merely among the figure's children.
  GameObject* twin = nullptr;
  std::map<std::string, GameObject*> parts;
  AnimationController* anim = nullptr;
};

TEST_F(AnimationFixture, ParametersKeepTheirKindAndValue) {
  // Reading a parameter that was not set gives false or 0 and must not create it, so these reads
  // come before the hasParameter check that expects nothing there.
  EXPECT_FALSE(anim->getBool("Wave"));
  EXPECT_FLOAT_EQ(anim->getFloat("Offset"), 0);
  EXPECT_FALSE(anim->hasParameter("Wave"));
  anim->setBool("Wave", true);
  anim->setFloat("Offset", 0.25f);
  EXPECT_TRUE(anim->getBool("Wave"));
  EXPECT_FLOAT_EQ(anim->getFloat("Offset"), 0.25f);
  // A name keeps the kind it was set with. Read as another kind it gives that kind's empty value,
  // so "Wave" set to true is still no trigger and has the float value 0.
  EXPECT_FALSE(anim->getTrigger("Wave")) << "a boolean is not read as a trigger";
  EXPECT_FLOAT_EQ(anim->getFloat("Wave"), 0);
  anim->setBool("Wave", false);
  EXPECT_FALSE(anim->getBool("Wave"));
  // Setting a boolean to false is a value, not a removal: the parameter is still known.
  EXPECT_TRUE(anim->hasParameter("Wave"));
}

TEST_F(AnimationFixture, TriggersWaitForTheNextUpdateAndCanBeReset) {
  anim->setTrigger("Jab");
  // Setting a trigger only marks it. The motion starts in the controller's next update, which
  // takes the mark away, and that is why the same trigger reads true before the step and false
  // after it.
  EXPECT_TRUE(anim->getTrigger("Jab"));
  engine.step();
  EXPECT_FALSE(anim->getTrigger("Jab")) << "consumed by starting the motion";
  EXPECT_TRUE(anim->playing("Jab"));
  EXPECT_EQ(anim->state(), "Jab");
  // A little over 0.15 s into a motion of 0.4 s, near the middle of its pulse, more than half of
  // the 60 degrees must show. The further 0.5 s takes it past its end, where the pulse has brought
  // the hand back to rest.
  engine.runSeconds(0.15);
  EXPECT_GT(angle(rot("Hand")), 30.0f);
  engine.runSeconds(0.5);
  EXPECT_FALSE(anim->playing("Jab"));
  EXPECT_LT(angle(rot("Hand")), 0.5f) << "the part is back at rest";

  anim->setTrigger("Roll");
  // Reset comes before any update has seen the trigger, so the motion must not start at all.
  anim->resetTrigger("Roll");
  engine.step();
  EXPECT_FALSE(anim->playing("Roll"));
  anim->setTrigger("Custom");  // nothing consumes a trigger no motion uses
  engine.step();
  EXPECT_TRUE(anim->getTrigger("Custom"));
}

TEST_F(AnimationFixture, BooleansEaseInAndOutAndMoveEveryPartOfTheName) {
  anim->setBool("Wave", true);
  engine.step();
  EXPECT_GT(anim->weight("Wave"), 0.0f);
  EXPECT_LT(anim->weight("Wave"), 0.5f) << "eases in rather than jumping";
  // One second is ample for a blend rate of 8. The tolerance of a degree leaves room for an ease
  // that closes in on 90 without quite arriving.
  engine.runSeconds(1.0);
  EXPECT_NEAR(angle(rot("Hand")), 90.0f, 1.0f);
  EXPECT_NEAR(angle(twin->transform().localRotation()), 90.0f, 1.0f);
  EXPECT_EQ(anim->state(), "Wave");
  anim->setBool("Wave", false);
  engine.runSeconds(2.0);
  // "Idle" is no motion of the set but the name given when no driven motion holds the state. The
  // sway runs all the time and still does not count, and Pop has long ended by now.
  EXPECT_EQ(anim->state(), "Idle");
  EXPECT_TRUE(anim->playing("Idle"));
  EXPECT_LT(angle(rot("Hand")), 1.0f);
}

TEST_F(AnimationFixture, HigherPriorityWinsTheStateAndDampFadesATrackOut) {
  anim->setBool("Wave", true);
  anim->setTrigger("Jab");
  // Short enough for the jab of 0.4 s to be still running, with the wave on beneath it. Both want
  // the same hand, and the state goes to the higher priority number.
  engine.runSeconds(0.1);
  EXPECT_EQ(anim->state(), "Jab") << "priority 3 over 1";
  // The always-on sway gives way while the wave plays.
  engine.runSeconds(1.0);
  const glm::vec3 p = parts["Torso"]->transform().localPosition();
  // The sway's track lists "Wave" under "damp", so its swing of up to 0.1 about height 1 fades to
  // almost nothing while the wave is on. A tolerance of 0.01 is a tenth of the full swing.
  EXPECT_NEAR(p.y, 1.0f, 0.01f);
  anim->setBool("Wave", false);
  // The length is picked for the sine. Counted from the start of the test it makes 0.1 + 1.0 +
  // 1.25 = 2.35 s, which at 1 Hz is 0.35 of a cycle: sin(126 degrees) is about 0.81, so the torso
  // is near 0.08 from rest. Close to a whole or half second the swing passes through zero and the
  // check would fail with the motion working.
  engine.runSeconds(1.25);
  EXPECT_GT(std::abs(parts["Torso"]->transform().localPosition().y - 1.0f), 0.02f) << "swaying again";
}

TEST_F(AnimationFixture, FigureTracksTurnEveryDirectChildAboutThePivot) {
  anim->setTrigger("Roll");
  engine.runSeconds(0.25);
  // Half a backward roll about the torso at (0, 1, 0): the hand at (0.4, 1, 0) stays on the
  // pivot's level in X, the leaf at the origin goes over the top.
  EXPECT_NEAR(parts["Leaf"]->transform().localPosition().y, 2.0f, 0.1f);
  // The sway is still running and moves the torso by up to 0.1, hence 0.11. The roll itself must
  // add nothing to the pivot.
  EXPECT_NEAR(parts["Torso"]->transform().localPosition().y, 1.0f, 0.11f) << "the pivot only sways";
  engine.runSeconds(0.5);
  // By now 0.75 s have gone by and the roll of 0.5 s is over. A full turn ends where it began, so
  // the leaf is back at the origin with no jump at the end.
  EXPECT_NEAR(parts["Leaf"]->transform().localPosition().y, 0.0f, 1e-3f);
}

TEST_F(AnimationFixture, LatchOpensForGoodUntilSetAsBoolean) {
  // A latch motion takes a trigger to open and then stays open with no parameter held. Setting the
  // same name as a boolean to false is the way to close it again, and the blend of 4 eases it both
  // ways.
  anim->setTrigger("Swing");
  engine.runSeconds(2.0);
  EXPECT_TRUE(anim->playing("Swing"));
  EXPECT_NEAR(angle(rot("Leaf")), 100.0f, 1.0f);
  anim->setBool("Swing", false);
  engine.runSeconds(3.0);
  EXPECT_FALSE(anim->playing("Swing"));
  EXPECT_LT(angle(rot("Leaf")), 1.0f);
}

TEST_F(AnimationFixture, OnceMotionsPlayFromTheStartAndHoldTheirLastPose) {
  // Pop has no parameter at all: the controller's first update starts it, which is why a single
  // step is enough to see it playing.
  engine.step();
  EXPECT_TRUE(anim->playing("Pop"));
  engine.runSeconds(1.0);
  EXPECT_FALSE(anim->playing("Pop"));
  // The track's scale is added to the rest scale: 1 + (-1) = 0 at the end of the ramp. The motion
  // no longer plays but its last pose stays, and the value is exact because nothing blends it
  // back.
  EXPECT_EQ(parts["Puff"]->transform().localScale(), glm::vec3(0.0f));
}

TEST_F(AnimationFixture, MotionsStandStillAtTimeScaleZero) {
  anim->setBool("Wave", true);
  // Stops partway through the ease-in, when the hand would move on in the very next frame if time
  // ran. Stopping at rest or at full weight would show nothing.
  engine.runSeconds(0.05);
  engine.time().timeScale = 0;
  const glm::quat before = rot("Hand");
  engine.runSeconds(0.2);
  EXPECT_EQ(rot("Hand"), before);
}

TEST_F(AnimationFixture, WithoutAMotionSetParametersStillWork) {
  // The controller must stand being without a motion set. Parameters are kept as before, no motion
  // plays, the state is "Idle" and no part is touched.
  anim->motions = nullptr;
  anim->setFloat("Offset", 0.7f);
  anim->setBool("Wave", true);
  engine.runFrames(5);
  EXPECT_FLOAT_EQ(anim->getFloat("Offset"), 0.7f);
  EXPECT_EQ(anim->state(), "Idle");
  EXPECT_FALSE(anim->playing("Wave"));
  EXPECT_EQ(rot("Hand"), glm::quat(1, 0, 0, 0));
}

// Each case is a small text with a single mistake and a piece of the message it must give. Pieces
// are compared, not whole messages, so wording around them may change, but the place of the
// mistake, such as "motions[0] (A).tracks[0].move", is part of what is promised.
TEST(AnimationClipsTest, MistakesAreReportedWithWhereTheyAre) {
  struct Case {
    const char* text;
    const char* error;
  } cases[] = {
      {R"({})", "expected { \"motions\""},
      {R"({"motions": [ {"tracks": []} ]})", "needs a \"name\""},
      {R"({"motions": [ {"name": "A", "bool": "A", "trigger": "A"} ]})", "give one of"},
      {R"({"motions": [ {"name": "A", "tracks": [ {"part": "P", "curve": "wobble"} ]} ]})", "unknown curve"},
      {R"({"motions": [ {"name": "A", "tracks": [ {"part": "P", "rotat": [1, 2, 3]} ]} ]})", "unknown key \"rotat\""},
      {R"({"motions": [ {"name": "A", "tracks": [ {"rotate": [1, 2, 3]} ]} ]})", "either \"part\" or"},
      {R"({"motions": [ {"name": "A", "tracks": [ {"part": "P", "move": [1, 2]} ]} ]})",
       "motions[0] (A).tracks[0].move"},
      {R"({"motions": [ {"name": "A", "trigger": "T", "seconds": 0} ]})", "\"seconds\" must be above 0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    JsonDocument doc = JsonDocument::parse(c.text);
    std::string error;
    // A set with a mistake is refused as a whole: the result is null, not the motions that could
    // be read.
    EXPECT_EQ(parseAnimationClips(doc.root(), error), nullptr);
    EXPECT_NE(error.find(c.error), std::string::npos) << error;
  }
}

// -- meshes ------------------------------------------------------------------------------------

TEST(MeshTest, PrimitivesHaveTheirSizes) {
  // The sizes scenes rely on when they scale a primitive. The box and the sphere are 1 across, the
  // capsule and the cylinder are 1 across and 2 high, and the plane is 1 by 1 and lies flat at y =
  // 0.
  struct Case {
    const char* name;
    glm::vec3 min, max;
  } cases[] = {{"Box", glm::vec3(-0.5f), glm::vec3(0.5f)},
               {"Sphere", glm::vec3(-0.5f), glm::vec3(0.5f)},
               {"Capsule", {-0.5f, -1, -0.5f}, {0.5f, 1, 0.5f}},
               {"Cylinder", {-0.5f, -1, -0.5f}, {0.5f, 1, 0.5f}},
               {"Plane", {-0.5f, 0, -0.5f}, {0.5f, 0, 0.5f}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto m = Mesh::primitive(c.name);
    ASSERT_TRUE(m);
    for (int i = 0; i < 3; ++i) {
      EXPECT_NEAR(m->boundsMin()[i], c.min[i], 1e-4);
      EXPECT_NEAR(m->boundsMax()[i], c.max[i], 1e-4);
    }
    ASSERT_EQ(m->subMeshes.size(), 1u);
    // One sub-mesh covers all indices, so a primitive takes its colour from material slot 0 alone.
    EXPECT_EQ(m->subMeshes[0].indexCount, m->indices.size());
    // An index past the vertices would make the GPU read outside the buffer, so the first one ends
    // the test.
    for (uint32_t i : m->indices) ASSERT_LT(i, m->vertices.size());
    for (const MeshVertex& v : m->vertices) ASSERT_NEAR(glm::length(v.normal), 1.0f, 1e-4);
  }
  // An unknown name gives null, with no substitute shape.
  EXPECT_FALSE(Mesh::primitive("Teapot"));
}

// The round primitives' stand-ins: each coarser than the last, with the same slots, and no
// part of them further inside the full shape than the deviation they declare (the renderer
// trusts it to keep a small mesh's outline within a pixel).
TEST(MeshTest, CoarserPrimitivesStayWithinTheirDeviation) {
  struct Case {
    const char* name;
    // The declared deviation is a fraction of this radius, and multiplying the two gives metres.
    // For the sphere of 0.5, a deviation of 0.02 allows points up to 0.01 m inside the true
    // surface.
    float boundingRadius;
    float (*inside)(glm::vec3);  ///< how far a point lies inside the full shape, m
  } cases[] = {
      {"Sphere", 0.5f, [](glm::vec3 p) { return 0.5f - glm::length(p); }},
      {"Capsule", 1.0f,
       [](glm::vec3 p) { return 0.5f - glm::length(p - glm::vec3(0, std::clamp(p.y, -0.5f, 0.5f), 0)); }},
      {"Cylinder", 1.0f,
       [](glm::vec3 p) { return std::min(0.5f - glm::length(glm::vec2(p.x, p.z)), 1.0f - std::abs(p.y)); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto full = Mesh::primitive(c.name);
    ASSERT_TRUE(full);
    ASSERT_GE(full->coarser.size(), 2u);
    // Carried from level to level, starting with the full mesh and a deviation of 0, so each level
    // is compared with the one before it. The list must run from fine to coarse.
    size_t triangles = full->indices.size() / 3;
    float deviation = 0.0f;
    for (const MeshDetail& d : full->coarser) {
      ASSERT_TRUE(d.mesh);
      EXPECT_LT(d.mesh->indices.size() / 3, triangles) << "each level is coarser";
      EXPECT_GT(d.deviation, deviation) << "and declares a larger deviation";
      triangles = d.mesh->indices.size() / 3;
      deviation = d.deviation;
      ASSERT_EQ(d.mesh->subMeshes.size(), full->subMeshes.size());
      float worst = 0.0f;
      for (size_t t = 0; t + 2 < d.mesh->indices.size(); t += 3) {
        const glm::vec3 a = d.mesh->vertices[d.mesh->indices[t]].position,
                        b = d.mesh->vertices[d.mesh->indices[t + 1]].position,
                        e = d.mesh->vertices[d.mesh->indices[t + 2]].position;
        // The corners, the middle of the face and the middles of its edges. The corners of a flat
        // triangle lie on the round surface while its inner points cut below it, so looking at
        // corners alone would miss the worst depth.
        for (glm::vec3 p : {a, b, e, (a + b + e) / 3.0f, (a + b) * 0.5f, (b + e) * 0.5f, (a + e) * 0.5f}) {
          const float in = c.inside(p);
          EXPECT_GT(in, -1e-4f) << "never outside the full shape";
          worst = std::max(worst, in);
        }
      }
      EXPECT_LE(worst, d.deviation * c.boundingRadius + 1e-4f) << d.mesh->indices.size() / 3 << " triangles";
    }
  }
  EXPECT_TRUE(Mesh::primitive("Box")->coarser.empty()) << "nothing to gain on flat faces";
}

// Closed primitives (and their stand-ins) turn every face outward in one winding, so the
// renderer may leave out the faces turned away; the flat ones are seen from both sides.
TEST(MeshTest, ClosedPrimitivesWindEveryFaceOutward) {
  for (const char* name : {"Box", "Sphere", "Capsule", "Cylinder", "Plane", "Quad"}) {
    SCOPED_TRACE(name);
    auto full = Mesh::primitive(name);
    ASSERT_TRUE(full);
    const bool flat = std::string_view(name) == "Plane" || std::string_view(name) == "Quad";
    EXPECT_EQ(full->closed, !flat);
    if (flat) continue;
    std::vector<const Mesh*> levels{full.get()};
    for (const MeshDetail& d : full->coarser) levels.push_back(d.mesh.get());
    for (const Mesh* m : levels) {
      EXPECT_TRUE(m->closed);
      int inward = 0;
      for (size_t t = 0; t + 2 < m->indices.size(); t += 3) {
        const glm::vec3 a = m->vertices[m->indices[t]].position, b = m->vertices[m->indices[t + 1]].position,
                        c = m->vertices[m->indices[t + 2]].position;
        // The shapes are convex and centred on the origin, so the middle of a face serves as the
        // direction outward. A face whose normal has a negative or zero product with it is turned
        // the wrong way. The flat shapes were left out above because they pass through the origin,
        // where this says nothing.
        const glm::vec3 n = glm::cross(b - a, c - a);
        if (glm::length(n) < 1e-6f) continue;  // the poles' collapsed corners
        // Counter-clockwise seen from outside: the face's normal points away from the centre.
        if (glm::dot(n, (a + b + c) / 3.0f) <= 0.0f) ++inward;
      }
      EXPECT_EQ(inward, 0) << m->indices.size() / 3 << " triangles";
    }
  }
}

TEST(MeshTest, ObjGroupsFacesByMaterialAndMirrorsX) {
  // Holds the forms the parser must cope with in one text: a comment, a material used twice with
  // another between, a quad, corners with a texture index after a slash, and negative indices that
  // count back from the last vertex, so -1 -2 -3 means 4, 3, 2.
  const char* obj = R"(# two materials
v 1 0 0
v 0 1 0
v 0 0 1
v 1 1 0
usemtl Body
f 1 2 3
usemtl Belly
f 1/1 2/2 4/4 3/3
usemtl Body
f -1 -2 -3
)";
  Mesh m;
  std::string error;
  ASSERT_TRUE(parseObj(obj, m, error)) << error;
  ASSERT_EQ(m.subMeshes.size(), 2u);
  // Two triangles of three indices each. The second "usemtl Body" goes back to the existing slot
  // and does not open a third one.
  EXPECT_EQ(m.subMeshes[0].indexCount, 6u) << "both Body faces share slot 0";
  EXPECT_EQ(m.subMeshes[1].indexCount, 6u) << "the quad is fanned into two triangles";
  // The vertices have x from 0 to 1 in the text, so after mirroring they run from -1 to 0.
  EXPECT_FLOAT_EQ(m.boundsMin().x, -1.0f) << "x is mirrored into the left-handed world";
  for (const MeshVertex& v : m.vertices) EXPECT_NEAR(glm::length(v.normal), 1.0f, 1e-4);

  // In order: a vertex with two coordinates, a face naming vertices that do not exist, a face with
  // two corners, an empty text, and index 0, which is wrong because OBJ counts from 1. Each gets a
  // mesh of its own so nothing is carried over from the case before.
  for (const char* bad : {"v 1 2\n", "v 0 0 0\nf 1 2 3\n", "v 0 0 0\nv 1 0 0\nf 1 2\n", "", "v 0 0 0\nf 0 1 1\n"}) {
    Mesh out;
    EXPECT_FALSE(parseObj(bad, out, error)) << bad;
  }
}

TEST(MeshTest, ContentMeshesLoadAsResourcesAndIntoMeshFilters) {
  log::setConsole(false);
  EngineSettings settings;
  // The engine's resources read from this folder, so the meshes named below come from the test's
  // own fixtures and not from the game's content.
  settings.contentDir = KW_FIXTURE_DIR "/render";
  Engine e(settings);
  auto wedge = e.resources().load<Mesh>("Wedge");
  ASSERT_TRUE(wedge);
  EXPECT_EQ(wedge->name, "Wedge");
  EXPECT_EQ(wedge->subMeshes.size(), 2u);
  // A mesh that cannot be read comes back as null and the reason goes to the log. The check on the
  // log makes sure whoever edits the file can find it by name.
  EXPECT_FALSE(e.resources().load<Mesh>("Broken"));
  EXPECT_TRUE(log::contains("Broken")) << "an unreadable mesh names its file";

  Template t{
      "test",
      JsonDocument::parse(
          R"({ "name": "W", "components": [ { "type": "MeshFilter", "mesh": "Wedge", "primitive": "Box" } ] })")};
  auto r = instantiate(e.scene(), e.resources(), t);
  ASSERT_TRUE(r.errors.empty());
  // The pointers are equal, so the mesh filter got the mesh already loaded above and not a second
  // copy of it.
  EXPECT_EQ(r.root->getComponent<MeshFilter>()->sharedMesh(), wedge) << "the content mesh wins over the primitive";
}

// -- camera ------------------------------------------------------------------------------------

TEST_F(RenderFixture, CameraProjectsTheLeftHandedWorld) {
  GameObject* cam = make("Camera");
  auto* c = cam->addComponent<Camera>();
  cam->transform().setPosition({0, 0, -10});
  // The screen is passed in, so the projection can be checked with round numbers and no window. A
  // point on the camera's axis must land in the middle, (200, 400), and its z is the distance in
  // front of the camera, here 10.
  Screen screen{400, 800};
  glm::vec3 centre = c->worldToScreenPoint({0, 0, 0}, screen);
  EXPECT_NEAR(centre.x, 200, 1e-3);
  EXPECT_NEAR(centre.y, 400, 1e-3);
  EXPECT_NEAR(centre.z, 10, 1e-4);
  EXPECT_GT(c->worldToScreenPoint({1, 0, 0}, screen).x, 200) << "+X is to the right when looking along +Z";
  EXPECT_GT(c->worldToScreenPoint({0, 1, 0}, screen).y, 400) << "+Y is up, screen y up";
  EXPECT_LT(c->worldToScreenPoint({0, 0, -20}, screen).z, 0) << "behind the camera";

  // With no tag anywhere the camera found is the main one. One tagged "MainCamera" takes
  // precedence as soon as it exists, and gives the place back when its object is inactive.
  EXPECT_EQ(Camera::main(engine.scene()), c);
  GameObject* tagged = make("Main");
  tagged->setTag("MainCamera");
  auto* main = tagged->addComponent<Camera>();
  EXPECT_EQ(Camera::main(engine.scene()), main);
  tagged->setActive(false);
  EXPECT_EQ(Camera::main(engine.scene()), c);
}

// The renderer reads these lists instead of the tree: they must hold exactly the enabled
// components on active objects, through every way of leaving and coming back.
TEST_F(RenderFixture, RenderListsFollowEnablingActivationAndDestruction) {
  // A reference to the engine's live lists, taken once before anything exists. All later checks
  // read the same lists as they change.
  const RenderLists& lists = RenderLists::of(engine);
  GameObject* parent = make("Level");
  std::vector<MeshRenderer*> r;
  for (int i = 0; i < 4; ++i) {
    GameObject* o = make("Part", &parent->transform());
    o->addComponent<MeshFilter>()->primitive = "Box";
    r.push_back(o->addComponent<MeshRenderer>());
  }
  GameObject* sign = make("Sign");
  auto* billboard = sign->addComponent<Billboard>();
  auto listed = [&](const MeshRenderer* m) {
    // Counts and does not just search, so a renderer entered twice shows up as 2. The order inside
    // the list is free, because removal moves the last entry into the gap.
    return std::count(lists.meshRenderers().begin(), lists.meshRenderers().end(), m);
  };
  // The size is compared first, so besides the expected renderers being there exactly once,
  // nothing else may be in the list. Keep one flag in want for each renderer in r.
  auto expectListed = [&](const char* step, std::vector<bool> want) {
    EXPECT_EQ(lists.meshRenderers().size(), static_cast<size_t>(std::count(want.begin(), want.end(), true))) << step;
    for (size_t i = 0; i < r.size(); ++i) EXPECT_EQ(listed(r[i]), want[i] ? 1 : 0) << step << " renderer " << i;
  };
  expectListed("created", {true, true, true, true});
  EXPECT_EQ(lists.billboards().size(), 1u);

  r[0]->setEnabled(false);  // the first leaves: the last moves into its place
  r[0]->setEnabled(false);
  expectListed("first disabled twice", {false, true, true, true});
  r[2]->gameObject().setActive(false);
  expectListed("object deactivated", {false, true, false, true});
  r[0]->setEnabled(true);
  r[2]->gameObject().setActive(true);
  expectListed("back again", {true, true, true, true});
  // The parts' own active flags stay as they are. The change comes from the parent and must still
  // take all four out, and bring them all back below.
  parent->setActive(false);
  sign->setActive(false);
  expectListed("parent deactivated", {false, false, false, false});
  EXPECT_TRUE(lists.billboards().empty());
  parent->setActive(true);
  sign->setActive(true);
  EXPECT_EQ(lists.billboards().front(), billboard);

  engine.scene().destroy(&r[1]->gameObject());
  engine.step();
  // The destroyed renderer's pointer has to leave r too, so that the remaining three line up with
  // the three flags given.
  r.erase(r.begin() + 1);
  expectListed("one destroyed", {true, true, true});
  engine.scene().destroy(parent);
  engine.step();
  EXPECT_TRUE(lists.meshRenderers().empty());
}

TEST(RenderQuality, SoftwareRasterisersGetTheLowProfileAndGpusTheHighOne) {
  struct Case {
    const char* wanted;
    const char* glRenderer;
    Quality resolved;
  };
  // "auto" is decided by the renderer's name that OpenGL reports, with software rasterisers going
  // low and others, an empty name included, going high. An explicit "high" or "low" wins over the
  // name in both directions.
  for (const Case& c :
       {Case{"auto", "llvmpipe (LLVM 15.0.6, 256 bits)", Quality::Low}, Case{"auto", "softpipe", Quality::Low},
        Case{"auto", "SwiftShader Device (Subzero)", Quality::Low},
        Case{"auto", "Mesa Intel(R) UHD Graphics 620 (KBL GT2)", Quality::High}, Case{"auto", "", Quality::High},
        Case{"high", "llvmpipe (LLVM 15.0.6, 256 bits)", Quality::High},
        Case{"low", "NVIDIA GeForce RTX 3060", Quality::Low}}) {
    Quality q{};
    ASSERT_TRUE(parseQuality(c.wanted, q)) << c.wanted;
    EXPECT_EQ(resolveQuality(q, c.glRenderer), c.resolved) << c.wanted << " on " << c.glRenderer;
  }
  Quality q = Quality::High;
  EXPECT_FALSE(parseQuality("medium", q));
  EXPECT_EQ(q, Quality::High) << "a bad name leaves the value";

  // Compares the profiles with each other and with limits, not with exact numbers, so they can be
  // tuned. What must hold is that low is the cheaper one and still keeps shadows, and that high
  // gives up no resolution or detail.
  const QualityProfile low = qualityProfile(Quality::Low), high = qualityProfile(Quality::High);
  EXPECT_EQ(low.multisamples, 0);
  EXPECT_TRUE(low.shadowsOnChange);
  EXPECT_LT(low.shadowMapSize, high.shadowMapSize);
  EXPECT_GT(low.shadowMapSize, 0) << "low keeps shadows";
  EXPECT_GT(high.multisamples, 0);
  EXPECT_FALSE(high.shadowsOnChange);
  EXPECT_EQ(high.sceneScale, 1.0f) << "high keeps the window's resolution";
  EXPECT_EQ(high.detailTolerance, 0.0f) << "high keeps every mesh's full detail";
  EXPECT_GT(low.detailTolerance, 0.0f);
  EXPECT_LE(low.detailTolerance, 1.0f) << "a stand-in never moves an outline by more than a pixel";
  EXPECT_GT(low.sceneScale, 0.5f);

  // High on a software rasteriser: the same resolution and detail, cheaper antialiasing and
  // the still casters' map kept.
  const QualityProfile soft = qualityProfile(Quality::High, true);
  EXPECT_EQ(soft.multisamples, 0);
  EXPECT_TRUE(soft.smoothEdges);
  EXPECT_TRUE(soft.shadowsOnChange);
  EXPECT_EQ(soft.shadowMapSize, high.shadowMapSize);
  EXPECT_EQ(soft.sceneScale, 1.0f);
  EXPECT_TRUE(soft.wideShadowFilter) << "soft shadow edges";
  EXPECT_TRUE(soft.fourTapShadows);
  EXPECT_GT(soft.detailTolerance, 0.0f);
  EXPECT_LE(soft.detailTolerance, low.detailTolerance);
  EXPECT_FALSE(high.smoothEdges);
  EXPECT_FALSE(high.fourTapShadows);
}

// What a pass leaves out: spheres and swept spheres against a camera's clip volume.
TEST(FrustumTest, LeavesOutOnlyWhatLiesWhollyOutside) {
  // 90 degrees, square, 1 to 100 m, looking down -Z (OpenGL's eye space).
  const Frustum f = Frustum::fromMatrix(glm::perspective(glm::radians(90.0f), 1.0f, 1.0f, 100.0f));
  struct Case {
    glm::vec3 center;
    float radius;
    bool inside;
    const char* what;
  };
  // With 90 degrees the half width equals the depth, so at 10 m the right edge is at x = 10. A
  // centre at x = 15 is 5 / 1.41 = 3.5 m outside the slanted plane, too far for a radius of 1,
  // while 10.5 is only 0.35 m outside and still reaches in. The near plane is 0.5 m from z = -0.5,
  // which is why 0.2 misses and 0.6 touches, and the far one is 50 m from z = -150.
  for (const Case& c :
       {Case{{0, 0, -10}, 1, true, "ahead"}, Case{{0, 0, 10}, 1, false, "behind"},
        Case{{0, 0, -0.5f}, 0.2f, false, "short of the near plane"},
        Case{{0, 0, -0.5f}, 0.6f, true, "across the near plane"}, Case{{15, 0, -10}, 1, false, "off to the right"},
        Case{{10.5f, 0, -10}, 1, true, "across the right edge"}, Case{{0, -12, -10}, 1, false, "below"},
        Case{{0, 0, -150}, 1, false, "past the far plane"},
        Case{{0, 0, -150}, 60, true, "a big one past the far plane"}})
    EXPECT_EQ(f.intersectsSphere(c.center, c.radius), c.inside) << c.what;
  // Testing the two ends alone would drop this one. A swept sphere may be left out when it lies
  // wholly outside one same plane, and these ends are outside opposite ones. A shadow caster whose
  // shadow falls into view is such a case.
  EXPECT_TRUE(f.intersectsCapsule({15, 0, -10}, {-15, 0, -10}, 0.5f)) << "ends outside on both sides, middle in view";
  EXPECT_FALSE(f.intersectsCapsule({15, 0, -10}, {25, 0, -10}, 0.5f)) << "all of it off to the right";
  EXPECT_TRUE(f.intersectsCapsule({0, 30, -10}, {0, -1, -10}, 0.5f)) << "swept from above into view";
}

// -- UI draw list -------------------------------------------------------------------------------

class QuadPainter : public Behaviour {
 protected:
  // Adds one quad in every frame and keeps none, so the length of the list tells how many frames
  // it holds.
  void update() override {
    uiDrawList(engine()).quads.push_back(UiQuad{{0, 0}, {10, 10}, {0, 0}, {1, 1}, Color(1), nullptr});
  }
};

TEST_F(RenderFixture, UiListHoldsOneFrameOfQuads) {
  make("Painter")->addComponent<QuadPainter>();
  engine.step();
  EXPECT_EQ(uiDrawList(engine).quads.size(), 1u) << "still there after the frame, for tests";
  engine.step();
  EXPECT_EQ(uiDrawList(engine).quads.size(), 1u) << "emptied before the next frame filled it";
}

// -- keyboard ----------------------------------------------------------------------------------

// A session bus that libdbus would find must be left alone (the input methods live there);
// only when there is none is it told not to launch one.
TEST(SessionBusTest, FoundFromTheAddressOrTheRuntimeFoldersSocket) {
  // The process id keeps runs side by side apart. The empty folder sits inside the one with the
  // bus, so a single remove_all at the end clears both.
  const auto withBus = std::filesystem::temp_directory_path() / ("kw-bus-" + std::to_string(::getpid()));
  const auto withoutBus = withBus / "empty";
  std::filesystem::create_directories(withoutBus);
  // An ordinary file stands in for the socket: what is looked for is an entry named "bus" in the
  // runtime folder, and nothing connects to it here.
  std::ofstream(withBus / "bus").put('\0');
  const std::string busDir = withBus.string(), emptyDir = withoutBus.string();
  struct Case {
    const char* address;
    const char* runtimeDir;
    bool found;
  } cases[] = {
      {"unix:path=/run/user/1000/bus", nullptr, true},
      {"unix:path=/run/user/1000/bus", emptyDir.c_str(), true},
      {nullptr, busDir.c_str(), true},
      {"", busDir.c_str(), true},
      {nullptr, emptyDir.c_str(), false},
      {"", "", false},
      {nullptr, nullptr, false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(sessionBusConfigured(c.address, c.runtimeDir), c.found)
        << (c.address ? c.address : "(no address)") << ", " << (c.runtimeDir ? c.runtimeDir : "(no folder)");
  std::filesystem::remove_all(withBus);
}

TEST(TextInputKeyboardTest, TypesWithinTheLimitAndClosesOnce) {
  KeyboardRequest req;
  req.text = "ab";
  // The limit counts characters, not bytes: "ab", c and é make 4 characters in 5 bytes, so x, y
  // and z are dropped. Counting bytes would have refused the é or cut it in half.
  req.characterLimit = 4;
  TextInputKeyboard kb(req);
  kb.type("c\xC3\xA9xyz");  // "cé" fits, the rest is past the limit
  EXPECT_EQ(kb.text(), "abc\xC3\xA9");
  kb.backspace();
  EXPECT_EQ(kb.text(), "abc") << "backspace removes a whole character";
  // There is room for one more character at this point, so it is the line break itself that is
  // refused and not the length.
  kb.type("\n");
  EXPECT_EQ(kb.text(), "abc") << "single line";
  kb.finish(ScreenKeyboard::Status::Done);
  // The first finish decides. A later one changes nothing, and neither does typing after it, so
  // whoever asked for the text can read status and text at leisure.
  kb.finish(ScreenKeyboard::Status::Canceled);
  kb.type("q");
  EXPECT_EQ(kb.status(), ScreenKeyboard::Status::Done);
  EXPECT_FALSE(kb.active());
  EXPECT_EQ(kb.text(), "abc");
}

// A PNG header claiming 16000 x 16000 pixels, in a few dozen bytes: decoding it would
// take gigabytes.
std::vector<uint8_t> pngHeader(uint32_t w, uint32_t h) {
  // The eight bytes every PNG starts with, then the header chunk's length of 13 and its name. With
  // the two sizes and the nine bytes after them the result is 33 bytes long.
  std::vector<uint8_t> b = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n', 0, 0, 0, 13, 'I', 'H', 'D', 'R'};
  for (uint32_t v : {w, h})
    for (int shift = 24; shift >= 0; shift -= 8) b.push_back(static_cast<uint8_t>(v >> shift));
  for (uint8_t v : {8, 6, 0, 0, 0, 0, 0, 0, 0}) b.push_back(v);  // RGBA, 8 bits; CRC left zero
  return b;
}

TEST(ImageDecode, OversizedPicturesAreRefusedBeforeDecoding) {
  struct Case {
    uint32_t w, h;
  };
  // One side past the limit is enough even when the other is 1, so the sides are judged singly and
  // not just by the number of pixels.
  for (Case c : {Case{16000, 16000}, Case{kMaxImageSide + 1, 1}, Case{1, kMaxImageSide + 1}, Case{8192, 8192}}) {
    std::string error;
    EXPECT_EQ(decodeImage(pngHeader(c.w, c.h), error), nullptr) << c.w << "x" << c.h;
    EXPECT_NE(error.find("larger than images may be"), std::string::npos) << error;
  }
  std::string error;
  EXPECT_EQ(decodeImage({}, error), nullptr);
  // Passes the size check and fails on its missing pixels. The message must then not speak of
  // size, or a damaged small picture would send its author looking in the wrong place.
  EXPECT_EQ(decodeImage(pngHeader(4, 4), error), nullptr) << "within the limits but no pixel data";
  EXPECT_EQ(error.find("larger than"), std::string::npos) << error;
}

TEST(WindowHooksTest, HeadlessScreenshotIsAnErrorNotASuccess) {
  log::setConsole(false);
  Engine e;
  // Headless there is nothing to capture. The function must say so with false and a line in the
  // log, so a script asking for a picture does not go on without one.
  EXPECT_FALSE(takeScreenshot(e, "/tmp/kw-never-written.png"));
  EXPECT_TRUE(log::contains("no window"));
}

// -- a real frame ------------------------------------------------------------------------------

class WindowFixture : public RenderFixture {
 protected:
  void SetUp() override {
    // The base's setup runs first, then the display is looked for, and the window is opened last.
    // A skip or a fatal failure in SetUp keeps the test's body from running, so the bodies may use
    // ws without looking at it.
    RenderFixture::SetUp();
    if (!windowAvailable()) GTEST_SKIP() << "no display";
    openWindow();
    ws = engine.system<WindowSystem>();
    // openWindow may have failed with an ASSERT, which returns only from openWindow itself. This
    // stops the test in that case, before ws is used.
    ASSERT_TRUE(ws);
  }
  // Virtual so that the quality fixture can open its window with other settings while the rest of
  // SetUp stays the same. An override has to add the window to the engine, as SetUp looks it up
  // there.
  virtual void openWindow() { ASSERT_TRUE(createWindowSystems(engine)); }
  // Captured pictures count rows from the top, while the screen's and the UI's y goes up from the
  // bottom. Points from worldToScreenPoint must be turned over first, as height - 1 - y.
  glm::vec4 at(const ImageData& img, int x, int yFromTop) const { return img.pixel(x, yFromTop); }
  // The body of a test kept as a method, because it is run in the default window, at each quality,
  // and once more after other windows were closed.
  void drawsAKnownSceneAndTheUiOverIt();
  // Owned by the engine; valid as long as the fixture's engine is.
  WindowSystem* ws = nullptr;
};

TEST_F(WindowFixture, DrawsAKnownSceneAndTheUiOverIt) { drawsAKnownSceneAndTheUiOverIt(); }

// The first window takes the context made while video started; a later one makes its own,
// on a display connection of its own. Closing it (its surface goes before its window) leaves
// the first one drawing.
TEST_F(WindowFixture, ASecondWindowDrawsAndClosingItLeavesTheFirstDrawing) {
  // Two rounds, so that a window is also opened after another one was closed. The second window is
  // held by the test and declared after its engine, so at the end of a round it goes first, while
  // that engine is still there.
  for (int round = 0; round < 2; ++round) {
    Engine other;
    auto* cam = other.scene().createObject("Camera")->addComponent<Camera>();
    // Magenta, which the first window's scene does not use as its background, so a picture taken
    // from the wrong window is told apart.
    cam->clearColor = {1, 0, 1, 1};
    WindowSettings settings;
    settings.hidden = true;
    std::string error;
    std::unique_ptr<WindowSystem> second = WindowSystem::create(other, settings, error);
    ASSERT_TRUE(second) << error;
    other.step();
    ImageData img;
    ASSERT_TRUE(second->capture(other, img));
    const glm::vec4 p = img.pixel(img.width / 2, img.height / 2);
    EXPECT_NEAR(p.r, 1, 0.02f) << "round " << round;
    EXPECT_NEAR(p.g, 0, 0.02f) << "round " << round;
    EXPECT_NEAR(p.b, 1, 0.02f) << "round " << round;
  }
  drawsAKnownSceneAndTheUiOverIt();
}

// The same scene at the other qualities. The window has no depth buffer of its own, so the
// 3D goes through an offscreen target at each of them: without one, the hidden half of the
// billboard would show over the box.
struct QualityCase {
  // Becomes the end of the test's name through the generator below. GoogleTest allows letters,
  // digits and underscores there, and no two may be alike.
  const char* name;
  Quality quality;
  int multisamples;
  float sceneScale = 0.0f;  ///< held there; 0: the quality's own
};

class WindowQualityFixture : public WindowFixture, public ::testing::WithParamInterface<QualityCase> {
 protected:
  // Opens the window with the parameter's settings and gives it to the engine, where SetUp finds
  // it. An error ends only this method; the null check in SetUp then ends the test.
  void openWindow() override {
    WindowSettings settings;
    settings.quality = GetParam().quality;
    settings.multisamples = GetParam().multisamples;
    settings.sceneScale = GetParam().sceneScale;
    settings.hidden = true;
    std::string error;
    auto w = WindowSystem::create(engine, settings, error);
    ASSERT_TRUE(w) << error;
    engine.addSystem(std::move(w));
  }
};

TEST_P(WindowQualityFixture, DrawsAKnownSceneAndTheUiOverIt) { drawsAKnownSceneAndTheUiOverIt(); }

INSTANTIATE_TEST_SUITE_P(Qualities, WindowQualityFixture,
                         ::testing::Values(QualityCase{"low", Quality::Low, 0},
                                           QualityCase{"high_antialiased", Quality::High, 4},
                                           QualityCase{"high_without_antialiasing", Quality::High, 0},
                                           QualityCase{"auto_at_full_scale", Quality::Auto, 0, 1.0f}),
                         [](const auto& info) { return std::string(info.param.name); });

// Antialiasing at high quality (multisampled on a GPU, edges smoothed after the fact on a
// software rasteriser) leaves blended pixels along a slanted edge; without it an edge is hard.
TEST_P(WindowQualityFixture, SlantedEdgesAreSoftOnlyWhenAntialiased) {
  // Compares the requested value, so the case that asks for auto is skipped as well, whatever it
  // resolves to on this machine.
  if (GetParam().quality != Quality::High) GTEST_SKIP() << "low scales its 3D up, which softens every edge";
  auto* camera = make("Camera")->addComponent<Camera>();
  camera->clearColor = {0, 0, 1, 1};
  make("Sun")->addComponent<DirectionalLight>()->shadowStrength = 0;
  GameObject* box = make("Box");
  box->addComponent<MeshFilter>()->primitive = "Box";
  box->addComponent<MeshRenderer>()->setColor(0, {1, 0, 0, 1});
  box->transform().setPosition({0, 0, 4});
  // At 30 degrees none of the outline's four edges runs along the pixel rows or columns. An
  // upright box could have hard edges even with antialiasing on.
  box->transform().setEulerAngles({0, 0, 30});
  engine.step();
  ImageData img;
  ASSERT_TRUE(ws->capture(engine, img));
  int mixed = 0;  // neither the box's red nor the clear blue: a blend of the two
  for (int y = 0; y < img.height; ++y)
    for (int x = 0; x < img.width; ++x) {
      const glm::vec4 c = img.pixel(x, y);
      // The box has no blue and the background no red, so a pixel with a fair amount of both can
      // only be a mix of the two. The limits further down leave a wide gap between 20 and 100 for
      // stray pixels.
      if (c.r > 0.15f && c.b > 0.15f) ++mixed;
    }
  if (GetParam().multisamples > 0)
    EXPECT_GT(mixed, 100) << "the box's four slanted edges are blended";
  else
    EXPECT_LT(mixed, 20) << "hard edges";
}

// Identical meshes go in one draw call, each instance in its own place, colour and culled
// side: mirrored ones (a negative scale) and parts that receive no shadow included.
TEST_P(WindowQualityFixture, IdenticalMeshesShareADrawCallAndKeepTheirOwnLook) {
  auto* camera = make("Camera")->addComponent<Camera>();
  camera->clearColor = {0, 0, 1, 1};
  auto* light = make("Sun")->addComponent<DirectionalLight>();
  light->transform().setEulerAngles({30, 0, 0});  // from behind the camera: the faces seen are lit
  light->shadowStrength = 0;
  struct Ball {
    glm::vec3 at;
    Color color;
    float xScale;
  };
  const Ball balls[] = {{{-1.5f, 0, 6}, {1, 0, 0, 1}, 1},
                        {{0, 0, 6}, {0, 1, 0, 1}, 1},
                        {{1.5f, 0, 6}, {1, 1, 0, 1}, 1},
                        {{0, 1.5f, 6}, {1, 0, 1, 1}, -1}};
  const Renderer& r = ws->renderer();
  ImageData img;
  int callsForOne = 0;
  // Adds one ball at a time and checks the picture after each, so the call count is followed as
  // the group grows and a ball added later cannot spoil the look of the earlier ones unseen.
  for (size_t n = 1; n <= std::size(balls); ++n) {
    SCOPED_TRACE(n);
    const Ball& b = balls[n - 1];
    GameObject* o = make("Ball");
    o->transform().setPosition(b.at);
    o->transform().setLocalScale({b.xScale, 1, 1});
    o->addComponent<MeshFilter>()->primitive = "Sphere";
    auto* mr = o->addComponent<MeshRenderer>();
    mr->setColor(0, b.color);
    // Alternates between the balls, which have different colours too. Neither may split the group:
    // with three balls the number of calls is still that of one.
    mr->receiveShadows = n % 2 == 0;
    engine.step();
    // The first ball sets the measure, so the count holds whatever else a frame draws. With the
    // mirrored fourth ball exactly one call is added.
    if (n == 1) callsForOne = r.lastDrawCalls();
    // The mirrored one is culled on its other side, so it is a call of its own.
    EXPECT_EQ(r.lastDrawCalls(), callsForOne + (b.xScale < 0 ? 1 : 0));
    ASSERT_TRUE(ws->capture(engine, img));
    for (size_t i = 0; i < n; ++i) {
      const glm::vec3 p = camera->worldToScreenPoint(balls[i].at, engine.screen());
      // The screen point counts y from the bottom and the picture counts rows from the top, hence
      // the turn.
      const glm::vec4 c = img.pixel(int(p.x), img.height - 1 - int(p.y));
      const Color want = balls[i].color;
      // Asks for each channel whether it is there or not, as the shading changes its strength.
      // Yellow, for instance, must show red and green and no blue, so colours swapped between
      // instances are caught.
      EXPECT_EQ(c.r > 0.3f, want.r > 0.5f) << "ball " << i << " red";
      EXPECT_EQ(c.g > 0.3f, want.g > 0.5f) << "ball " << i << " green";
      EXPECT_EQ(c.b > 0.3f, want.b > 0.5f) << "ball " << i << " blue";
      EXPECT_GT(c.r + c.g + c.b, 0.6f) << "ball " << i << " shows its lit side";
    }
  }
}

// Every level, home screen and play, stays within a budget of draw calls at this quality:
// identical meshes (wool balls, flowers, fence posts) are drawn together.
TEST_P(WindowQualityFixture, EveryLevelDrawsInAFewCalls) {
  constexpr int kLevels = 8, kBudget = 150;
  for (int level = 1; level <= kLevels; ++level) {
    SCOPED_TRACE(level);
    EngineSettings settings;
    settings.contentDir = KW_CONTENT_DIR;
    // One data folder per level and process, so nothing saved while playing one level is found by
    // the next. The seed and the frame length are fixed for the same reason: the call counts
    // should not vary from run to run.
    settings.dataDir = processTempFolder("kw-draw-calls-") / std::to_string(level);
    settings.seed = 1;
    settings.frameLength = 1.0 / 60.0;
    Engine game(settings);
    WindowSettings window;
    window.quality = GetParam().quality;
    window.multisamples = GetParam().multisamples;
    window.hidden = true;
    std::string error;
    auto w = WindowSystem::create(game, window, error);
    ASSERT_TRUE(w) << error;
    // Taken before the window is handed over. Moving the unique_ptr leaves the window itself where
    // it is, so the reference stays good as long as the game's engine keeps the system.
    const Renderer& r = w->renderer();
    game.addSystem(std::move(w));
    // Has to be written before the scene is loaded, so that the game starts on the wanted level.
    game.preferences().setInt("LEVEL1", level);  // the game store's level, under its key version 1
    loadScene(game.scene(), game.resources(), "Scenes/Game");
    game.runFrames(3);
    EXPECT_LE(r.lastDrawCalls(), kBudget) << "home";
    GameObject* play = game.scene().findPath("Game/MenuHome/bPlay");
    auto* button = play ? play->getComponent<Button>() : nullptr;
    // Presses the button as a player would, to go from the home screen into the level. The first
    // part of the condition guards against a path that no longer exists.
    ASSERT_TRUE(button && button->press());
    for (int frame = 0; frame < 4; ++frame) {
      game.step();
      // Without this an empty picture would meet the budget easily. The frames right after the
      // press are looked at one by one, since a level just built could need more calls at first.
      EXPECT_GT(r.lastViewTriangles(), 1000) << "the level is drawn";
      EXPECT_LE(r.lastDrawCalls(), kBudget) << "frame " << frame;
    }
    game.shutdown();
  }
}

// Draws the 3D and the UI in one frame and checks chosen pixels: what hides what, which way x and
// y go, that the UI lies on top, and that a saved screenshot can be read again. It adds its own
// camera and light, so call it on a fixture whose scene has none.
void WindowFixture::drawsAKnownSceneAndTheUiOverIt() {
  GameObject* cam = make("Camera");
  auto* c = cam->addComponent<Camera>();
  c->clearColor = {0, 0, 1, 1};
  auto* light = make("Sun")->addComponent<DirectionalLight>();
  light->transform().setEulerAngles({30, 0, 0});
  light->shadowStrength = 0;
  auto box = [&](glm::vec3 at, Color color) {
    GameObject* b = make("Box");
    b->transform().setPosition(at);
    b->addComponent<MeshFilter>()->primitive = "Box";
    b->addComponent<MeshRenderer>()->setColor(0, color);
  };
  box({0, 0, 5}, {1, 0, 0, 1});
  box({1.4f, 0, 8}, {0, 1, 0, 1});  // to the right in a left-handed world
  GameObject* sign = make("Sign");  // a billboard behind the red box: hidden where the box is
  // The sign is larger as seen by the camera than the box before it: 1.5 at a distance of 9 is
  // 0.17, the box's near face is 0.5 at 4.5, or 0.11. A rim of the sign shows all round, and the
  // middle must be the box's red.
  sign->transform().setPosition({0, 0, 9});
  auto* bb = sign->addComponent<Billboard>();
  bb->size = {3, 3};
  bb->color = {0, 1, 1, 1};

  // UI: a plain quad at the bottom left, and a two-row picture drawn upright at the top right.
  auto picture = std::make_shared<ImageData>();
  picture->width = 1;
  picture->height = 2;
  picture->rgba = {255, 255, 0, 255, /* top row: yellow */ 255, 0, 255, 255 /* bottom: magenta */};
  class Painter : public Behaviour {
   public:
    std::shared_ptr<ImageData> image;

   protected:
    // Reads the screen's size in each frame, as the window and not the test decides it. The
    // picture's quad runs its v from 1 at the bottom to 0 at the top, which puts row 0 of the
    // image, the yellow one, uppermost. It is 80 high, so each of the two rows takes 40 pixels.
    void update() override {
      const float w = float(engine().screen().width), h = float(engine().screen().height);
      auto& list = uiDrawList(engine());
      list.quads.push_back(UiQuad{{0, 0}, {40, 40}, {0, 0}, {1, 1}, {1, 1, 1, 1}, nullptr});
      list.quads.push_back(UiQuad{{w - 40, h - 80}, {w, h}, {0, 1}, {1, 0}, {1, 1, 1, 1}, image});
    }
  };
  make("Painter")->addComponent<Painter>()->image = picture;

  engine.step();
  // The window sets the engine's screen to what it can really draw. Layout and touch positions
  // depend on the two being equal.
  const glm::ivec2 d = ws->drawableSize();
  EXPECT_EQ(engine.screen().width, d.x);
  EXPECT_EQ(engine.screen().height, d.y);

  ImageData img;
  ASSERT_TRUE(ws->capture(engine, img));
  // For looking at the picture by hand: with KW_RENDER_TEST_DUMP set to a path, the frame is
  // written there as a PNG. The checks are the same either way.
  if (const char* dump = std::getenv("KW_RENDER_TEST_DUMP")) writeImagePng(img, dump);
  ASSERT_EQ(img.width, d.x);
  ASSERT_EQ(img.height, d.y);
  const glm::vec4 centre = at(img, d.x / 2, d.y / 2);
  EXPECT_GT(centre.r, 0.4f);
  EXPECT_LT(centre.g, 0.15f);
  EXPECT_LT(centre.b, 0.15f);
  // 110 pixels above the middle lies on the sign's rim, beyond the box's edge. The sign has green
  // in it and the box has none, so green and red tell which one is seen.
  const glm::vec4 aroundBox = at(img, d.x / 2, d.y / 2 - 110);
  EXPECT_GT(aroundBox.g, 0.9f) << "the billboard shows around the box";
  EXPECT_LT(aroundBox.r, 0.1f);
  const glm::vec3 right = c->worldToScreenPoint({1.4f, 0, 8}, engine.screen());
  const glm::vec4 green = at(img, int(right.x), d.y - 1 - int(right.y));
  EXPECT_GT(green.g, 0.4f);
  EXPECT_LT(green.r, 0.15f);
  // A third of the way down at the left edge there is neither a 3D object nor a quad, so the plain
  // background must show.
  const glm::vec4 corner = at(img, 5, d.y / 3);
  EXPECT_NEAR(corner.b, 1.0f, 0.02f);
  EXPECT_LT(corner.r + corner.g, 0.05f);
  EXPECT_EQ(at(img, 5, d.y - 6), glm::vec4(1)) << "the white UI quad at the bottom left";
  // Row 5 lies in the picture's upper 40 pixels and row 74 in its lower 40. Yellow and magenta
  // differ in green, so a picture drawn upside down fails both checks.
  const glm::vec4 top = at(img, d.x - 20, 5), bottom = at(img, d.x - 20, 74);
  EXPECT_GT(top.g, 0.9f) << "yellow: the picture's top row is at the top";
  EXPECT_LT(bottom.g, 0.1f) << "magenta at the bottom";

  const auto file = std::filesystem::temp_directory_path() / "kw-render-test.png";
  ASSERT_TRUE(takeScreenshot(engine, file.string()));
  std::ifstream in(file, std::ios::binary);
  std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::string error;
  // Reading the file back shows that what was written is a whole PNG of the window's size and not
  // just that a file exists.
  auto decoded = decodeImage(bytes, error);
  ASSERT_TRUE(decoded) << error;
  EXPECT_EQ(decoded->width, d.x);
  std::filesystem::remove(file);
}

// At load a picture reads only its header: a paletted one's runs on to its palette, which a
// long text chunk puts past the first kilobyte, and it still loads with its size and pixels;
// a file cut inside its header is refused at load.
TEST(ContentPicture, HeaderFarInTheFileStillLoads) {
  // Appends one PNG chunk: the length of the data, the four letters of the type, the data, and a
  // checksum over type and data but not over the length. The numbers go highest byte first.
  auto chunk = [](std::vector<uint8_t>& out, const char* type, const std::vector<uint8_t>& data) {
    const uint32_t n = uint32_t(data.size());
    for (int s = 24; s >= 0; s -= 8) out.push_back(uint8_t(n >> s));
    std::vector<uint8_t> body(type, type + 4);
    body.insert(body.end(), data.begin(), data.end());
    uint32_t crc = 0xFFFFFFFFu;
    for (uint8_t b : body) {
      crc ^= b;
      // Eight steps of CRC-32 for one byte. 0u - (crc & 1u) is all ones when the lowest bit is set
      // and 0 otherwise, so the polynomial is mixed in exactly when that bit falls out, with no
      // branch.
      for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    crc ^= 0xFFFFFFFFu;
    out.insert(out.end(), body.begin(), body.end());
    for (int s = 24; s >= 0; s -= 8) out.push_back(uint8_t(crc >> s));
  };
  // 2x1, 8-bit palette: one row, filter 0, indices 1 and 0, in one stored zlib block.
  const std::vector<uint8_t> raw{0, 1, 0};
  // The Adler-32 sum that ends a zlib stream. For the bytes 0, 1, 0 the value a goes 1, 2, 2 and b
  // goes 1, 3, 5, which gives 0x00050002.
  uint32_t a = 1, b = 0;
  for (uint8_t v : raw) a = (a + v) % 65521, b = (b + a) % 65521;
  const uint32_t adler = (b << 16) | a;
  // Two bytes of zlib header, then 1 for a last block that is stored and not compressed, its
  // length of 3 and the complement of that length, both lowest byte first. This way the test needs
  // no compressor.
  std::vector<uint8_t> idat{0x78, 0x01, 0x01, 3, 0, 0xFC, 0xFF};
  idat.insert(idat.end(), raw.begin(), raw.end());
  for (int s = 24; s >= 0; s -= 8) idat.push_back(uint8_t(adler >> s));
  std::vector<uint8_t> png{0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  chunk(png, "IHDR", {0, 0, 0, 2, 0, 0, 0, 1, 8, 3, 0, 0, 0});
  std::vector<uint8_t> text{'C', 'o', 'm', 'm', 'e', 'n', 't', 0};
  // The filler puts the palette chunk at byte 3045: 8 for the signature, 25 for the header chunk
  // and 3012 for this one. A loader that read a fixed first kilobyte would not get to the palette.
  text.resize(3000, 'x');
  chunk(png, "tEXt", text);
  chunk(png, "PLTE", {10, 20, 30, 200, 100, 50});
  chunk(png, "IDAT", idat);
  chunk(png, "IEND", {});

  const auto dir = std::filesystem::temp_directory_path() / "kw-render-header-far";
  std::filesystem::create_directories(dir / "Sprites");
  auto write = [&](const char* name, const std::vector<uint8_t>& bytes) {
    std::ofstream(dir / "Sprites" / name, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
  };
  write("Far.png", png);
  // Twenty bytes are the signature, the chunk's length and name, and the width. The height is
  // missing, so the size cannot be known.
  write("Cut.png", std::vector<uint8_t>(png.begin(), png.begin() + 20));
  Resources res(dir);
  auto sprite = res.load<Sprite>("Sprites/Far");
  ASSERT_TRUE(sprite && sprite->image);
  EXPECT_EQ(sprite->image->width, 2);
  EXPECT_EQ(sprite->image->height, 1);
  EXPECT_TRUE(sprite->image->rgba.empty()) << "not decoded at load";
  // Asking for a pixel decodes the picture on demand. The row holds the indices 1 and 0, so the
  // second palette colour comes first.
  EXPECT_EQ(sprite->image->pixel(0, 0), glm::vec4(200, 100, 50, 255) / 255.0f);
  EXPECT_EQ(sprite->image->pixel(1, 0), glm::vec4(10, 20, 30, 255) / 255.0f);
  EXPECT_FALSE(res.load<Sprite>("Sprites/Cut")) << "refused at load";
  std::filesystem::remove_all(dir);
}

// A picture from content is decoded when first drawn, and its pixels are dropped once on
// the GPU; reading it again decodes it again.
TEST_F(WindowFixture, AContentPictureDecodesWhenFirstDrawn) {
  make("Camera")->addComponent<Camera>()->clearColor = {0, 0, 1, 1};
  const auto dir = std::filesystem::temp_directory_path() / "kw-render-lazy-picture";
  std::filesystem::create_directories(dir / "Sprites");
  const uint8_t rows[] = {255, 255, 0, 255, /* top: yellow */ 255, 0, 255, 255 /* bottom: magenta */};
  std::string error;
  // A file on disk is needed here, as pictures made in memory bring their pixels along and are not
  // decoded later.
  ASSERT_TRUE(writePng((dir / "Sprites/Sign.png").string(), 1, 2, rows, error)) << error;
  Resources res(dir);
  auto sprite = res.load<Sprite>("Sprites/Sign");
  ASSERT_TRUE(sprite && sprite->image);
  EXPECT_EQ(sprite->image->width, 1);
  EXPECT_EQ(sprite->image->height, 2);
  EXPECT_TRUE(sprite->image->rgba.empty()) << "not decoded at load";

  class Painter : public Behaviour {
   public:
    std::shared_ptr<ImageData> image;

   protected:
    void update() override {
      const float w = float(engine().screen().width), h = float(engine().screen().height);
      uiDrawList(engine()).quads.push_back(UiQuad{{w - 40, h - 80}, {w, h}, {0, 1}, {1, 0}, {1, 1, 1, 1}, image});
    }
  };
  make("Painter")->addComponent<Painter>()->image = sprite->image;
  engine.step();
  ImageData img;
  ASSERT_TRUE(ws->capture(engine, img));
  const int w = img.width;
  EXPECT_GT(at(img, w - 20, 5).g, 0.9f) << "yellow at the top";
  EXPECT_LT(at(img, w - 20, 74).g, 0.1f) << "magenta at the bottom";
  EXPECT_TRUE(sprite->image->rgba.empty()) << "dropped once uploaded";
  // pixel() counts rows from the top, so (0, 1) is the bottom one, magenta. It still answers after
  // the pixels were dropped.
  EXPECT_EQ(sprite->image->pixel(0, 1), glm::vec4(1, 0, 1, 1)) << "read back from the kept PNG";
  // The second frame has to draw from the texture kept on the GPU, as the pixels are no longer in
  // memory.
  engine.step();  // already on the GPU: drawn again without decoding
  ASSERT_TRUE(ws->capture(engine, img));
  EXPECT_GT(at(img, w - 20, 5).g, 0.9f);
  std::filesystem::remove_all(dir);
}

// Low quality redraws the shadow map only when something that casts a shadow moved; the
// frame is still drawn in full.
TEST_F(RenderFixture, LowQualityRedrawsShadowsOnlyWhenACasterMoves) {
  if (!windowAvailable()) GTEST_SKIP() << "no display";
  // Opens its own window at low quality, which is why the test uses the headless fixture and
  // repeats the check for a display.
  ASSERT_TRUE(createWindowSystems(engine, Quality::Low));
  WindowSystem* ws = engine.system<WindowSystem>();
  ASSERT_TRUE(ws);
  EXPECT_EQ(ws->quality(), Quality::Low);
  GameObject* cam = make("Camera");
  cam->addComponent<Camera>();
  cam->transform().setPosition({0, 6, -6});
  cam->transform().setEulerAngles({45, 0, 0});
  make("Sun")->addComponent<DirectionalLight>()->transform().setEulerAngles({60, 20, 0});
  GameObject* ground = make("Ground");
  ground->addComponent<MeshFilter>()->primitive = "Plane";
  ground->addComponent<MeshRenderer>();
  ground->transform().setLocalScale({20, 1, 20});
  GameObject* box = make("Box");
  box->addComponent<MeshFilter>()->primitive = "Box";
  box->addComponent<MeshRenderer>()->setColor(0, {1, 0, 0, 1});
  box->transform().setPosition({0, 0.5f, 0});

  // Three frames with nothing moving need one shadow pass, in the first. The counts below build on
  // each other: the move adds the second pass, the colour none, and switching castShadows off the
  // third.
  engine.runFrames(3);
  const Renderer& r = ws->renderer();
  EXPECT_EQ(r.shadowPasses(), 1u) << "a still scene keeps its shadow map";
  box->transform().setPosition({0.5f, 0.5f, 0});
  engine.step();
  EXPECT_EQ(r.shadowPasses(), 2u) << "a caster moved";
  box->getComponent<MeshRenderer>()->setColor(0, {0, 1, 0, 1});
  engine.runFrames(2);
  EXPECT_EQ(r.shadowPasses(), 2u) << "a colour is no reason to redraw shadows";
  box->getComponent<MeshRenderer>()->castShadows = false;
  engine.step();
  EXPECT_EQ(r.shadowPasses(), 3u) << "the set of casters changed";

  ImageData img;
  ASSERT_TRUE(ws->capture(engine, img));
  // The box's middle after the move. The colour set in a frame that redrew no shadows must show
  // there, so saving the shadow pass does not hold back the rest of the frame.
  const glm::vec3 p = cam->getComponent<Camera>()->worldToScreenPoint({0.5f, 0.5f, 0}, engine.screen());
  const glm::vec4 c = img.pixel(int(p.x), img.height - 1 - int(p.y));
  EXPECT_GT(c.g, 0.4f) << "the box is drawn";
  EXPECT_LT(c.r, 0.2f);
}

// At low quality still casters are kept in a map of their own and moving ones drawn over a
// copy of it: a moving caster's shadow follows it, leaves nothing where it was, and the still
// caster's shadow stays, both while it moves and once it has stood still long enough to join
// the still ones.
TEST_F(RenderFixture, LowQualityShadowsFollowAMovingCasterAndKeepTheStillOnes) {
  if (!windowAvailable()) GTEST_SKIP() << "no display";
  ASSERT_TRUE(createWindowSystems(engine, Quality::Low));
  WindowSystem* ws = engine.system<WindowSystem>();
  ASSERT_TRUE(ws);
  GameObject* cam = make("Camera");
  auto* camera = cam->addComponent<Camera>();
  cam->transform().setPosition({0, 6, -6});
  cam->transform().setEulerAngles({45, 0, 0});
  make("Sun")->addComponent<DirectionalLight>()->transform().setEulerAngles({90, 0, 0});  // straight down
  GameObject* ground = make("Ground");
  ground->addComponent<MeshFilter>()->primitive = "Plane";
  ground->addComponent<MeshRenderer>();
  ground->transform().setLocalScale({20, 1, 20});
  // Boxes two metres up with the sun straight overhead: the shadow lies on the ground directly
  // beneath, at the same x and z and as large as the box, clear of the box itself as the camera
  // sees it.
  auto floating = [&](const char* name, glm::vec3 at) {
    GameObject* b = make(name);
    b->addComponent<MeshFilter>()->primitive = "Box";
    b->addComponent<MeshRenderer>();
    b->transform().setPosition(at);
    return b;
  };
  floating("Still", {-1.5f, 2, 0});
  GameObject* mover = floating("Mover", {1.5f, 2, 0});

  ImageData img;
  // Reads the picture last captured, so capture must have run since the scene changed.
  // expectShadows does that first.
  auto brightness = [&](glm::vec3 onGround) {
    const glm::vec3 p = camera->worldToScreenPoint(onGround, engine.screen());
    const glm::vec4 c = img.pixel(int(p.x), img.height - 1 - int(p.y));
    return c.r + c.g + c.b;
  };
  auto expectShadows = [&](const char* when) {
    ASSERT_TRUE(ws->capture(engine, img));
    // A spot between the two boxes that neither shades serves as the measure for the others, so
    // the checks hold for any strength of the light.
    const float lit = brightness({0, 0, 1.5f});
    EXPECT_LT(brightness({-1.5f, 0, 0}), lit * 0.8f) << when << ": the still caster's shadow";
    EXPECT_LT(brightness({1.5f, 0, 3}), lit * 0.8f) << when << ": the moving caster's shadow where it is";
    for (float z : {0.0f, 1.2f})  // where it started, and where it passed
      EXPECT_NEAR(brightness({1.5f, 0, z}), lit, lit * 0.05f) << when << ": nothing left at z = " << z;
  };
  engine.runFrames(3);
  // Five steps of 0.6 take the box from z = 0 to z = 3, where its shadow covers 2.5 to 3.5. Of the
  // two places that must be bright again, 0 is where it began and 1.2 is its second stop.
  for (int i = 1; i <= 5; ++i) {
    mover->transform().setPosition({1.5f, 2, 0.6f * i});
    engine.step();
  }
  expectShadows("moving");
  // Time enough for the box to be counted among the still casters, and so to be drawn into the
  // kept map. The same checks must hold after that change.
  engine.runFrames(40);
  expectShadows("at rest again");
}

// Where the moving casters were is given back the still casters' depth, each one's own
// patch of the map: a mover that passes over a still caster's shadow leaves that shadow whole
// behind it, and two movers far apart leave nothing where either of them was. Both profiles
// that keep the still map (low, and high on a software rasteriser) take this path.
TEST(ShadowMapTest, MovingCastersGiveBackTheStillShadowsTheyPassedOver) {
  if (!windowAvailable()) GTEST_SKIP() << "no display";
  log::setConsole(false);
  for (Quality quality : {Quality::Low, Quality::High}) {
    SCOPED_TRACE(qualityName(quality));
    Engine engine;
    WindowSettings settings;
    settings.quality = quality;
    settings.hidden = true;
    std::string error;
    auto window = WindowSystem::create(engine, settings, error);
    ASSERT_TRUE(window) << error;
    // Kept before the window moves into the engine, which owns it from then on.
    WindowSystem* ws = window.get();
    engine.addSystem(std::move(window));
    // Low comes first in the loop, so its checks are done by the time a machine with a GPU leaves
    // here.
    if (quality == Quality::High && !ws->renderer().settings().shadowsOnChange)
      GTEST_SKIP() << "a GPU redraws the whole map every frame";
    GameObject* cam = engine.scene().createObject("Camera");
    auto* camera = cam->addComponent<Camera>();
    cam->transform().setPosition({0, 6, -6});
    cam->transform().setEulerAngles({45, 0, 0});
    engine.scene().createObject("Sun")->addComponent<DirectionalLight>()->transform().setEulerAngles({90, 0, 0});
    GameObject* ground = engine.scene().createObject("Ground");
    ground->addComponent<MeshFilter>()->primitive = "Plane";
    ground->addComponent<MeshRenderer>();
    ground->transform().setLocalScale({20, 1, 20});
    auto box = [&](const char* name, glm::vec3 at) {
      GameObject* b = engine.scene().createObject(name);
      b->addComponent<MeshFilter>()->primitive = "Box";
      b->addComponent<MeshRenderer>();
      b->transform().setPosition(at);
      return b;
    };
    // The still box tops out at 1.7 and the passing one has its underside at 2.5, so they do not
    // touch, but their shadows share a patch of the map while one is above the other. Giving that
    // patch back must restore the still box's depth and not just clear it.
    box("Still", {0, 1.2f, 1});
    GameObject* over = box("Over", {0, 3, -1});  // passes above the still box, along z
    GameObject* aside = box("Aside", {-1.5f, 2, 0});

    ImageData img;
    auto brightness = [&](glm::vec3 onGround) {
      const glm::vec3 p = camera->worldToScreenPoint(onGround, engine.screen());
      const glm::vec4 c = img.pixel(int(p.x), img.height - 1 - int(p.y));
      return c.r + c.g + c.b;
    };
    engine.runFrames(3);
    // After six steps the passing box is at z = 2 and the other at z = 3. Both started three
    // metres back, so the places checked at the end were in shadow earlier and no longer are.
    for (int i = 1; i <= 6; ++i) {
      over->transform().setPosition({0, 3, -1 + 0.5f * i});
      aside->transform().setPosition({-1.5f, 2, 0.5f * i});
      engine.step();
    }
    ASSERT_TRUE(ws->capture(engine, img));
    // The side where no box goes, x = 1.5, gives the brightness of open ground for comparison.
    const float lit = brightness({1.5f, 0, 1.5f});
    EXPECT_LT(brightness({0, 0, 0.8f}), lit * 0.8f) << "the still box's shadow, passed over";
    EXPECT_LT(brightness({0, 0, 2.2f}), lit * 0.8f) << "the passing box's shadow where it is";
    EXPECT_LT(brightness({-1.5f, 0, 3}), lit * 0.8f) << "the other moving box's shadow where it is";
    for (glm::vec3 was :
         {glm::vec3(0, 0, -1), glm::vec3(0, 0, 0.1f), glm::vec3(-1.5f, 0, 0), glm::vec3(-1.5f, 0, 1.2f)})
      EXPECT_NEAR(brightness(was), lit, lit * 0.05f) << "nothing left at " << was.x << ", " << was.z;
  }
}

// At low quality a ball seen small is drawn with fewer triangles, and still drawn; near, it
// keeps the full mesh.
TEST_F(RenderFixture, LowQualityDrawsSmallRoundMeshesCoarser) {
  if (!windowAvailable()) GTEST_SKIP() << "no display";
  ASSERT_TRUE(createWindowSystems(engine, Quality::Low));
  WindowSystem* ws = engine.system<WindowSystem>();
  ASSERT_TRUE(ws);
  auto* camera = make("Camera")->addComponent<Camera>();
  camera->clearColor = {0, 0, 1, 1};
  make("Sun")->addComponent<DirectionalLight>()->shadowStrength = 0;
  GameObject* ball = make("Ball");
  ball->addComponent<MeshFilter>()->primitive = "Sphere";
  ball->addComponent<MeshRenderer>()->setColor(0, {1, 0, 0, 1});
  const auto full = Mesh::primitive("Sphere");
  // Taken from the shared mesh itself, so the test follows when the sphere is given more or fewer
  // triangles.
  const int fullTriangles = static_cast<int>(full->indices.size() / 3);
  ImageData img;
  struct Case {
    float distance;
    bool coarser;
  } cases[] = {{1.5f, false}, {40.0f, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.distance);
    ball->transform().setPosition({0, 0, c.distance});
    engine.step();
    const int drawn = ws->renderer().lastViewTriangles();
    if (c.coarser)
      EXPECT_LT(drawn, fullTriangles / 2);
    else
      EXPECT_EQ(drawn, fullTriangles);
    // A ball left out altogether would also have few triangles, so its middle is looked at as
    // well.
    ASSERT_TRUE(ws->capture(engine, img));
    const glm::vec3 p = camera->worldToScreenPoint({0, 0, c.distance}, engine.screen());
    const glm::vec4 centre = img.pixel(int(p.x), img.height - 1 - int(p.y));
    EXPECT_GT(centre.r, 0.4f) << "the ball is drawn";
    EXPECT_LT(centre.b, 0.3f);
  }
}

// Closed primitives are drawn without the faces turned away from the eye: lit from behind the
// camera, the face seen is the lit one, mirrored objects included (a wrong winding shows the
// unlit inside of the far faces instead).
TEST_F(WindowFixture, ClosedMeshesShowTheirFacesTurnedToTheEye) {
  auto* camera = make("Camera")->addComponent<Camera>();
  camera->clearColor = {0, 0, 1, 1};
  auto* sun = make("Sun")->addComponent<DirectionalLight>();  // along +Z, as the camera looks
  sun->shadowStrength = 0;
  // Low on purpose: a face turned from the sun stays near 0.1 and one facing it comes out far
  // above, so 0.6 tells the outside from the inside.
  sun->ambient = {0.1f, 0.1f, 0.1f, 1};
  struct Case {
    const char* primitive;
    glm::vec3 scale;
  } cases[] = {{"Sphere", glm::vec3(1)},
               {"Box", glm::vec3(1)},
               {"Box", {-1, 1, 1}},
               {"Capsule", {1, 0.5f, -1}},
               {"Cylinder", {1, 0.5f, 1}}};
  GameObject* shape = make("Shape");
  shape->transform().setPosition({0, 0, 4});
  shape->addComponent<MeshFilter>();
  shape->addComponent<MeshRenderer>()->setColor(0, {1, 1, 1, 1});
  ImageData img;
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.primitive) + " scaled " + std::to_string(c.scale.x) + ", " + std::to_string(c.scale.z));
    // The same object changes its shape and scale in every turn, so the renderer must take up both
    // in the next frame and not keep what it found at first.
    shape->getComponent<MeshFilter>()->primitive = c.primitive;
    shape->transform().setLocalScale(c.scale);
    engine.step();
    ASSERT_TRUE(ws->capture(engine, img));
    const glm::vec4 centre = at(img, img.width / 2, img.height / 2);
    EXPECT_GT(centre.r, 0.6f) << "the lit near face";
    EXPECT_GT(centre.g, 0.6f);
  }
}

// Records the pointer events each frame delivers.// Records the pointer events each frame delivers.
class PointerLog : public Behaviour {
 public:
  // Grows over all frames until a test clears it, so events of several steps can be checked in
  // their order.
  std::vector<PointerEvent> seen;

 protected:
  void update() override {
    // Copies the events out, because the input's list belongs to the frame.
    for (const PointerEvent& e : engine().input().events()) seen.push_back(e);
  }
};

TEST_F(WindowFixture, WindowEventsBecomePauseQuitAndFingers) {
  using S = WindowSystem::Synthetic;
  auto* log = make("Log")->addComponent<PointerLog>();
  // The X server's own events for the new window (map, focus) come a little later, later
  // still on a busy machine: take them all (none for 150 ms) before the synthetic ones, so
  // they cannot land between them.
  uint64_t taken = ws->eventsTaken();
  // Fifteen quiet turns in a row, each 10 ms, end the wait, and one event starts the count anew.
  // After 300 turns, about 3 s, it goes on regardless so that a restless display cannot hang the
  // test.
  for (int quiet = 0, i = 0; quiet < 15 && i < 300; ++i) {
    engine.step();
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    quiet = ws->eventsTaken() == taken ? quiet + 1 : 0;
    taken = ws->eventsTaken();
  }
  // A display may hide the new window or take the focus from it at once. The test needs a running
  // engine to start from, so it is brought back here.
  if (engine.paused()) {
    ws->pushEvent(S::FocusGained);
    ws->pushEvent(S::Restored);
    engine.step();
  }
  ASSERT_FALSE(engine.paused());
  log->seen.clear();
  ws->pushEvent(S::FocusLost);  // behind another window: it plays on
  engine.step();
  EXPECT_FALSE(engine.paused());
  ws->pushEvent(S::FocusGained);
  engine.step();
  EXPECT_FALSE(engine.paused());
  // The two ways a window goes out of sight, each with the event that ends it. Both must pause the
  // game, unlike the loss of focus just before.
  for (auto [away, back] : {std::pair{S::Minimized, S::Restored}, std::pair{S::Hidden, S::Shown}}) {
    ws->pushEvent(away);
    engine.step();
    EXPECT_TRUE(engine.paused());
    EXPECT_TRUE(engine.suspended());
    // Suspended frames run neither time nor frames, however long they wait.
    const uint64_t frames = engine.time().frameCount;
    const double time = engine.time().unscaledTime;
    engine.step();
    engine.step();
    EXPECT_EQ(engine.time().frameCount, frames);
    EXPECT_EQ(engine.time().unscaledTime, time);
    ws->pushEvent(back);
    engine.step();  // the wait takes the event and resumes
    EXPECT_FALSE(engine.paused());
    EXPECT_FALSE(engine.suspended());
  }

  const int h = engine.screen().height;  // no high-DPI scaling under X11: points = pixels
  // Six events go in and five come out, all in one frame: moving the mouse with no button held
  // touches nothing. The order must be kept.
  ws->pushEvent(S::MouseMove, {5, 5});   // not pressed: no finger
  ws->pushEvent(S::MouseDown, {10, 20});
  ws->pushEvent(S::MouseMove, {30, 40});
  ws->pushEvent(S::MouseUp, {30, 40});
  ws->pushEvent(S::TouchDown, {100, 100}, 77);
  ws->pushEvent(S::TouchUp, {100, 100}, 77);
  engine.step();
  using T = PointerEvent::Type;
  ASSERT_EQ(log->seen.size(), 5u);
  EXPECT_EQ(log->seen[0].type, T::Down);
  EXPECT_EQ(log->seen[0].finger, 0);
  EXPECT_NEAR(log->seen[0].position.x, 10, 0.5);
  EXPECT_NEAR(log->seen[0].position.y, h - 20, 0.5) << "origin bottom left, y up";
  EXPECT_EQ(log->seen[1].type, T::Move);
  EXPECT_EQ(log->seen[2].type, T::Up);
  // The system's own touch number, 77, does not get through. Finger 0 is the mouse, so the two can
  // be used side by side.
  EXPECT_EQ(log->seen[3].finger, 1) << "touches are fingers from 1";
  EXPECT_NEAR(log->seen[3].position.y, h - 100, 1.0);
  EXPECT_EQ(log->seen[4].type, T::Up);

  log->seen.clear();
  ws->pushEvent(S::MouseDown, {10, 20});
  // The release would go to the other window, so losing the focus must lift the finger here.
  // Otherwise it would stay down and the character would run on.
  ws->pushEvent(S::FocusLost);  // the button is let go in another window
  engine.step();
  ASSERT_EQ(log->seen.size(), 2u);
  EXPECT_EQ(log->seen[1].type, T::Up);
  EXPECT_FALSE(engine.input().fingerDown(0));
  ws->pushEvent(S::FocusGained);

  EXPECT_FALSE(engine.quitRequested());
  ws->pushEvent(S::Close);
  engine.step();
  EXPECT_TRUE(engine.quitRequested());
}

// Keys and a gamepad play through the same paths as a finger and the screens' buttons: the
// virtual finger goes down at the centre and is held a joystick's reach in the direction
// steered; Enter, Space and A press the main button, Escape and B close the newest panel or
// go back; F11 and Alt+Enter toggle fullscreen.
TEST_F(WindowFixture, KeysAndAGamepadSteerAndPressTheScreensButtons) {
  using K = WindowSystem::Key;
  using T = PointerEvent::Type;
  auto* log = make("Log")->addComponent<PointerLog>();
  Navigation* nav = Navigation::of(engine);
  ASSERT_TRUE(nav);
  engine.step();
  const glm::vec2 centre = glm::vec2(engine.screen().width, engine.screen().height) * 0.5f;
  // The reach is a share of the screen's height, so steering feels the same at any window size.
  const float reach = nav->steeringReach() * engine.screen().height;

  ws->pushKey(K::Right, true);
  engine.step();
  // Both events fall into one frame. The finger goes down at the centre first, and only the move
  // after it gives a joystick a direction and a distance.
  ASSERT_EQ(log->seen.size(), 2u);
  EXPECT_EQ(log->seen[0].type, T::Down);
  EXPECT_EQ(log->seen[0].finger, Navigation::kSteeringFinger);
  EXPECT_TRUE(log->seen[0].steering);
  EXPECT_NEAR(log->seen[0].position.x, centre.x, 0.5);
  EXPECT_EQ(log->seen[1].type, T::Move);
  EXPECT_NEAR(log->seen[1].position.x, centre.x + reach, 0.5);
  ws->pushKey(K::W, true);  // up and right: the same reach, diagonally
  engine.step();
  ASSERT_EQ(log->seen.size(), 3u);
  // The direction is made one long before the reach is applied. Adding up two full keys would give
  // 1.41 times the reach on a diagonal.
  EXPECT_NEAR(glm::length(log->seen[2].position - centre), reach, 0.5);
  EXPECT_GT(log->seen[2].position.y, centre.y + 1) << "y up";
  engine.step();
  EXPECT_EQ(log->seen.size(), 3u) << "held still: no new events";
  ws->pushKey(K::Right, false);
  ws->pushKey(K::W, false);
  engine.step();
  ASSERT_EQ(log->seen.size(), 4u);
  EXPECT_EQ(log->seen[3].type, T::Up);

  GameObject* screen = make("Screen");
  GameObject* panel = make("Panel");
  int mains = 0, backs = 0, closes = 0;
  // Makes a button that counts its presses. The counter is held by reference, so it must outlive
  // the last press, which the variables of this test do.
  auto button = [&](const char* name, GameObject* parent, int& count) {
    auto* b = make(name, &parent->transform())->addComponent<Button>();
    b->onClick.add([&count] { ++count; });
    return b;
  };
  nav->addMainButton(*screen, *button("Main", screen, mains));
  nav->addBackButton(*screen, *button("Back", screen, backs));
  Button* close = button("Close", panel, closes);
  // Closing is up to the button's own listener; Navigation only presses it. That is why the panel
  // is hidden here and not by the key.
  close->onClick.add([panel] { panel->setActive(false); });
  nav->addPanel(*panel, close);
  panel->setActive(false);
  // Each key goes down and up before the next frame and must still count once. Enter and Space
  // both press the main button, which makes two.
  for (K k : {K::Enter, K::Space, K::Escape}) {
    ws->pushKey(k, true);
    ws->pushKey(k, false);
  }
  engine.step();
  EXPECT_EQ(mains, 2);
  EXPECT_EQ(backs, 1);
  panel->setActive(true);
  engine.step();
  ws->pushKey(K::Enter, true);  // the panel has no main button: nothing under it is pressed
  // With the panel open, Escape goes to the panel's button and stops there: backs stays at 1. One
  // press must not close a panel and leave the screen as well.
  ws->pushKey(K::Escape, true);
  engine.step();
  EXPECT_EQ(mains, 2);
  EXPECT_EQ(closes, 1);
  EXPECT_FALSE(panel->activeSelf());
  EXPECT_EQ(backs, 1);

  ASSERT_FALSE(ws->fullscreen());
  ws->pushKey(K::F11, true);
  engine.step();
  EXPECT_TRUE(ws->fullscreen());
  // The third argument is the Alt key. The combination belongs to the window, and the main button
  // must not hear of it.
  ws->pushKey(K::Enter, true, true);
  engine.step();
  EXPECT_FALSE(ws->fullscreen());
  EXPECT_EQ(mains, 2) << "Alt+Enter is not Enter";

  // A gamepad plugged in while playing steers and presses alike, and pulled out lets go.
  // Without a window manager the window keeps the fullscreen size: the centre moved.
  const glm::vec2 middle = glm::vec2(engine.screen().width, engine.screen().height) * 0.5f;
  const float along = nav->steeringReach() * engine.screen().height;
  // Some SDL builds have no virtual gamepad. What was checked with the keys up to here still
  // counts.
  if (!ws->plugVirtualGamepad()) GTEST_SKIP() << "no virtual gamepad from SDL";
  // SDL reports a new gamepad through its events, so it takes some frames to appear. The wait is
  // bounded and the line after it fails if nothing came.
  for (int i = 0; i < 100 && !log::contains("gamepad: "); ++i) engine.step();
  ASSERT_TRUE(log::contains("connected"));
  log->seen.clear();
  // The stick's y goes up here, as on the screen, so -1 steers towards the bottom: the middle
  // minus the reach.
  ws->setVirtualGamepad({0.0f, -1.0f});
  for (int i = 0; i < 10; ++i) engine.step();
  ASSERT_GE(log->seen.size(), 2u);
  EXPECT_EQ(log->seen[0].type, T::Down);
  EXPECT_NEAR(log->seen.back().position.y, middle.y - along, 0.5);
  ws->setVirtualGamepad({0.1f, -0.1f}, 0, true);  // within the dead zone: let go; A pressed
  engine.step();
  engine.step();
  EXPECT_EQ(log->seen.back().type, T::Up);
  EXPECT_EQ(mains, 3);
  // A is let go before B is pressed, so the next press is a new one and the main button is not
  // counted again.
  ws->setVirtualGamepad({0.0f, 0.0f}, 0, false);
  ws->setVirtualGamepad({0.0f, 0.0f}, 1, true);
  engine.step();
  engine.step();
  EXPECT_EQ(backs, 2);
  ws->setVirtualGamepad({1.0f, 0.0f});
  // Waits until the finger is really out at its reach, so that pulling the gamepad finds it
  // steering.
  for (int i = 0; i < 20 && log->seen.back().type != T::Move; ++i) engine.step();
  EXPECT_EQ(log->seen.back().type, T::Move);
  ws->unplugVirtualGamepad();
  for (int i = 0; i < 20 && !log::contains("disconnected"); ++i) engine.step();
  EXPECT_EQ(log->seen.back().type, T::Up) << "unplugged mid-steer";
  EXPECT_TRUE(log::contains("disconnected"));
}

// With a placement file the first window fills the display's height in portrait; the place
// it is left at is written on closing and is where the next one opens. (No window manager
// under the test display: no frame, and positions are taken as given.)
TEST_F(WindowFixture, AWindowFitsTheDisplayAndOpensWhereTheLastOneWasLeft) {
  const fs::path file = fs::temp_directory_path() / ("kw-window-placement-" + std::to_string(getpid()));
  // Clears what an earlier run with the same process id may have left, as the first window must
  // find no saved place.
  fs::remove(file);
  WindowRect first;
  {
    Engine other;
    WindowSettings settings;
    settings.placementFile = file;
    std::string error;
    std::unique_ptr<WindowSystem> w = WindowSystem::create(other, settings, error);
    ASSERT_TRUE(w) << error;
    other.step();
    // Kept outside the block because the window itself is gone by the time the file is read.
    // Leaving the block closes it, and that is what writes the file.
    first = w->rect();
    EXPECT_NEAR(double(first.w) / first.h, 416.0 / 896.0, 0.01);
    EXPECT_GT(first.h, 896 * 0.9) << "as tall as the display allows";
    w->setSize(300, 646);
    // The display changes the size in its own time, so the test asks again for up to a second and
    // more, stepping so that the window's events are taken in. Closing earlier could save the old
    // size.
    for (int i = 0; i < 100 && w->rect().w != 300; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
      other.step();
    }
    ASSERT_EQ(w->rect().w, 300);
  }
  auto saved = readPlacement(file);
  ASSERT_TRUE(saved);
  EXPECT_EQ(saved->rect.w, 300);
  EXPECT_EQ(saved->rect.h, 646);
  EXPECT_FALSE(saved->fullscreen);
  {
    Engine other;
    WindowSettings settings;
    settings.placementFile = file;
    std::string error;
    std::unique_ptr<WindowSystem> w = WindowSystem::create(other, settings, error);
    ASSERT_TRUE(w) << error;
    other.step();
    EXPECT_EQ(w->rect().w, 300);
    EXPECT_EQ(w->rect().h, 646);
    // Compared with the saved place, not with the first window's, since what counts is that the
    // file is followed.
    EXPECT_EQ(w->rect().x, saved->rect.x);
  }
  fs::remove(file);
}

TEST_F(WindowFixture, KeyboardOpensOnTheWindow) {
  auto kb = kw::openKeyboard(engine, KeyboardRequest{});
  ASSERT_TRUE(kb);
  EXPECT_TRUE(kb->active());
  // There is one keyboard per window. Opening another takes it from the first, which is told so by
  // its status and is not left waiting for an answer.
  auto second = kw::openKeyboard(engine, KeyboardRequest{});
  EXPECT_EQ(kb->status(), ScreenKeyboard::Status::LostFocus);
  EXPECT_TRUE(second->active());
}

TEST_F(WindowFixture, ScreenSizeFollowsTheWindow) {
  engine.step();
  const glm::ivec2 before = ws->drawableSize();
  EXPECT_EQ(engine.screen().width, before.x);
  ws->setSize(300, 500);
  // The loop ends when the engine's width changes, not the window's, as the engine's is what
  // layout uses.
  for (int i = 0; i < 100 && engine.screen().width == before.x; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    engine.step();
  }
  const glm::ivec2 after = ws->drawableSize();
  EXPECT_NE(after, before);
  EXPECT_EQ(engine.screen().width, after.x);
  EXPECT_EQ(engine.screen().height, after.y);
  // A ratio and not exact pixels, because a display with scaling has more pixels than the size
  // asked for.
  EXPECT_NEAR(float(after.x) / after.y, 300.0f / 500.0f, 0.02f);
}

// The UI is kept in a target of its own and drawn again only in the tiles whose quads
// changed: every kind of change still shows, in its place, and a frame that changes nothing
// draws no UI pixel again.
TEST_F(WindowFixture, TheUiIsDrawnAgainOnlyWhereItChangedAndShowsEveryChange) {
  auto* c = make("Camera")->addComponent<Camera>();
  c->clearColor = {0, 0, 1, 1};
  auto picture = std::make_shared<ImageData>();
  picture->width = picture->height = 1;
  picture->rgba = {255, 255, 0, 255};
  class Painter : public Behaviour {
   public:
    // What the painter shows, put into the draw list anew in every frame. The steps below change
    // this list, so a frame differs from the last one only by what a step did to it.
    std::vector<UiQuad> quads;

   protected:
    void update() override {
      for (const UiQuad& q : quads) uiDrawList(engine()).quads.push_back(q);
    }
  };
  auto* painter = make("Painter")->addComponent<Painter>();
  const Color red{1, 0, 0, 1}, green{0, 1, 0, 1}, blue{0, 0, 1, 1};
  painter->quads = {UiQuad{{10, 10}, {50, 50}, {0, 0}, {1, 1}, red, nullptr},
                    UiQuad{{300, 700}, {340, 740}, {0, 0}, {1, 1}, {1, 1, 1, 1}, picture}};
  const Renderer& r = ws->renderer();
  ImageData img;
  auto draw = [&] {
    engine.step();
    // Must be read before the capture, which draws the same quads once more and replaces the count
    // with its own, expected to be 0.
    const int64_t drawn = r.lastUiPixelsDrawn();
    EXPECT_TRUE(ws->capture(engine, img));
    EXPECT_EQ(r.lastUiPixelsDrawn(), 0) << "the same quads again: nothing drawn again";
    return drawn;
  };
  auto colour = [&](int x, int yUp) { return glm::vec3(img.pixel(x, img.height - 1 - yUp)); };
  auto near = [](glm::vec3 a, Color b) {
    // A difference of up to 0.02 in each channel, about 5 of 255, is let through for rounding.
    return glm::all(glm::lessThan(glm::abs(a - glm::vec3(b)), glm::vec3(0.02f)));
  };

  EXPECT_GT(draw(), 0);
  EXPECT_TRUE(near(colour(30, 30), red));
  EXPECT_TRUE(near(colour(320, 720), {1, 1, 0, 1})) << "the picture";
  EXPECT_TRUE(near(colour(150, 400), blue)) << "the 3D between them";

  // One change to the quads, with the place to look at and the colour due there. The steps build
  // on each other, so their order matters: the swap needs the quad the step before it added.
  struct Step {
    const char* what;
    std::function<void()> change;
    glm::ivec2 at;
    Color now;
    glm::ivec2 gone;  ///< where the 3D shows again ({-1, -1}: nowhere to look)
  };
  const Step steps[] = {
      {"moved",
       [&] {
         // The old place has to be drawn again too, with the UI taken away, or the red square
         // would be seen twice.
         painter->quads[0].min = {200, 300}, painter->quads[0].max = {240, 340};
       },
       {220, 320},
       red,
       {30, 30}},
      {"recoloured", [&] { painter->quads[0].color = green; }, {220, 320}, green, {-1, -1}},
      {"picture changed",
       [&] {
         picture->rgba = {0, 255, 255, 255};
         // The quad still points at the same picture, so nothing in the list tells that the pixels
         // changed. Whoever changes them has to raise the version.
         ++picture->version;
       },
       {320, 720},
       {0, 1, 1, 1},
       {-1, -1}},
      {"covered by a later quad",
       [&] {
         painter->quads.push_back(UiQuad{{210, 310}, {230, 330}, {0, 0}, {1, 1}, red, nullptr});
       },
       {220, 320},
       red,
       {-1, -1}},
      {"order swapped", [&] { std::swap(painter->quads[0], painter->quads[2]); }, {220, 320}, green, {-1, -1}},
      {"removed", [&] { painter->quads.clear(); }, {220, 320}, blue, {320, 720}},
  };
  for (const Step& s : steps) {
    s.change();
    const int64_t drawn = draw();
    EXPECT_GT(drawn, 0) << s.what;
    // A quad 40 pixels wide and high touches at most 2 by 2 tiles of 64. The largest steps touch
    // two such places, the old and the new one or the two last removed, which makes 8 tiles or
    // 32768 pixels.
    EXPECT_LE(drawn, 8 * 64 * 64) << s.what << ": only the tiles it touched (the window has " << img.width * img.height
                                  << " pixels)";
    EXPECT_TRUE(near(colour(s.at.x, s.at.y), s.now)) << s.what;
    if (s.gone.x >= 0) {
      EXPECT_TRUE(near(colour(s.gone.x, s.gone.y), blue)) << s.what << ": the old place";
    }
  }
}

// With the scale following the frame time, a slow run of frames draws the 3D smaller, in a
// corner of its target, and the whole window still shows this frame's picture scaled up.
TEST_F(WindowFixture, SlowFramesDrawTheSceneSmallerAndStillFillTheWindow) {
  WindowSettings settings;
  settings.hidden = true;
  // The least number of rows the 3D may shrink to, well under the window's height so that there is
  // room to shrink.
  settings.minSceneRows = 200;
  std::string error;
  Engine other;
  auto window = WindowSystem::create(other, settings, error);
  ASSERT_TRUE(window) << error;
  Renderer& r = window->renderer();
  if (!r.settings().adaptiveScale) GTEST_SKIP() << "the scale follows the frame time on a software rasteriser only";
  auto* cam = other.scene().createObject("Camera")->addComponent<Camera>();
  cam->clearColor = {0, 1, 0, 1};
  GameObject* b = other.scene().createObject("Box");
  b->transform().setPosition({0, 0, 5});
  b->addComponent<MeshFilter>()->primitive = "Box";
  b->addComponent<MeshRenderer>()->setColor(0, {1, 0, 0, 1});
  other.step();
  const float top = r.sceneScale();
  ImageData img;
  ASSERT_TRUE(window->capture(other, img));  // the whole target drawn once, green
  // The sky changes from green to blue between the two frames. Green after this can only be left
  // over from the larger picture drawn before.
  cam->clearColor = {0, 0, 1, 1};
  // Tells the renderer directly of 240 slow frames, so the test neither has to be slow nor depends
  // on the machine's speed.
  for (int i = 0; i < 60 * 4; ++i) r.noteFrameTime(60.0, 1.0 / 60.0);
  other.step();
  EXPECT_LT(r.sceneScale(), top);
  // One row less than the floor of 200, as the scale is rounded.
  EXPECT_GE(r.sceneScale() * float(img.height), 199.0f) << "not under the floor";
  ASSERT_TRUE(window->capture(other, img));
  const glm::vec3 box = cam->worldToScreenPoint({0, 0, 5}, other.screen());
  const glm::vec4 centre = img.pixel(int(box.x), img.height - 1 - int(box.y));
  EXPECT_GT(centre.r, 0.5f) << "the box, where the camera sees it";
  EXPECT_LT(centre.g + centre.b, 0.1f);
  // The four corners and a point near the top edge. If the smaller picture were not stretched over
  // the whole window, or if its edge mixed in old pixels, it would show there first.
  for (glm::ivec2 p : {glm::ivec2(0, 0), glm::ivec2(img.width - 1, 0), glm::ivec2(img.width - 1, img.height - 1),
                       glm::ivec2(0, img.height - 1), glm::ivec2(img.width / 2, 3)}) {
    const glm::vec4 c = img.pixel(p.x, p.y);
    EXPECT_LT(c.g, 0.05f) << "this frame's sky, not the last one's, at " << p.x << ", " << p.y;
    EXPECT_GT(c.b, 0.95f) << p.x << ", " << p.y;
  }
}

}  // namespace
