// Lifecycle rules of scene objects: hook order, end-of-frame destruction, null references.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "platform/Engine.h"
#include "platform/Event.h"
#include "platform/Log.h"

namespace {

// Shared by all recorders, so the list shows the order of hooks across objects as well as within
// one. It outlives each test's engine and is cleared in SetUp.
std::vector<std::string> g_events;

// Records state changes as text but only counts updates, so the expected lists do not depend on
// how many frames ran. The label is read when a hook runs, so hooks that fire before it is set are
// written as "r".
class Recorder : public kw::Behaviour {
 public:
  std::string label = "r";
  void awake() override { g_events.push_back(label + ".awake"); }
  void onEnable() override { g_events.push_back(label + ".enable"); }
  void start() override { g_events.push_back(label + ".start"); }
  void update() override { ++updates; }
  void onDisable() override { g_events.push_back(label + ".disable"); }
  void onDestroy() override { g_events.push_back(label + ".destroy"); }
  int updates = 0;
};

class SceneLifecycle : public ::testing::Test {
 protected:
  void SetUp() override {
    g_events.clear();
    kw::log::setConsole(false);
  }
  // Clears the whole list, not just this recorder's lines, so call it before the events a test
  // wants to compare. Awake and enable are therefore missing from later expectations.
  Recorder* add(kw::GameObject* o, std::string label) {
    auto* r = o->addComponent<Recorder>();
    // addComponent on an active object wakes it at once, before the label is set.
    g_events.clear();
    r->label = std::move(label);
    return r;
  }
  kw::Engine engine;
};

// Awake and enable run inside addComponent, with no frame needed. Start waits for the next step,
// the same one that brings the first update, so one step gives one start and one update.
TEST_F(SceneLifecycle, AddingToAnActiveObjectWakesAtOnceAndStartsBeforeFirstUpdate) {
  kw::GameObject* o = engine.scene().createObject("A");
  auto* r = o->addComponent<Recorder>();
  EXPECT_EQ(g_events, (std::vector<std::string>{"r.awake", "r.enable"}));
  EXPECT_EQ(r->updates, 0);
  engine.step();
  EXPECT_EQ(g_events.back(), "r.start");
  EXPECT_EQ(r->updates, 1);
}

// The child is active itself, but its inactive parent keeps every hook back, even across a frame.
// Awake then runs once in the component's life: switching the parent off and on again adds just
// disable and enable. No start appears because no step follows the activation.
TEST_F(SceneLifecycle, InactiveObjectWakesOnlyWhenFirstActivated) {
  kw::GameObject* parent = engine.scene().createObject("P");
  parent->setActive(false);
  kw::GameObject* child = engine.scene().createObject("C", &parent->transform());
  auto* r = child->addComponent<Recorder>();
  engine.step();
  EXPECT_TRUE(g_events.empty());
  EXPECT_EQ(r->updates, 0);
  parent->setActive(true);
  EXPECT_EQ(g_events, (std::vector<std::string>{"r.awake", "r.enable"}));
  parent->setActive(false);
  parent->setActive(true);
  EXPECT_EQ(g_events, (std::vector<std::string>{"r.awake", "r.enable", "r.disable", "r.enable"}));
}

TEST_F(SceneLifecycle, DestroyWaitsForTheEndOfTheFrameThenReferencesReadNull) {
  kw::GameObject* o = engine.scene().createObject("A");
  kw::GameObject* child = engine.scene().createObject("B", &o->transform());
  Recorder* r = add(child, "b");
  kw::Ref<Recorder> ref(r);
  kw::Ref<kw::GameObject> objRef(o);
  // Only the parent is named, and the child goes with it. The raw pointers o, child and r must not
  // be used after the step below; the Ref objects can still be asked, and they read as null.
  engine.scene().destroy(o);
  EXPECT_TRUE(ref);  // still there for the rest of the frame
  EXPECT_TRUE(o->destroyPending());
  engine.step();
  EXPECT_FALSE(ref);
  EXPECT_FALSE(objRef);
  EXPECT_EQ(ref.get(), nullptr);
  // The frame still ran its first-frame hook before completing the destruction.
  EXPECT_EQ(g_events, (std::vector<std::string>{"b.start", "b.disable", "b.destroy"}));
  EXPECT_TRUE(engine.scene().roots().empty());
}

// The reference keeps the id it was made with even after its object is gone. A new object must get
// a different id, or the old reference would start to point at it.
TEST_F(SceneLifecycle, ReusedSlotDoesNotReviveAnOldReference) {
  kw::Ref<kw::GameObject> old(engine.scene().createObject("old"));
  engine.scene().destroyImmediate(old.get());
  kw::GameObject* fresh = engine.scene().createObject("fresh");
  EXPECT_FALSE(old);
  EXPECT_NE(old.id(), fresh->id());
}

TEST_F(SceneLifecycle, DestroyingFromInsideUpdateIsSafe) {
  // Covers both kinds of destruction during the update pass: the victim goes at once, while its
  // own update may still be due in this frame, and the killer itself waits for the end of the
  // frame because its update is still running.
  struct Killer : kw::Behaviour {
    kw::Ref<kw::GameObject> victim;
    void update() override {
      if (victim) gameObject().scene().destroyImmediate(victim.get());
      gameObject().scene().destroy(&gameObject());
    }
  };
  kw::GameObject* a = engine.scene().createObject("a");
  kw::GameObject* b = engine.scene().createObject("b");
  auto* r = add(b, "b");
  // The victim is set after the component has woken but before the first step, which is early
  // enough because only update reads it.
  a->addComponent<Killer>()->victim = b;
  (void)r;
  engine.runFrames(3);
  EXPECT_EQ(engine.scene().objectCount(), 0u);
}

TEST_F(SceneLifecycle, ExecutionOrderDecidesCreationHooksWithinABatch) {
  kw::GameObject* root = engine.scene().createObject("root");
  // Until endBatch no creation hook runs, so labels and execution orders can be set after
  // addComponent and still count. Outside a batch each recorder would wake at once, as "r" and in
  // creation order.
  engine.scene().beginBatch(*root);
  struct Case {
    const char* label;
    int order;
  };
  for (Case c :
       {Case{"player", 10}, Case{"game", 0}, Case{"orchestrator", -100}, Case{"ads", -80}, Case{"attribution", -90}}) {
    kw::GameObject* o = engine.scene().createObject(c.label, &root->transform());
    auto* r = o->addComponent<Recorder>();
    r->label = c.label;
    r->setExecutionOrder(c.order);
  }
  EXPECT_TRUE(g_events.empty());
  // Hooks now run by ascending order, not by creation: -100, -90, -80, 0, 10. The objects were
  // created in a different sequence, so a scene that ignored the order would fail.
  engine.scene().endBatch({root});
  std::vector<std::string> awakes;
  // Keeps the awake lines and cuts the six characters of ".awake", so "player.awake" becomes
  // "player".
  for (auto& e : g_events)
    if (e.ends_with(".awake")) awakes.push_back(e.substr(0, e.size() - 6));
  EXPECT_EQ(awakes, (std::vector<std::string>{"orchestrator", "attribution", "ads", "game", "player"}));
}

TEST_F(SceneLifecycle, QuitDestroysEverythingAfterTheQuitNotice) {
  // The result goes out through a pointer because the component no longer exists when the test
  // looks. The pointer must be set before the object is destroyed, as onDestroy writes through it
  // without a check.
  struct QuitAware : kw::Behaviour {
    bool quitting = false;
    bool* destroyedWhileQuitting = nullptr;
    void onApplicationQuit() override { quitting = true; }
    void onDestroy() override { *destroyedWhileQuitting = quitting; }
  };
  bool seen = false;
  kw::GameObject* hidden = engine.scene().createObject("hidden");
  hidden->addComponent<QuitAware>()->destroyedWhileQuitting = &seen;
  hidden->setActive(false);  // inactive objects hear of the quit too
  // Called explicitly, since the result is read right after it and the local flag would be gone by
  // the time the fixture destroys its engine.
  engine.shutdown();
  EXPECT_TRUE(seen);
}

TEST(Transform, ReparentKeepsOrResetsWorldPlacement) {
  kw::log::setConsole(false);
  kw::Engine engine;
  auto& s = engine.scene();
  kw::GameObject* p = s.createObject("p");
  p->transform().setPosition({10, 0, 0});
  p->transform().setEulerAngles({0, 90, 0});
  p->transform().setLocalScale(glm::vec3(2));
  kw::GameObject* c = s.createObject("c");
  c->transform().setPosition({1, 2, 3});

  // Keeping the world placement means new local values: under a parent scaled by 2 the local scale
  // has to become 0.5 for the world scale to stay 1.
  c->transform().setParent(&p->transform(), true);
  glm::vec3 w = c->transform().position();
  EXPECT_NEAR(w.x, 1, 1e-4);
  EXPECT_NEAR(w.y, 2, 1e-4);
  EXPECT_NEAR(w.z, 3, 1e-4);
  EXPECT_NEAR(c->transform().lossyScale().x, 1, 1e-4);

  // Detaching and setting the local values again gives the second attachment a known start. With
  // false those values are kept, so the world position changes; y becomes 2*2 = 4.
  c->transform().setParent(nullptr, false);
  c->transform().setLocalPosition({1, 2, 3});
  c->transform().setLocalScale(glm::vec3(1));
  c->transform().setParent(&p->transform(), false);
  // Local (1,2,3) under a parent turned 90 degrees about Y and scaled 2: x' = 10 + 2*3, z' = -2*1.
  w = c->transform().position();
  EXPECT_NEAR(w.x, 16, 1e-3);
  EXPECT_NEAR(w.y, 4, 1e-3);
  EXPECT_NEAR(w.z, -2, 1e-3);
  // The refused call returns false and must leave the tree alone, which the path lookup below
  // confirms by still finding c under p.
  EXPECT_FALSE(p->transform().setParent(&c->transform()));  // no cycles
  EXPECT_EQ(s.findPath("p/c"), c);
}

// a > b > c, and `other` beside them: what the version, hierarchy and observer tests move.
class TransformChain : public ::testing::Test {
 protected:
  TransformChain() { kw::log::setConsole(false); }
  kw::Engine engine;
  // Members are initialised in the order they are declared: the scene needs the engine, and each
  // object needs the scene and its parent above it. Reordering these lines would use objects that
  // do not exist yet.
  kw::Scene& s = engine.scene();
  kw::GameObject* a = s.createObject("a");
  kw::GameObject* b = s.createObject("b", &a->transform());
  kw::GameObject* c = s.createObject("c", &b->transform());
  kw::GameObject* other = s.createObject("other");
};

// Versions and the cached world matrix must follow every change above an object, or
// physics and the renderer keep a stale pose.
TEST_F(TransformChain, ChangesAboveAChildReachItsVersionAndWorldMatrix) {
  other->transform().setPosition({0, 5, 0});
  kw::Transform& t = c->transform();
  t.setLocalPosition({1, 0, 0});
  (void)t.localToWorld();  // fills the cache

  uint64_t seen = t.version();
  // Moves the remembered version forward on each call, so every step must change it again. The
  // version is compared before the matrix is read, so a change has to show without anyone asking
  // for the matrix first. Column 3 of the matrix is the world position.
  auto expectMovedTo = [&](const char* step, glm::vec3 world) {
    EXPECT_NE(t.version(), seen) << step;
    seen = t.version();
    const glm::vec3 p(t.localToWorld()[3]);
    EXPECT_NEAR(glm::distance(p, world), 0.0f, 1e-4f) << step;
    EXPECT_NEAR(glm::distance(t.position(), world), 0.0f, 1e-4f) << step;
  };
  // With c at local x = 1, the steps give 10 + 1 = 11, then 10 + 2*1 = 12 once b is scaled. Under
  // `other` at (0,5,0), b keeps its local zero and its scale, so c lands at (2,5,0).
  a->transform().setPosition({10, 0, 0});
  expectMovedTo("grandparent moved", {11, 0, 0});
  b->transform().setLocalScale(glm::vec3(2));
  expectMovedTo("parent scaled", {12, 0, 0});
  b->transform().setParent(&other->transform(), false);
  expectMovedTo("parent re-parented", {2, 5, 0});
  other->transform().setPosition({0, 6, 0});
  expectMovedTo("new grandparent moved", {2, 6, 0});

  a->transform().setPosition({-3, 0, 0});  // no longer above c
  EXPECT_EQ(t.version(), seen);
  // The version must change even though the world position does not, because a new parent replaces
  // c's local values and the chain above it.
  c->transform().setParent(&a->transform(), true);  // world placement stays
  expectMovedTo("re-parented keeping its place", {2, 6, 0});
}

// The hierarchy version tells a move from a new parent above: systems that look up the chain
// (a collider for its body) ask it only then.
TEST_F(TransformChain, HierarchyVersionChangesOnlyWhenSomethingAboveGetsANewParent) {
  const kw::Transform& t = c->transform();
  // Moving, scaling and turning, including c's own rotation, leave this number alone. A new parent
  // changes it for the object itself and for those below it, as the two setParent calls show.
  uint64_t seen = t.hierarchyVersion();
  a->transform().setPosition({1, 2, 3});
  b->transform().setLocalScale(glm::vec3(2));
  c->transform().setLocalRotation(kw::eulerDegrees({0, 90, 0}));
  EXPECT_EQ(t.hierarchyVersion(), seen);
  const uint64_t newParentBefore = other->transform().hierarchyVersion();
  b->transform().setParent(&other->transform());
  EXPECT_NE(t.hierarchyVersion(), seen);
  EXPECT_EQ(other->transform().hierarchyVersion(), newParentBefore);  // gaining a child is no move
  seen = t.hierarchyVersion();
  c->transform().setParent(nullptr);
  EXPECT_NE(t.hierarchyVersion(), seen);
}

// Observers are told once per arming, through any parent, and a transform going away lets
// go of them: the physics world relies on all three to leave unchanged records alone.
TEST_F(TransformChain, ObserversAreToldOnceThroughAnyParentAndReleasedWithTheTransform) {
  // An observer hears one change and is then released, so it must call watch again to hear the
  // next. That is why the second move below goes uncounted.
  struct Counter final : kw::TransformObserver {
    int told = 0;
    void transformChanged() override { ++told; }
  };
  kw::Transform& t = c->transform();
  Counter first, second;
  first.watch(&t);
  second.watch(&t);
  a->transform().setPosition({1, 0, 0});  // two levels up
  a->transform().setPosition({2, 0, 0});
  EXPECT_EQ(first.told, 1);
  EXPECT_EQ(second.told, 1);
  EXPECT_EQ(first.watched(), nullptr);

  first.watch(&t);
  second.watch(&t);
  // Watching nullptr withdraws this observer alone: its count stays at 1, while the other one on
  // the same transform goes to 2.
  second.watch(nullptr);  // the other one stays
  b->transform().setLocalScale(glm::vec3(2));
  EXPECT_EQ(first.told, 2);
  EXPECT_EQ(second.told, 1);

  first.watch(&t);
  // Destroying a takes c with it. The armed observer is let go without being told, so it holds no
  // pointer to a dead transform and its count stays at 2.
  s.destroyImmediate(a);
  EXPECT_EQ(first.watched(), nullptr);
  EXPECT_EQ(first.told, 2);
}

// The parent is turned and scaled unevenly, so converting to local values is real work. The
// results are compared exactly, without tolerance, so both routes must compute the same numbers.
TEST(Transform, PositionAndRotationAtOnceMatchSettingThemInTurn) {
  kw::log::setConsole(false);
  kw::Engine engine;
  auto& s = engine.scene();
  kw::GameObject* parent = s.createObject("parent");
  parent->transform().setPosition({3, -1, 2});
  parent->transform().setRotation(kw::eulerDegrees({10, 70, -20}));
  parent->transform().setLocalScale({2, 0.5f, 1});
  kw::GameObject* one = s.createObject("one", &parent->transform());
  kw::GameObject* two = s.createObject("two", &parent->transform());
  const glm::vec3 p(4, 5, -6);
  const glm::quat q = kw::eulerDegrees({30, -40, 50});
  one->transform().setPosition(p);
  one->transform().setRotation(q);
  const uint64_t before = two->transform().version();
  two->transform().setPositionAndRotation(p, q);
  EXPECT_NE(two->transform().version(), before);
  EXPECT_EQ(two->transform().localPosition(), one->transform().localPosition());
  EXPECT_EQ(two->transform().localRotation(), one->transform().localRotation());
}

// Physics writes every awake body back through one kept parent frame: a frame left over from
// before the parent (or something above it) moved, or from another parent, must not be used.
TEST_F(TransformChain, AKeptParentFrameIsRetakenWhenItsParentMovesOrDiffers) {
  kw::GameObject* sibling = s.createObject("sibling", &b->transform());
  kw::GameObject* elsewhere = s.createObject("elsewhere", &other->transform());
  a->transform().setRotation(kw::eulerDegrees({0, 30, 0}));
  b->transform().setLocalScale({2, 1, 0.5f});
  other->transform().setPosition({-3, 1, 4});
  const glm::vec3 p(4, 5, -6);
  const glm::quat q = kw::eulerDegrees({30, -40, 50});
  // The changes add up from one case to the next, and each is applied after c has filled the
  // frame. "nothing" covers the case in which the kept frame is still valid.
  const std::vector<std::pair<const char*, std::function<void()>>> betweenWrites = {
      {"nothing", [] {}},
      {"parent moved",
       [&] {
         b->transform().setLocalPosition({0, 2, 0});
       }},
      {"grandparent turned",
       [&] {
         a->transform().setRotation(kw::eulerDegrees({0, 75, 10}));
       }},
      {"parent rescaled",
       [&] {
         b->transform().setLocalScale({1, 3, 1});
       }},
  };
  kw::Transform::ParentFrame frame;
  for (const auto& [name, change] : betweenWrites) {
    SCOPED_TRACE(name);
    c->transform().setPositionAndRotation(p, q, frame);
    change();
    // The order matters: sibling shares the parent the frame was taken from, elsewhere has another
    // one, and c returns to the first parent after the frame has served a different one.
    for (kw::GameObject* o : {sibling, elsewhere, c}) {
      // The expected values come from a temporary object under the same parent, written without a
      // kept frame. It is destroyed after each comparison so that it does not pile up in the
      // scene.
      kw::GameObject* reference = s.createObject("reference", o->transform().parent());
      reference->transform().setPositionAndRotation(p, q);
      o->transform().setPositionAndRotation(p, q, frame);
      EXPECT_EQ(o->transform().localPosition(), reference->transform().localPosition()) << o->name();
      EXPECT_EQ(o->transform().localRotation(), reference->transform().localRotation()) << o->name();
      s.destroyImmediate(reference);
    }
  }
}

TEST(Transform, DirectionsEulerAndLookAt) {
  kw::Engine engine;
  kw::GameObject* o = engine.scene().createObject("o");
  o->transform().setEulerAngles({0, 90, 0});
  glm::vec3 f = o->transform().forward();
  EXPECT_NEAR(f.x, 1, 1e-5);  // +Z turned right about +Y becomes +X
  EXPECT_NEAR(f.z, 0, 1e-5);
  // Each triple must come back as it went in, not merely as an equal rotation: 200 degrees about Y
  // has to read 200, not -160.
  for (glm::vec3 e : {glm::vec3(30, 45, 60), glm::vec3(10, 200, 5), glm::vec3(80, 10, 20)}) {
    o->transform().setEulerAngles(e);
    glm::vec3 back = o->transform().eulerAngles();
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(back[i], e[i], 1e-2) << i;
  }
  o->transform().setPosition({0, 0, 0});
  // The target lies straight behind, so the turn has to be about Y. A half turn about X would also
  // face it but leave the object upside down, which the check on up() rules out.
  o->transform().lookAt({0, 0, -5});
  EXPECT_NEAR(o->transform().forward().z, -1, 1e-5);
  EXPECT_NEAR(o->transform().up().y, 1, 1e-5);
}

TEST(Event, ListenersMayRemoveThemselvesWhileInvoked) {
  kw::Event<int> ev;
  int total = 0;
  // Declared before the listener so that the lambda can capture it by reference; add has returned
  // and filled it in before the first invoke.
  kw::ListenerId self = 0;
  self = ev.add([&](int v) {
    total += v;
    ev.remove(self);
  });
  ev.add([&](int v) { total += 10 * v; });
  // The first call adds 1 and 10, the second just 10. Removing the first listener during the call
  // must not make the event skip the one after it.
  ev.invoke(1);
  ev.invoke(1);
  EXPECT_EQ(total, 1 + 10 + 10);
  EXPECT_EQ(ev.size(), 1u);
}

}  // namespace
