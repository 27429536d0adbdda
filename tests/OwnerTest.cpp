// Listeners and tween completions that belong to an object forget it once it is destroyed:
// none of them has to check that its object still lives.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/Engine.h"
#include "platform/Event.h"
#include "platform/Log.h"
#include "platform/Tween.h"

namespace {

using kw::Engine;
using kw::GameObject;

// Registers event listeners and tween completions with an owning GameObject, takes the owner away
// in different ways, then counts the calls. The cases rest on two kinds of removal: destroy() only
// marks the object until the frame ends, while destroyImmediate() removes it at once. Each case
// builds its own Engine, so no objects carry over to the next.
TEST(Owner, ListenersOfADestroyedOwnerAreSkippedAndDropped) {
  struct Case {
    const char* name;
    /// Before the owned listener is added (an earlier listener may go here).
    std::function<void(Engine&, GameObject*& owner, kw::Event<>& ev)> before;
    /// After it, before the event is raised.
    std::function<void(Engine&, GameObject*& owner)> after;
    bool runs;
    size_t listenersLeft;  ///< after the raise, the owned one included while it lives
  };
  const std::vector<Case> cases = {
      {"owner alive", nullptr, nullptr, true, 1},
      {"owner destroyed at an earlier frame's end", nullptr,
       [](Engine& e, GameObject*& o) {
         e.scene().destroy(o);
         // Ends the frame, which carries out the destruction; the next case leaves this out and
         // its listener still runs.
         e.runFrames(1);
       },
       false, 0},
      {"owner marked for destruction, the frame not over", nullptr,
       [](Engine& e, GameObject*& o) { e.scene().destroy(o); }, true, 1},
      {"owner destroyed by an earlier listener of the same raise",
       [](Engine& e, GameObject*& o, kw::Event<>& ev) {
         ev.add([&e, &o] {
           // The event is raised twice, so this listener runs again after the owner is gone. `o`
           // refers to the test's own pointer, and clearing it prevents a second destroy.
           if (o) e.scene().destroyImmediate(o);
           o = nullptr;
         });
       },
       nullptr, false, 1},
      {"owner's slot taken by a new object", nullptr,
       [](Engine& e, GameObject*& o) {
         e.scene().destroyImmediate(o);
         // New objects may reuse the freed slot; the listener must not take one of them for its
         // owner.
         for (int i = 0; i < 4; ++i) e.scene().createObject("Newcomer");
       },
       false, 0},
  };
  kw::log::setConsole(false);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Engine engine;
    GameObject* owner = engine.scene().createObject("Owner");
    kw::Event<> ev;
    if (c.before) c.before(engine, owner, ev);
    int calls = 0;
    ev.add(*owner, [&calls] { ++calls; });
    if (c.after) c.after(engine, owner);
    ev.invoke();
    EXPECT_EQ(calls, c.runs ? 1 : 0);
    EXPECT_EQ(ev.size(), c.listenersLeft);
    ev.invoke();
    // At most one call per raise: a living owner's listener reaches 2, a dropped one stays at 0.
    EXPECT_LE(calls, 2);
  }
}

TEST(Owner, ListenersWithoutAnOwnerStayUntilRemoved) {
  Engine engine;
  GameObject* other = engine.scene().createObject("Other");
  kw::Event<int> ev;
  int total = 0;
  ev.add([&total](int v) { total += v; });
  // The factor tells the listeners apart: invoke(1) gives 1 without this one and 11 with it.
  const kw::ListenerId owned = ev.add(*other, [&total](int v) { total += 10 * v; });
  engine.scene().destroyImmediate(other);
  ev.invoke(1);
  EXPECT_EQ(total, 1);
  ev.remove(owned);  // already dropped: harmless
  EXPECT_EQ(ev.size(), 1u);
}

TEST(Owner, ATweenCompletionRunsOnlyWhileItsOwnerLives) {
  struct Case {
    const char* name;
    bool withOwner;
    bool ownerDestroyed;
    bool killCompleting;  ///< ended by kill(true) instead of running out
    bool runs;
  };
  const Case cases[] = {
      {"owner alive, ran out", true, false, false, true},
      {"owner destroyed, ran out", true, true, false, false},
      {"owner destroyed, killed completing", true, true, true, false},
      {"owner alive, killed completing", true, false, true, true},
      {"no owner, ran out", false, false, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Engine engine;
    // The tween runs on its own object, apart from the owner of the completion, so destroying the
    // owner drops the callback but not the tween.
    GameObject* target = engine.scene().createObject("Target");
    GameObject* owner = engine.scene().createObject("Owner");
    float value = 0.0f;
    int completions = 0;
    kw::Tween t = engine.tweens().to(*target, 0.1f, [&value](float p, bool) { value = p; });
    if (c.withOwner)
      t.onComplete(*owner, [&completions] { ++completions; });
    else
      t.onComplete([&completions] { ++completions; });
    // Done after registering and before any frame, so the completion was accepted while its owner
    // lived.
    if (c.ownerDestroyed) engine.scene().destroyImmediate(owner);
    // Both ways of ending must bring the value to 1, whether or not the completion may run.
    if (c.killCompleting)
      t.kill(true);
    else
      engine.runFrames(20);
    EXPECT_FALSE(t.active());
    EXPECT_FLOAT_EQ(value, 1.0f) << "the target still reaches its end value";
    EXPECT_EQ(completions, c.runs ? 1 : 0);
  }
}

}  // namespace
