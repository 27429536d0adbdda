/*
 * Drives the UI systems through a real engine with simulated fingers and compares what comes out:
 * rectangles in screen pixels, clicks, gesture states, drawn quads, parsed text and content, baked
 * glyphs. A test using the scene helper builds elements under one canvas, queues finger events or
 * changes a component, and calls engine.step(); only after that step do rectangles and the draw
 * list show the result. Screen coordinates start at the bottom left with y upwards, while layout
 * values are canvas units, equal to pixels on the default 1248 x 2688 screen and worth a third of
 * a pixel at 416 x 896. The refresh tests also read the UI system's counters, to prove that steady
 * frames do no work and that a partial layout ends where a full one would.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "platform/Content.h"
#include "platform/Engine.h"
#include "platform/Log.h"
#include "platform/ui/Button.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/ColorField.h"
#include "platform/ui/Font.h"
#include "platform/ui/GridLayoutGroup.h"
#include "platform/ui/Image.h"
#include "platform/ui/PanRecognizer.h"
#include "platform/ui/RawImage.h"
#include "platform/ui/RectTransform.h"
#include "platform/ui/RichText.h"
#include "platform/ui/Text.h"
#include "platform/ui/Toggle.h"
#include "platform/ui/UiSystem.h"

using kw::GameObject;
using kw::PointerEvent;
using kw::RectTransform;

namespace {

constexpr float kTol = 0.01f;

// Checks both axes and names the failing expression. Each argument is evaluated twice, so pass
// nothing with side effects; the do/while makes the pair one statement that needs its own
// semicolon.
#define EXPECT_VEC2_NEAR(a, b)             \
  do {                                     \
    EXPECT_NEAR((a).x, (b).x, kTol) << #a; \
    EXPECT_NEAR((a).y, (b).y, kTol) << #a; \
  } while (0)

/// An engine with one canvas; helpers to build elements and to drive the finger.
struct UiScene {
  // The screen size is set before the first step, so the first layout already uses it. Nothing is
  // laid out here: rectangles are meaningful only once the test has called engine.step().
  explicit UiScene(int width = 1248, int height = 2688) {
    kw::log::setConsole(false);
    engine.screen().width = width;
    engine.screen().height = height;
    canvas = engine.scene().createObject("Canvas");
    canvas->addComponent<kw::Canvas>();
  }

  // A null parent means the canvas. The position is that of the pivot, measured from the anchors;
  // the size is added to the span between the anchors, so with stretched anchors a negative size
  // leaves margins: -120 on a 1248 wide parent gives 1128.
  GameObject* element(const std::string& name, GameObject* parent, glm::vec2 anchorMin, glm::vec2 anchorMax,
                      glm::vec2 pivot, glm::vec2 pos, glm::vec2 size) {
    GameObject* o = engine.scene().createObject(name, &(parent ? parent : canvas)->transform());
    auto* rt = o->addComponent<RectTransform>();
    rt->setAnchors(anchorMin, anchorMax);
    rt->setPivot(pivot);
    rt->setAnchoredPosition(pos);
    rt->setSizeDelta(size);
    return o;
  }
  /// A centred-anchor element with an image; position of its centre from the canvas centre.
  GameObject* box(const std::string& name, glm::vec2 centre, glm::vec2 size, GameObject* parent = nullptr) {
    // Later boxes under the same parent become later siblings and so lie on top, which the hit and
    // drawing tests rely on.
    GameObject* o = element(name, parent, glm::vec2(0.5f), glm::vec2(0.5f), glm::vec2(0.5f), centre, size);
    o->addComponent<kw::Image>();
    return o;
  }
  // The listener keeps the pointer, so the counter has to live as long as clicks can still arrive.
  // The button sits on the box's object, next to the Image that catches the finger.
  kw::Button* button(const std::string& name, glm::vec2 centre, glm::vec2 size, int* clicks) {
    auto* b = box(name, centre, size)->addComponent<kw::Button>();
    b->onClick.add([clicks] { ++*clicks; });
    return b;
  }

  // Queues the event only; it takes effect in the next engine.step(). Several events pushed before
  // one step are handled in that frame in the order pushed. Positions are screen pixels, not
  // canvas units.
  void down(glm::vec2 p, int finger = 0) { engine.input().push({PointerEvent::Type::Down, finger, p}); }
  void move(glm::vec2 p, int finger = 0) { engine.input().push({PointerEvent::Type::Move, finger, p}); }
  void up(glm::vec2 p, int finger = 0) { engine.input().push({PointerEvent::Type::Up, finger, p}); }
  // Press and release fall in separate frames, so a tap costs two steps, and the frame after the
  // press sees the control held.
  void tap(glm::vec2 p) {
    down(p);
    engine.step();
    up(p);
    engine.step();
  }
  // Gives the rectangle of the last layout, so a change made since the last step is not in it yet.
  // The object must carry a RectTransform.
  kw::UiRect rectOf(GameObject* o) { return o->getComponent<RectTransform>()->screenRect(); }
  kw::UiSystem& ui() { return *engine.system<kw::UiSystem>(); }

  kw::Engine engine;
  GameObject* canvas = nullptr;
};

// Canvas centre in screen pixels for the reference screen.
constexpr glm::vec2 kMid(624.0f, 1344.0f);

}  // namespace

// -- layout ------------------------------------------------------------------------------

TEST(UiLayout, AnchorsFollowTheScreenSize) {
  struct Case {
    int width, height;
    kw::UiRect bottomLeft, topRight, stretched;
  };
  // The canvas matches the reference height: 416 x 896 is the reference at 1/3, 1080 x 1920
  // is wider than the reference at 5/7, so width-anchored parts spread out.
  const Case cases[] = {
      {1248, 2688, {{60, 90}, {360, 240}}, {{1098, 2538}, {1218, 2628}}, {{60, 1194}, {1188, 1494}}},
      {416, 896, {{20, 30}, {120, 80}}, {{366, 846}, {406, 876}}, {{20, 398}, {396, 498}}},
      {1080,
       1920,
       {{42.857f, 64.286f}, {257.143f, 171.429f}},
       {{972.857f, 1812.857f}, {1058.571f, 1877.143f}},
       {{42.857f, 852.857f}, {1037.143f, 1067.143f}}},
  };
  // A new engine for each size, so the rectangles come from a first layout and not from a resize.
  // Worked for the stretched element at 1080 x 1920: the canvas is 1080 * 7/5 = 1512 units wide,
  // less 120 is 1392, times 5/7 is 994.286 pixels, which lies between 42.857 and 1037.143.
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
    UiScene s(c.width, c.height);
    GameObject* bl = s.element("BL", nullptr, {0, 0}, {0, 0}, {0, 0}, {60, 90}, {300, 150});
    GameObject* tr = s.element("TR", nullptr, {1, 1}, {1, 1}, {1, 1}, {-30, -60}, {120, 90});
    GameObject* st = s.element("Stretch", nullptr, {0, 0.5f}, {1, 0.5f}, {0.5f, 0.5f}, {0, 0}, {-120, 300});
    s.engine.step();
    EXPECT_VEC2_NEAR(s.rectOf(bl).min, c.bottomLeft.min);
    EXPECT_VEC2_NEAR(s.rectOf(bl).max, c.bottomLeft.max);
    EXPECT_VEC2_NEAR(s.rectOf(tr).min, c.topRight.min);
    EXPECT_VEC2_NEAR(s.rectOf(tr).max, c.topRight.max);
    EXPECT_VEC2_NEAR(s.rectOf(st).min, c.stretched.min);
    EXPECT_VEC2_NEAR(s.rectOf(st).max, c.stretched.max);
  }
}

TEST(UiLayout, FollowsAResizeAndTheMatchSetting) {
  UiScene s(1248, 2688);
  GameObject* tr = s.element("TR", nullptr, {1, 1}, {1, 1}, {1, 1}, {0, 0}, {100, 100});
  s.engine.step();
  EXPECT_VEC2_NEAR(s.rectOf(tr).max, glm::vec2(1248, 2688));
  // The scale stays 2688 / 2688 = 1, so the 100 unit square keeps 100 pixels and just follows the
  // corner to x = 624.
  s.engine.screen() = {624, 2688};  // half as wide: matching the height keeps the size
  s.engine.step();
  EXPECT_VEC2_NEAR(s.rectOf(tr).min, glm::vec2(524, 2588));
  // The scale becomes 624 / 1248 = 0.5, so the square shrinks to 50 pixels and its lower left
  // corner lands at 624 - 50 = 574 and 2688 - 50 = 2638.
  s.canvas->getComponent<kw::Canvas>()->matchWidthOrHeight = 0.0f;  // now the width rules
  s.engine.step();
  EXPECT_VEC2_NEAR(s.rectOf(tr).min, glm::vec2(574, 2638));
}

TEST(UiLayout, ChildrenNestAndScaleAroundTheirPivot) {
  UiScene s(416, 896);
  // At a scale of 1/3 the panel is (1248 - 300) / 3 = 316 by (2688 - 600) / 3 = 696 pixels,
  // centred, so it runs from (50, 100) to (366, 796).
  GameObject* panel = s.element("Panel", nullptr, {0, 0}, {1, 1}, {0.5f, 0.5f}, {0, 0}, {-300, -600});
  // Bottom-right corner of the panel, 60 units in.
  GameObject* icon = s.element("Icon", panel, {1, 0}, {1, 0}, {1, 0}, {-60, 60}, {90, 90});
  s.engine.step();
  EXPECT_VEC2_NEAR(s.rectOf(panel).min, glm::vec2(50, 100));
  // The icon's pivot is 60 units, or 20 pixels, in from the panel's corner (366, 100), which puts
  // it at (346, 120); its 90 units make 30 pixels, reaching left and up from there.
  EXPECT_VEC2_NEAR(s.rectOf(icon).min, glm::vec2(316, 120));
  EXPECT_VEC2_NEAR(s.rectOf(icon).max, glm::vec2(346, 150));

  // The corner at the pivot, (346, 120), stays put while the sides go from 30 to 15 pixels. The
  // pixel scale checked below is the canvas' 1/3 times this 1/2.
  icon->transform().setLocalScale(glm::vec3(0.5f));  // shrinks towards the pivot (bottom right)
  s.engine.step();
  EXPECT_VEC2_NEAR(s.rectOf(icon).min, glm::vec2(331, 120));
  EXPECT_VEC2_NEAR(s.rectOf(icon).max, glm::vec2(346, 135));
  EXPECT_VEC2_NEAR(icon->getComponent<RectTransform>()->pixelScale(), glm::vec2(1.0f / 6.0f));
}

TEST(UiLayout, TransformPositionsAreScreenPixels) {
  // A joystick puts its images at finger positions through the Transform.
  UiScene s(416, 896);
  // Starts in the centre of the canvas, which is (208, 448) on this screen.
  GameObject* knob = s.box("Knob", {0, 0}, {60, 60});
  s.engine.step();
  EXPECT_VEC2_NEAR(glm::vec2(knob->transform().position()), glm::vec2(208, 448));
  knob->transform().setPosition({100, 700, 0});
  s.engine.step();
  EXPECT_VEC2_NEAR(s.rectOf(knob).center(), glm::vec2(100, 700));
  // The write through the Transform comes back as an anchored position in units: (100 - 208) * 3 =
  // -324 and (700 - 448) * 3 = 756.
  EXPECT_VEC2_NEAR(knob->getComponent<RectTransform>()->anchoredPosition(), glm::vec2(-324, 756));
  // The scale doubles to 2/3, so the kept offset becomes (-216, 504) pixels from the new centre
  // (416, 896), which is (200, 1400).
  s.engine.screen() = {832, 1792};  // the element keeps its anchored place on a resize
  s.engine.step();
  EXPECT_VEC2_NEAR(s.rectOf(knob).center(), glm::vec2(200, 1400));
}

TEST(UiLayout, GridPlacesActiveChildrenInRowsFromTheTopLeft) {
  UiScene s;
  // The pivot is the lower left corner, so the 300 units of height put the top edge at 200 + 300 =
  // 500, from where the rows run down.
  GameObject* grid = s.element("Grid", nullptr, {0, 0}, {0, 0}, {0, 0}, {100, 200}, {400, 300});
  auto* g = grid->addComponent<kw::GridLayoutGroup>();
  g->cellSize = {100, 50};
  g->spacing = {10, 20};
  // The first value is the left padding and the third the top one, as the expected first cell
  // shows.
  g->padding = {5, 0, 7, 0};
  g->constraint = kw::GridLayoutGroup::Constraint::FixedColumnCount;
  g->constraintCount = 3;
  std::vector<GameObject*> cells;
  // The cells ask for 1 x 1 at the centre; the grid overrides both position and size, which the
  // size check below proves.
  for (int i = 0; i < 6; ++i) cells.push_back(s.box("Cell" + std::to_string(i), {0, 0}, {1, 1}, grid));
  cells[1]->setActive(false);  // hidden cells leave no gap
  s.engine.step();
  // Grid top-left at (100, 500); first cell at 5 right, 7 down.
  const glm::vec2 topLefts[] = {{105, 493}, {0, 0}, {215, 493}, {325, 493}, {105, 423}, {215, 423}};
  // Cell 1 is left out because it is hidden, and its entry in the table is a filler. Columns are
  // 100 + 10 = 110 apart and rows 50 + 20 = 70, so the fourth visible cell, number 4, opens the
  // second row at 493 - 70 = 423.
  for (int i : {0, 2, 3, 4, 5}) {
    SCOPED_TRACE(i);
    EXPECT_VEC2_NEAR(glm::vec2(s.rectOf(cells[i]).min.x, s.rectOf(cells[i]).max.y), topLefts[i]);
    EXPECT_VEC2_NEAR(s.rectOf(cells[i]).size(), glm::vec2(100, 50));
  }

  // Flexible: as many columns as fit the width (400 - 5 padding: 3 cells of 110).
  g->constraint = kw::GridLayoutGroup::Constraint::Flexible;
  // Spacing counts only between cells: three need 3 * 100 + 2 * 10 = 320 of the 395 units left, a
  // fourth would need 430.
  EXPECT_EQ(g->columnsFor(5, 400), 3);
  g->cellSize = {200, 50};
  // Two cells of 200 with one gap need 410, more than 395, so a single column is left.
  EXPECT_EQ(g->columnsFor(5, 400), 1);
  g->spacing = {0, 0};
  g->padding = glm::vec4(0);
  // An exact fit counts: 2 * 200 fills the 400 with nothing to spare.
  EXPECT_EQ(g->columnsFor(5, 400), 2);
}

// -- hit testing -------------------------------------------------------------------------

TEST(UiHitTest, TopmostInteractableControlTakesTheClick) {
  // The setup changes a scene where both buttons would take the tap; the two numbers are the
  // clicks each must then have received.
  struct Case {
    const char* name;
    std::function<void(UiScene&, kw::Button& under, kw::Button& over)> setup;
    int underClicks, overClicks;
  };
  // A control that cannot be used gives the tap to what lies below it, but a plain picture that is
  // a raycast target swallows it although it has nothing to click. The cases keep these two apart.
  const Case cases[] = {
      {"topmost wins", [](UiScene&, kw::Button&, kw::Button&) {}, 0, 1},
      {"non-interactable lets through", [](UiScene&, kw::Button&, kw::Button& o) { o.interactable = false; }, 1, 0},
      {"hidden lets through", [](UiScene&, kw::Button&, kw::Button& o) { o.gameObject().setActive(false); }, 1, 0},
      {"disabled lets through", [](UiScene&, kw::Button&, kw::Button& o) { o.setEnabled(false); }, 1, 0},
      {"both unusable", [](UiScene&, kw::Button& u, kw::Button& o) { u.interactable = o.interactable = false; }, 0, 0},
      {"picture on top blocks",
       [](UiScene& s, kw::Button&, kw::Button&) {
         // Added after both buttons, so it is on top, and its 500 x 500 covers the tapped point.
         s.box("Cover", {0, 0}, {500, 500});
       },
       0, 0},
      {"picture that is no raycast target does not",
       [](UiScene& s, kw::Button&, kw::Button&) {
         s.box("Cover", {0, 0}, {500, 500})->getComponent<kw::Image>()->raycastTarget = false;
       },
       0, 1},
      {"label of the button reaches it",
       [](UiScene& s, kw::Button&, kw::Button& o) {
         // With the button's own picture out of the way, only the label can catch the finger, and
         // the hit has to climb from the label to the Button on its parent. If it did not, Under
         // would get the click.
         o.gameObject().getComponent<kw::Image>()->raycastTarget = false;
         GameObject* label = s.element("Label", &o.gameObject(), {0, 0}, {1, 1}, {0.5f, 0.5f}, {0, 0}, {0, 0});
         label->addComponent<kw::Text>()->raycastTarget = true;
       },
       0, 1},
      {"scaled to nothing is not there",
       [](UiScene&, kw::Button&, kw::Button& o) { o.transform().setLocalScale(glm::vec3(0)); }, 1, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    UiScene s;
    int underClicks = 0, overClicks = 0;
    kw::Button* under = s.button("Under", {0, 0}, {300, 300}, &underClicks);
    // Shifted 50 to the right, it spans x from -100 to 200 around the centre and Under from -150
    // to 150, so the tap in the middle is over both.
    kw::Button* over = s.button("Over", {50, 0}, {300, 300}, &overClicks);
    c.setup(s, *under, *over);
    s.tap(kMid);
    EXPECT_EQ(underClicks, c.underClicks);
    EXPECT_EQ(overClicks, c.overClicks);
  }
}

TEST(UiHitTest, AClickNeedsPressAndReleaseOnTheSameControl) {
  UiScene s;
  int a = 0, b = 0;
  s.button("A", {-300, 0}, {200, 200}, &a);
  s.button("B", {300, 0}, {200, 200}, &b);
  const glm::vec2 onA = kMid + glm::vec2(-300, 0), onB = kMid + glm::vec2(300, 0);

  // The press gets a frame of its own here, so that a click fired on the press would be seen
  // before the release.
  s.down(onA);
  s.engine.step();
  EXPECT_EQ(a, 0) << "a press alone does not click";
  s.move(onB);
  s.up(onB);
  s.engine.step();
  EXPECT_EQ(a + b, 0) << "released on another button";

  s.down(onA);
  s.move(onB);  // wandering off and back still clicks
  // Still inside A, which reaches 100 pixels from its centre to each side, but not at the point of
  // the press: the control has to match, not the position.
  s.move(onA + glm::vec2(50, 50));
  s.up(onA + glm::vec2(50, 50));
  s.engine.step();
  // Only where the release happens counts; the moves over B in between do not cancel the press.
  EXPECT_EQ(a, 1);

  // Two fingers, one on each button, released crosswise: nothing.
  s.down(onA, 1);
  s.down(onB, 2);
  s.engine.step();
  // Each finger is released on the button the other one pressed. If presses were not kept per
  // finger, both buttons would seem pressed and released and would click.
  s.up(onB, 1);
  s.up(onA, 2);
  s.engine.step();
  // The one click counted here is the earlier one on A.
  EXPECT_EQ(a + b, 1);
}

TEST(UiHitTest, AControlHiddenWhileHeldDoesNotClick) {
  UiScene s;
  int clicks = 0;
  kw::Button* b = s.button("B", {0, 0}, {200, 200}, &clicks);
  s.down(kMid);
  s.engine.step();
  EXPECT_TRUE(b->held());
  // Hidden between the press and the release, while the finger is still down. The button must also
  // drop its held state, or it would look pressed when shown again.
  b->gameObject().setActive(false);
  s.up(kMid);
  s.engine.step();
  EXPECT_EQ(clicks, 0);
  EXPECT_FALSE(b->held());
}

// -- pan gesture -------------------------------------------------------------------------

namespace {
// Records the recogniser's calls in order. The listener captures this object, so the log must
// outlive the recogniser's last update and must not be moved after attach().
struct PanLog {
  struct Entry {
    kw::PanRecognizer::State state;
    glm::vec2 focus;
  };
  std::vector<Entry> entries;
  void attach(kw::PanRecognizer& pan) {
    // State and focus are copied at the moment of the call, since the recogniser changes both with
    // the next event.
    pan.onStateUpdated.add([this](kw::PanRecognizer& p) { entries.push_back({p.state(), p.focusPoint()}); });
  }
  // Joins the state names with single spaces, so that a whole gesture compares as one string; no
  // entries give an empty string.
  std::string states() const {
    std::string out;
    for (const Entry& e : entries) out += std::string(out.empty() ? "" : " ") + kw::toString(e.state);
    return out;
  }
};
}  // namespace

TEST(UiPan, WithoutThresholdBeginsOnThePressAndFollowsTheFinger) {
  UiScene s;
  int clicks = 0;
  s.button("Button", {0, 0}, {400, 400}, &clicks);
  // The object has no rectangle and no canvas above it: the recogniser listens to the whole
  // screen.
  GameObject* joystick = s.engine.scene().createObject("Joystick");
  auto* pan = joystick->addComponent<kw::PanRecognizer>();
  pan->movementThreshold = 0;
  PanLog log;
  log.attach(*pan);

  s.down(kMid);  // over a button: the pan sees it anyway
  s.engine.step();
  s.move(kMid + glm::vec2(30, -40));
  s.engine.step();
  // Move and release are pushed before the same step and still give one state each, Executing and
  // then Ended: events of one frame are not merged.
  s.move(kMid + glm::vec2(60, -80));
  s.up(kMid + glm::vec2(60, -80));
  s.engine.step();

  ASSERT_EQ(log.states(), "Began Executing Executing Ended");
  EXPECT_VEC2_NEAR(log.entries[0].focus, kMid);
  EXPECT_VEC2_NEAR(log.entries[1].focus, kMid + glm::vec2(30, -40));
  EXPECT_VEC2_NEAR(log.entries[3].focus, kMid + glm::vec2(60, -80));
  // The pan does not take the finger away from the button: 60 right and 80 down is still inside
  // its 400 x 400, so it clicks as well.
  EXPECT_EQ(clicks, 1);

  // A tap without movement: began and ended at the same point.
  log.entries.clear();
  // Outside the button, and without a move there is no Executing in between.
  s.tap({10, 20});
  ASSERT_EQ(log.states(), "Began Ended");
  EXPECT_VEC2_NEAR(log.entries[0].focus, glm::vec2(10, 20));
  EXPECT_VEC2_NEAR(log.entries[1].focus, glm::vec2(10, 20));
}

TEST(UiPan, ThresholdDelaysTheBeginning) {
  UiScene s;
  auto* pan = s.engine.scene().createObject("Pan")->addComponent<kw::PanRecognizer>();
  pan->movementThreshold = 25;
  PanLog log;
  log.attach(*pan);

  s.down({100, 100});
  s.move({110, 100});
  s.move({115, 110});  // 18 px from the press
  // The distance is the straight line from the press: 15 right and 10 up is sqrt(325), about 18,
  // below 25.
  s.engine.step();
  EXPECT_EQ(log.states(), "");
  // 15 right and 20 up is exactly 25, so reaching the threshold is enough. The focus at the
  // beginning is this point, not that of the press.
  s.move({115, 120});  // 25 px: begins here
  s.move({140, 120});
  // The release is away from the last move, yet adds no Executing: Ended itself carries the
  // release point.
  s.up({150, 130});
  s.engine.step();
  ASSERT_EQ(log.states(), "Began Executing Ended");
  EXPECT_VEC2_NEAR(log.entries[0].focus, glm::vec2(115, 120));
  EXPECT_VEC2_NEAR(log.entries[2].focus, glm::vec2(150, 130));

  log.entries.clear();
  s.down({500, 500});
  s.move({510, 500});
  s.up({510, 500});
  s.engine.step();
  // A gesture that never began ends as Failed, not as Ended, so listeners can tell a tap from a
  // pan.
  EXPECT_EQ(log.states(), "Failed") << "released before travelling the threshold";
}

TEST(UiPan, FollowsTheCentreOfSeveralFingersAndStopsWhenDisabled) {
  UiScene s;
  auto* pan = s.engine.scene().createObject("Pan")->addComponent<kw::PanRecognizer>();
  pan->movementThreshold = 0;
  PanLog log;
  log.attach(*pan);

  // The first finger begins the pan. The second one's press, move and release are three updates of
  // the same gesture, hence three times Executing.
  s.down({100, 100}, 1);
  s.down({300, 100}, 2);
  s.move({300, 300}, 2);
  s.up({300, 300}, 2);
  s.engine.step();
  ASSERT_EQ(log.states(), "Began Executing Executing Executing");
  // The mean of (100, 100) and (300, 300).
  EXPECT_VEC2_NEAR(log.entries[2].focus, glm::vec2(200, 200));
  EXPECT_VEC2_NEAR(log.entries[3].focus, glm::vec2(100, 100));  // back to the finger left

  log.entries.clear();
  // The state is checked without a step in between: switching the object off cancels the running
  // gesture at once.
  pan->gameObject().setActive(false);
  EXPECT_EQ(log.states(), "Cancelled");
  s.move({120, 100}, 1);
  s.up({120, 100}, 1);
  s.engine.step();
  EXPECT_EQ(log.states(), "Cancelled") << "an inactive recogniser hears nothing";
}

// -- toggle ------------------------------------------------------------------------------

TEST(UiToggle, ClicksFlipTheValueAndTellTheListeners) {
  UiScene s;
  GameObject* o = s.box("Toggle", {0, 0}, {200, 200});
  auto* t = o->addComponent<kw::Toggle>();
  // The mark covers the middle of the toggle, so the taps land on it and must climb to the Toggle
  // on its parent.
  GameObject* mark = s.box("Check", {0, 0}, {100, 100}, o);
  t->graphic = mark->getComponent<kw::Image>();
  std::vector<bool> heard;
  t->onValueChanged.add([&](bool on) { heard.push_back(on); });

  s.engine.step();
  // Counted while the toggle is off, so that the check mark's quad is the only difference after
  // the tap.
  const size_t quadsOff = s.ui().drawList().quads.size();
  s.tap(kMid);
  EXPECT_TRUE(t->isOn);
  EXPECT_EQ(s.ui().drawList().quads.size(), quadsOff + 1) << "the check mark shows while on";
  s.tap(kMid);
  EXPECT_FALSE(t->isOn);
  t->setIsOn(false);  // no change: no call
  // Changes the value silently: were listeners told, a second true would show up in the list at
  // the end.
  t->setIsOnWithoutNotify(true);
  t->interactable = false;
  // A control that is not interactable ignores the tap, so the value stays on and nothing more is
  // heard.
  s.tap(kMid);
  EXPECT_TRUE(t->isOn);
  EXPECT_EQ(heard, (std::vector<bool>{true, false}));
}

// -- drawing -----------------------------------------------------------------------------

TEST(UiDraw, QuadsFollowTheHierarchyAndTheTints) {
  UiScene s(416, 896);
  GameObject* back = s.box("Back", {0, 0}, {600, 600});
  back->getComponent<kw::Image>()->color = {0, 0, 1, 1};
  int clicks = 0;
  kw::Button* b = s.button("Button", {0, 0}, {300, 300}, &clicks);
  b->gameObject().getComponent<kw::Image>()->color = {1, 0, 0, 1};  // what a settings panel sets
  auto pic = std::make_shared<kw::ImageData>();
  pic->width = pic->height = 2;
  // 2 x 2 pixels of four bytes each.
  pic->rgba.assign(16, 255);
  GameObject* raw = s.element("Raw", back, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {30, 30});
  raw->addComponent<kw::RawImage>()->texture = pic;
  // A later canvas with a lower sorting order draws first.
  GameObject* under = s.engine.scene().createObject("UnderCanvas");
  // This canvas has no RectTransform; its image still fills the whole screen, as the first quad
  // shows.
  under->addComponent<kw::Canvas>()->sortingOrder = -1;
  under->addComponent<kw::Image>()->color = {0, 1, 0, 1};

  s.engine.step();
  // Expected order: the lower canvas, Back, Raw as the child of Back, then Button as Back's later
  // sibling.
  const auto& q = s.ui().drawList().quads;
  ASSERT_EQ(q.size(), 4u);
  EXPECT_EQ(q[0].color, kw::Color(0, 1, 0, 1));  // full-screen image of the lower canvas
  EXPECT_VEC2_NEAR(q[0].max, glm::vec2(416, 896));
  EXPECT_EQ(q[1].color, kw::Color(0, 0, 1, 1));
  EXPECT_EQ(q[2].image, pic);                     // child of Back, before the later sibling
  EXPECT_VEC2_NEAR(q[2].uvMin, glm::vec2(0, 1));  // bottom-left corner shows the bottom row
  // 300 units are 100 pixels here, so the button starts 50 left of and 50 below the centre (208,
  // 448).
  EXPECT_VEC2_NEAR(q[3].min, glm::vec2(158, 398));
  EXPECT_EQ(q[3].color, kw::Color(1, 0, 0, 1));

  b->interactable = false;  // dimmed, the set colour kept underneath
  s.engine.step();
  // The tint is multiplied in while drawing and not written to the Image. Were it stored, dimming
  // on each refresh would darken the colour further and the original would be lost.
  EXPECT_EQ(s.ui().drawList().quads[3].color, kw::Color(1, 0, 0, 1) * b->disabledColor);
  EXPECT_EQ(b->gameObject().getComponent<kw::Image>()->color, kw::Color(1, 0, 0, 1));

  // Takes its child Raw along, which leaves the lower canvas' image and the button.
  back->setActive(false);
  s.engine.step();
  EXPECT_EQ(s.ui().drawList().quads.size(), 2u);
}

TEST(UiDraw, TextIsLaidOutInsideItsRectangle) {
  UiScene s;
  GameObject* o = s.element("Label", nullptr, {0, 0}, {0, 0}, {0, 0}, {100, 100}, {400, 300});
  auto* t = o->addComponent<kw::Text>();
  t->text = "Hello world";
  t->fontSize = 50;
  t->alignment = kw::TextAnchor::MiddleCenter;
  s.engine.step();
  // A copy, not a reference, because later steps rebuild the draw list. The space in the text
  // yields no quad, so 11 characters give 10.
  auto glyphs = s.ui().drawList().quads;
  ASSERT_EQ(glyphs.size(), 10u) << "one quad per visible letter";
  // Starts inside out, so that the first quad sets both corners.
  glm::vec2 lo(1e9f), hi(-1e9f);
  for (const kw::UiQuad& q : glyphs) {
    ASSERT_TRUE(q.image);
    EXPECT_EQ(q.color, t->color);
    lo = glm::min(lo, q.min);
    hi = glm::max(hi, q.max);
  }
  EXPECT_GT(lo.x, 100);
  EXPECT_LT(hi.x, 500);
  EXPECT_NEAR((lo.x + hi.x) / 2, 300, 6) << "centred";
  // Looser than across: the bounds are those of the letters' shapes, and this text has tall
  // letters but none that reach below the baseline, so its middle need not be the middle of the
  // line.
  EXPECT_NEAR((lo.y + hi.y) / 2, 250, 12);
  EXPECT_LT(hi.y - lo.y, 60);

  // Too narrow for one line: the words wrap onto two lines.
  o->getComponent<RectTransform>()->setSizeDelta({200, 300});
  s.engine.step();
  glm::vec2 lo2(1e9f), hi2(-1e9f);
  for (const kw::UiQuad& q : s.ui().drawList().quads) {
    lo2 = glm::min(lo2, q.min);
    hi2 = glm::max(hi2, q.max);
  }
  EXPECT_LT(hi2.x - lo2.x, 200);
  // More than the 60 a single line stayed under, so there must be two.
  EXPECT_GT(hi2.y - lo2.y, 75);

  // Bold and colour markup give bold glyphs from another atlas and their own colour.
  t->text = "a<b><color=#FF0000>b</color></b>";
  s.engine.step();
  const auto& two = s.ui().drawList().quads;
  ASSERT_EQ(two.size(), 2u);
  // Different images show that the second glyph comes from the bold font's atlas and is not the
  // regular one.
  EXPECT_NE(two[0].image, two[1].image);
  EXPECT_EQ(two[1].color, kw::Color(1, 0, 0, 1));

  // Shaped glyphs are kept between frames: moving the label or recolouring it must still
  // show on the next frame.
  const kw::UiQuad firstBefore = two[0];
  RectTransform* rt = o->getComponent<RectTransform>();
  // One unit is one pixel on this screen, so the same offset is expected of the quad below.
  rt->setAnchoredPosition(rt->anchoredPosition() + glm::vec2(40, -20));
  t->color = {0, 0, 1, 1};
  s.engine.step();
  const auto& moved = s.ui().drawList().quads;
  ASSERT_EQ(moved.size(), 2u);
  EXPECT_VEC2_NEAR(moved[0].min, firstBefore.min + glm::vec2(40, -20));
  EXPECT_EQ(moved[0].color, kw::Color(0, 0, 1, 1));
  EXPECT_EQ(moved[1].color, kw::Color(1, 0, 0, 1)) << "markup colour wins over the label's";
}

TEST(UiDraw, RootCanvasesOfEqualOrderDrawInSceneOrder) {
  // Created first but placed last among the roots' children: scene order, not creation
  // order, decides.
  UiScene s(416, 896);
  GameObject* holder = s.engine.scene().createObject("Holder");
  GameObject* late = s.engine.scene().createObject("Late", &holder->transform());
  late->addComponent<kw::Canvas>();
  late->addComponent<kw::Image>()->color = {1, 0, 0, 1};
  GameObject* early = s.engine.scene().createObject("Early", &holder->transform());
  early->addComponent<kw::Canvas>();
  early->addComponent<kw::Image>()->color = {0, 1, 0, 1};
  // Moves Early in front of Late. A list kept in creation order would draw Late's red first and
  // fail.
  early->transform().setSiblingIndex(0);
  s.engine.step();
  const auto& q = s.ui().drawList().quads;
  // The fixture's own canvas holds nothing to draw, so the two images are all there is.
  ASSERT_EQ(q.size(), 2u);
  EXPECT_EQ(q[0].color, kw::Color(0, 1, 0, 1));
  EXPECT_EQ(q[1].color, kw::Color(1, 0, 0, 1));
}

// -- redoing the layout only on change ------------------------------------------------------

namespace {

// Compares exactly, without the pixel tolerance, as it has to notice the smallest change as well
// as prove that nothing changed. Images are compared by identity, not by their pixels, and order
// matters.
bool sameQuads(const std::vector<kw::UiQuad>& a, const std::vector<kw::UiQuad>& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (a[i].min != b[i].min || a[i].max != b[i].max || a[i].uvMin != b[i].uvMin || a[i].uvMax != b[i].uvMax ||
        a[i].color != b[i].color || a[i].image != b[i].image)
      return false;
  return true;
}

/// A small screen of every kind of element the cases below change.
struct ChangeScene : UiScene {
  // At 416 x 896 three units make one pixel, so an offset mistaken for pixels shows up in the
  // comparisons.
  ChangeScene() : UiScene(416, 896) {
    panel = box("Panel", {0, 100}, {300, 300});
    // Stretched over the whole panel, so moving or resizing the panel has to move the label too.
    label = element("Label", panel, {0, 0}, {1, 1}, {0.5f, 0.5f}, {0, 0}, {0, 0})->addComponent<kw::Text>();
    label->text = "Wool";
    GameObject* gridObject = element("Grid", nullptr, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {400, 200});
    grid = gridObject->addComponent<kw::GridLayoutGroup>();
    grid->cellSize = {50, 50};
    for (int i = 0; i < 3; ++i) cells.push_back(box("Cell" + std::to_string(i), {0, 0}, {1, 1}, gridObject));
    // Sits inside a cell, so that the cases can tell a change below a cell from a change of the
    // cell itself, which involves the grid.
    badge = box("Badge", {10, 10}, {20, 20}, cells[1]);
    toggle = box("Toggle", {0, -300}, {100, 100})->addComponent<kw::Toggle>();
    // Written directly, past the setter, as the cases below do with other fields.
    toggle->isOn = true;
    GameObject* mark = element("Mark", &toggle->gameObject(), {0, 0}, {1, 1}, {0.5f, 0.5f}, {0, 0}, {0, 0});
    toggle->graphic = mark->addComponent<kw::Image>();
    // An object without a rectangle passes the canvas' on to its children.
    holder = engine.scene().createObject("Holder", &canvas->transform());
    box("Held", {-100, -100}, {40, 40}, holder);
  }
  kw::Image* panelImage() { return panel->getComponent<kw::Image>(); }
  RectTransform* panelRect() { return panel->getComponent<RectTransform>(); }
  RectTransform* rt(GameObject* o) { return o->getComponent<RectTransform>(); }

  GameObject* panel;
  kw::Text* label;
  kw::GridLayoutGroup* grid;
  std::vector<GameObject*> cells;
  GameObject* badge;  ///< inside a cell
  kw::Toggle* toggle;
  GameObject* holder;
};

struct Laid {
  std::vector<kw::UiQuad> quads;
  std::vector<std::pair<const GameObject*, kw::UiRect>> rects;
};

// Copies the quads and rectangles, so the result survives the next layout. The object pointers
// serve for comparison only.
Laid laidOut(kw::UiSystem& ui) {
  Laid l{ui.drawList().quads, {}};
  for (const kw::UiLayout::Node& n : ui.nodes()) l.rects.emplace_back(n.object, n.screenRect);
  return l;
}

/// What the frames made of a change, against everything laid out and drawn from scratch.
void expectSameAsAFullLayout(kw::UiSystem& ui) {
  // Has to be taken before layout(), which replaces what the frames produced with a layout of
  // everything.
  const Laid partial = laidOut(ui);
  ui.layout();
  const Laid full = laidOut(ui);
  EXPECT_TRUE(sameQuads(partial.quads, full.quads)) << partial.quads.size() << " vs " << full.quads.size();
  // Guards the indexing below. A failed ASSERT leaves only this helper, not the test that called
  // it.
  ASSERT_EQ(partial.rects.size(), full.rects.size());
  for (size_t i = 0; i < full.rects.size(); ++i) {
    EXPECT_EQ(partial.rects[i].first, full.rects[i].first) << "element " << i;
    // Rectangles may differ by rounding, since a partial layout can reach the same place by
    // another calculation; the quads above have to match exactly.
    EXPECT_VEC2_NEAR(partial.rects[i].second.min, full.rects[i].second.min);
    EXPECT_VEC2_NEAR(partial.rects[i].second.max, full.rects[i].second.max);
  }
}

}  // namespace

TEST(UiRefresh, SteadyFramesLayOutNothingAndEveryChangeIsSeen) {
  // Each change (a rectangle's setter, a graphic's field written directly, a Transform
  // moved, an object shown or hidden) must show on the next frame, the same as a layout from
  // scratch would show it, and only what it can move is laid out again (a picture or a
  // label redraws without any layout).
  struct Case {
    const char* what;
    std::function<void(ChangeScene&)> change;
    bool laysOut;
  };
  auto sprite = std::make_shared<kw::Sprite>();
  // A single white pixel; what makes the quad differ is the new image, not its look.
  sprite->image = std::make_shared<kw::ImageData>();
  sprite->image->width = sprite->image->height = 1;
  sprite->image->rgba.assign(4, 255);
  const Case cases[] = {
      {"anchoredPosition",
       [](ChangeScene& s) { s.panelRect()->setAnchoredPosition(s.panelRect()->anchoredPosition() + glm::vec2(10, 0)); },
       true},
      {"sizeDelta",
       [](ChangeScene& s) {
         s.panelRect()->setSizeDelta({300, 120});
       },
       true},
      {"pivot",
       [](ChangeScene& s) {
         s.panelRect()->setPivot({0, 0});
       },
       true},
      {"anchors",
       [](ChangeScene& s) {
         s.panelRect()->setAnchorMax({1, 1});
       },
       true},
      {"colour",
       [](ChangeScene& s) {
         s.panelImage()->color = {1, 0, 0, 1};
       },
       false},
      {"sprite", [&](ChangeScene& s) { s.panelImage()->sprite = sprite; }, false},
      {"text", [](ChangeScene& s) { s.label->text = "Wolle"; }, false},
      {"longer text", [](ChangeScene& s) { s.label->text = "Wool, wool and more wool for the pyjamas"; }, false},
      {"font size", [](ChangeScene& s) { s.label->fontSize = 20; }, false},
      {"graphic switched off", [](ChangeScene& s) { s.panelImage()->setEnabled(false); }, true},
      {"object hidden", [](ChangeScene& s) { s.panel->setActive(false); }, true},
      {"Transform scaled", [](ChangeScene& s) { s.panel->transform().setLocalScale(glm::vec3(0.5f)); }, true},
      {"Transform moved",
       [](ChangeScene& s) {
         // Bypasses the RectTransform's setters, so the system has to notice the Transform itself.
         s.panel->transform().setLocalPosition({5, 6, 0});
       },
       true},
      {"sibling order", [](ChangeScene& s) { s.panel->transform().setSiblingIndex(10); }, true},
      {"an object without a rectangle moved",
       [](ChangeScene& s) {
         // Holder draws nothing, so only Held can show this change.
         s.holder->transform().setLocalPosition({20, 0, 0});
       },
       true},
      {"sibling order of an object without a rectangle",
       [](ChangeScene& s) { s.holder->transform().setSiblingIndex(0); }, true},
      {"new parent", [](ChangeScene& s) { s.panel->transform().setParent(&s.cells[2]->transform(), false); }, true},
      {"screen size",
       [](ChangeScene& s) {
         // Twice the size with the same proportions: the scale goes from 1/3 to 2/3 and everything
         // moves.
         s.engine.screen() = {832, 1792};
       },
       true},
      {"canvas scaling", [](ChangeScene& s) { s.canvas->getComponent<kw::Canvas>()->referenceResolution.y = 1344; },
       true},
      {"toggle set directly", [](ChangeScene& s) { s.toggle->isOn = false; }, false},
      {"control dimmed", [](ChangeScene& s) { s.toggle->interactable = false; }, false},
      {"grid cell size",
       [](ChangeScene& s) {
         s.grid->cellSize = {60, 40};
       },
       true},
      {"grid cell hidden", [](ChangeScene& s) { s.cells[0]->setActive(false); }, true},
      {"inside a grid cell",
       [](ChangeScene& s) {
         s.rt(s.badge)->setSizeDelta({30, 5});
       },
       true},
      {"element added",
       [](ChangeScene& s) {
         s.box("New", {0, 0}, {10, 10});
       },
       true},
      {"element destroyed", [](ChangeScene& s) { s.engine.scene().destroy(s.panel); }, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A fresh scene for each case, so no change builds on another. Two steps let the first layout
    // settle before the counters are read.
    ChangeScene s;
    s.engine.step();
    s.engine.step();
    const uint64_t layouts = s.ui().layoutCount();
    const uint64_t placed = s.ui().placedCount();
    const std::vector<kw::UiQuad> before = s.ui().drawList().quads;
    const uint64_t version = s.ui().drawListVersion();
    // Nothing has changed, so neither layouts, placed elements nor the draw list version may move.
    // A version that rose each frame would pass the later check for any change.
    for (int i = 0; i < 3; ++i) s.engine.step();
    EXPECT_EQ(s.ui().layoutCount(), layouts) << "steady frames";
    EXPECT_EQ(s.ui().placedCount(), placed) << "steady frames";
    EXPECT_EQ(s.ui().drawListVersion(), version) << "steady frames";
    EXPECT_TRUE(sameQuads(s.ui().drawList().quads, before));

    c.change(s);
    // The other changes show after this step already; the second one is needed for the destroyed
    // element.
    s.engine.step();  // destruction happens at the end of this one
    s.engine.step();
    // Compared both ways: a move that lays out nothing fails, and so does a recolouring that lays
    // out something.
    EXPECT_EQ(s.ui().layoutCount() > layouts, c.laysOut);
    EXPECT_FALSE(sameQuads(s.ui().drawList().quads, before));
    // A redraw without a layout has to raise the version too, or whoever goes by it would keep the
    // old picture.
    EXPECT_GT(s.ui().drawListVersion(), version);
    expectSameAsAFullLayout(s.ui());
  }
}

TEST(UiRefresh, AChangePlacesOnlyTheSubtreeItCanMove) {
  // Elements placed again by one change, out of the 11 of the scene: the element and its
  // children; a grid's cell takes its grid and every sibling along.
  struct Case {
    // The count is the number of elements placed again in the one frame after the change.
    const char* what;
    std::function<void(ChangeScene&)> change;
    uint64_t placed;
  };
  const Case cases[] = {
      {"a leaf moved",
       [](ChangeScene& s) {
         s.rt(s.badge)->setAnchoredPosition({3, 4});
       },
       1},
      {"a panel resized, its label along",
       [](ChangeScene& s) {
         s.panelRect()->setSizeDelta({200, 100});
       },
       2},
      {"a Transform moved by code (a joystick's knob)",
       [](ChangeScene& s) {
         // Screen pixels, unlike the anchored positions in the other cases. Panel and label make
         // the 2.
         s.panel->transform().setPosition({100, 200, 0});
       },
       2},
      {"a grid cell's pivot (the grid keeps the cell in place): the grid and all its cells",
       [](ChangeScene& s) {
         // Grid, three cells and the badge inside the second cell make the 5.
         s.rt(s.cells[2])->setPivot({1, 1});
       },
       5},
      {"the grid's spacing",
       [](ChangeScene& s) {
         s.grid->spacing = {4, 4};
       },
       5},
      {"two changes in one frame",
       [](ChangeScene& s) {
         s.rt(s.badge)->setAnchoredPosition({3, 4});
         // The changes lie in separate subtrees, so the costs add up: one for the badge, two for
         // panel and label.
         s.panelRect()->setPivot({0, 1});
       },
       3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ChangeScene s;
    s.engine.step();
    ASSERT_EQ(s.ui().nodes().size(), 11u);
    // Counters run on from the first layout, so the cost is a difference.
    const uint64_t placed = s.ui().placedCount(), full = s.ui().fullLayoutCount();
    c.change(s);
    s.engine.step();
    EXPECT_EQ(s.ui().placedCount() - placed, c.placed);
    // Without this, a full layout could hide behind the right final picture.
    EXPECT_EQ(s.ui().fullLayoutCount(), full);
    // Comes last because it forces a layout of everything, after which the counters no longer tell
    // what the change cost.
    expectSameAsAFullLayout(s.ui());
  }
}

TEST(UiRefresh, ShownAgainAnElementIsLaidOutWithWhatChangedWhileHidden) {
  ChangeScene s;
  s.engine.step();
  const kw::UiRect shown = s.rectOf(s.panel);
  // The changes that follow are made while the element has no node, so they must be remembered or
  // read afresh once it is shown.
  s.panel->setActive(false);
  s.engine.step();
  s.panelRect()->setAnchoredPosition(s.panelRect()->anchoredPosition() + glm::vec2(30, 0));  // 10 px here
  s.label->text = "Pyjama";
  s.engine.step();
  EXPECT_EQ(s.ui().nodes().size(), 9u) << "panel and label are not laid out while hidden";

  s.panel->setActive(true);
  s.engine.step();
  // Compared with the position before hiding: the 30 units moved while hidden make 10 pixels.
  EXPECT_VEC2_NEAR(s.rectOf(s.panel).min, shown.min + glm::vec2(10, 0));
  expectSameAsAFullLayout(s.ui());

  // A grid cell shown again takes its place back and pushes its siblings along.
  const glm::vec2 second = s.rectOf(s.cells[1]).min;
  s.cells[0]->setActive(false);
  s.engine.step();
  // The hidden cell keeps the rectangle of its last layout, and its neighbour has moved up into
  // just that place.
  EXPECT_VEC2_NEAR(s.rectOf(s.cells[1]).min, s.rectOf(s.cells[0]).min);
  s.cells[0]->setActive(true);
  s.engine.step();
  EXPECT_VEC2_NEAR(s.rectOf(s.cells[1]).min, second);
  expectSameAsAFullLayout(s.ui());
}

TEST(UiRefresh, ATransformMovedBeforeTheFirstLayoutIsTakenOverLikeOneMovedLater) {
  UiScene s(416, 896);  // a third of the reference: 3 units per pixel
  GameObject* knob = s.box("Knob", {0, 0}, {30, 30});
  // Set before any step, while the anchored position is still the (0, 0) given by box(). The
  // Transform's value has to win over it.
  knob->transform().setLocalPosition({60, -90, 0});  // units from the canvas centre
  s.engine.step();
  EXPECT_VEC2_NEAR(knob->getComponent<RectTransform>()->anchoredPosition(), glm::vec2(60, -90));
  EXPECT_VEC2_NEAR(s.rectOf(knob).center(), glm::vec2(208 + 20, 448 - 30));

  knob->transform().setLocalPosition({-30, 0, 0});
  s.engine.step();
  EXPECT_VEC2_NEAR(knob->getComponent<RectTransform>()->anchoredPosition(), glm::vec2(-30, 0));
  // -30 units are -10 pixels, so 208 - 10 = 198. It replaces the earlier offset and does not add
  // to it.
  EXPECT_VEC2_NEAR(s.rectOf(knob).center(), glm::vec2(198, 448));
}

TEST(UiRichText, ParsesTheMarkup) {
  using kw::TextRun;
  using kw::TextStyle;
  // The style outside any tag: not bold, white, size 40. Tags change one property and the rest
  // carries over, as the big red run shows.
  const TextStyle base{false, kw::Color(1), 40};
  const TextStyle bold{true, kw::Color(1), 40};
  const TextStyle red{false, kw::Color(1, 0, 0, 1), 40};
  const TextStyle redBig{false, kw::Color(1, 0, 0, 1), 60};
  const TextStyle half{false, kw::Color(0, 1, 0, 128 / 255.0f), 40};
  struct Case {
    const char* text;
    std::vector<TextRun> runs;
  };
  // The rules behind the cases: a tag left open holds to the end, empty runs are dropped, and
  // whatever is no valid tag (unknown name, bad value, closing without opening, missing bracket)
  // stays in the text as written.
  const Case cases[] = {
      {"plain", {{"plain", base}}},
      {"", {}},
      {"a<b>b</b>c", {{"a", base}, {"b", bold}, {"c", base}}},
      {"<b>open to the end", {{"open to the end", bold}}},
      {"<color=#FF0000>r<size=60>R</size></color>", {{"r", red}, {"R", redBig}}},
      {"<color=\"#00FF0080\">g</color>", {{"g", half}}},
      {"<b></b>x<b></b>", {{"x", base}}},
      {"1 < 2 > 0", {{"1 < 2 > 0", base}}},
      {"<i>x</i>", {{"<i>x</i>", base}}},
      {"</b>x", {{"</b>x", base}}},
      {"<color=red>x", {{"<color=red>x", base}}},
      {"<size=-3>x<size=abc>", {{"<size=-3>x<size=abc>", base}}},
      {"a<b", {{"a<b", base}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(kw::parseRichText(c.text, base), c.runs);
  }
}

// -- content -----------------------------------------------------------------------------

TEST(UiContent, ScreensAreAuthoredInContent) {
  UiScene s;
  kw::Template tmpl;
  tmpl.path = "Screen";
  tmpl.doc = kw::JsonDocument::parse(R"({
    "name": "Screen",
    "components": [{"type": "Canvas", "matchWidthOrHeight": 0.5, "sortingOrder": 2}],
    "children": [
      {"name": "Play", "components": [
        {"type": "RectTransform", "anchorMin": [0, 0], "anchorMax": [1, 0], "pivot": [0.5, 0],
         "anchoredPosition": [0, 100], "sizeDelta": [-200, 150]},
        {"type": "Image", "color": "#FF000080"},
        {"type": "Button", "targetGraphic": "@Play", "interactable": false}]},
      {"name": "Label", "components": [
        {"type": "RectTransform"},
        {"type": "Text", "text": "Hi", "fontSize": 30, "alignment": "LowerRight", "color": [0, 0, 1]}]},
      {"name": "Sound", "components": [
        {"type": "RectTransform"}, {"type": "RawImage", "uvRect": [0, 0, 0.5, 0.5]},
        {"type": "Toggle", "isOn": true, "graphic": "@Sound"}]},
      {"name": "Grid", "components": [
        {"type": "RectTransform"},
        {"type": "GridLayoutGroup", "cellSize": [50, 60], "constraint": "FixedRowCount", "constraintCount": 4,
         "childAlignment": "MiddleCenter"},
        {"type": "PanRecognizer", "movementThreshold": 0}]}
    ]})");
  ASSERT_TRUE(tmpl.doc.ok());
  // Components refer to others on named objects with "@Name", so those links can only be resolved
  // while the whole tree is being built.
  kw::InstantiateResult r = kw::instantiate(s.engine.scene(), s.engine.resources(), tmpl);
  // Lists all errors before the check of the root stops the test, so a failure shows what was
  // wrong in the content.
  for (const auto& e : r.errors) ADD_FAILURE() << e.text();
  ASSERT_TRUE(r.root);
  auto* canvas = r.root->getComponent<kw::Canvas>();
  EXPECT_EQ(canvas->matchWidthOrHeight, 0.5f);
  EXPECT_EQ(canvas->sortingOrder, 2);
  GameObject* play = s.engine.scene().findPath("Screen/Play");
  ASSERT_TRUE(play);
  auto* button = play->getComponent<kw::Button>();
  EXPECT_FALSE(button->interactable);
  // "@Play" names an object, and the field wants a graphic: the link has to end at the Image on
  // it.
  EXPECT_EQ(button->tintedGraphic(), play->getComponent<kw::Image>());
  // Two hex digits give a channel as n / 255, so an alpha of 80 is 128 / 255, slightly more than a
  // half.
  EXPECT_EQ(play->getComponent<kw::Image>()->color, kw::Color(1, 0, 0, 128 / 255.0f));
  EXPECT_EQ(play->getComponent<RectTransform>()->sizeDelta(), glm::vec2(-200, 150));
  auto* text = s.engine.scene().findPath("Screen/Label")->getComponent<kw::Text>();
  EXPECT_EQ(text->alignment, kw::TextAnchor::LowerRight);
  // Three numbers leave alpha at 1.
  EXPECT_EQ(text->color, kw::Color(0, 0, 1, 1));
  GameObject* sound = s.engine.scene().findPath("Screen/Sound");
  EXPECT_TRUE(sound->getComponent<kw::Toggle>()->isOn);
  EXPECT_EQ(sound->getComponent<kw::RawImage>()->uvRect, glm::vec4(0, 0, 0.5f, 0.5f));
  GameObject* grid = s.engine.scene().findPath("Screen/Grid");
  EXPECT_EQ(grid->getComponent<kw::GridLayoutGroup>()->constraint, kw::GridLayoutGroup::Constraint::FixedRowCount);
  EXPECT_EQ(grid->getComponent<kw::GridLayoutGroup>()->childAlignment, kw::TextAnchor::MiddleCenter);
  EXPECT_EQ(grid->getComponent<kw::PanRecognizer>()->movementThreshold, 0.0f);
}

TEST(UiContent, ColoursReadInEveryWrittenForm) {
  struct Case {
    const char* json;
    bool ok;
    kw::Color value;
  };
  // Accepted are three or four numbers, or "#" with six or eight hex digits. The value in the
  // failing rows is a filler that is not compared.
  const Case cases[] = {
      {"[0.5, 0.25, 1]", true, {0.5f, 0.25f, 1, 1}},
      {"[0, 0, 0, 0.5]", true, {0, 0, 0, 0.5f}},
      {"\"#FF8000\"", true, {1, 128 / 255.0f, 0, 1}},
      {"\"#00000000\"", true, {0, 0, 0, 0}},
      {"\"FF8000\"", false, {}},
      {"\"#GG0000\"", false, {}},
      {"[1, 2]", false, {}},
      {"[1, \"a\", 0]", false, {}},
      {"7", false, {}},
  };
  kw::Resources res;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.json);
    kw::JsonDocument doc = kw::JsonDocument::parse(c.json);
    kw::LoadContext ctx(res, "test");
    // A starting value that no row expects, so a reader reporting success without writing the
    // colour is caught.
    kw::Color out(9);
    std::string err;
    EXPECT_EQ(kw::FieldCodec<kw::Color>::read(doc.root(), out, ctx, err), c.ok);
    if (c.ok)
      EXPECT_EQ(out, c.value);
    else
      EXPECT_FALSE(err.empty());
  }
}

// Glyphs are baked as texts ask for them; the atlas grows by rows, and the letters baked
// before a growth must still point at their own pixels.
TEST(Font, GlyphsAreBakedOnDemandAndSurviveTheAtlasGrowing) {
  std::string error;
  auto font = kw::Font::load("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", error);
  // Needs a font installed on the machine, so its absence skips the test instead of failing it.
  if (!font) GTEST_SKIP() << error;
  EXPECT_EQ(font->bakedGlyphs(), 0u) << "nothing before the first text";
  const kw::Glyph* a = font->glyph(U'A');
  ASSERT_NE(a, nullptr);
  // The same pointer means the glyph is kept. It is used again after the atlas has grown, so
  // adding glyphs must not move the ones handed out before.
  EXPECT_EQ(font->glyph(U'A'), a) << "baked once";
  EXPECT_EQ(font->bakedGlyphs(), 1u);
  const kw::Glyph* space = font->glyph(U' ');
  ASSERT_NE(space, nullptr);
  // A space has nothing to draw but still moves the pen on.
  EXPECT_TRUE(space->empty());
  EXPECT_GT(space->advance, 0.0f);
  EXPECT_EQ(font->glyph(U'\u4E00'), font->glyph(U'?')) << "a letter the font lacks reads as '?'";

  // Counts the solid pixels (alpha above 128) in a glyph's part of the atlas. Both the atlas and
  // its size are read on each call, so after a growth the glyph's v range must have been rescaled
  // to the new height, or other pixels would be counted.
  auto coverageAt = [&](const kw::Glyph& g) {
    const kw::ImageData& img = *font->atlas();
    int hits = 0;
    for (int y = int(g.v0 * img.height); y < int(g.v1 * img.height); ++y)
      for (int x = int(g.u0 * img.width); x < int(g.u1 * img.width); ++x)
        hits += img.rgba[(size_t(y) * img.width + x) * 4 + 3] > 128;
    return hits;
  };
  const int before = coverageAt(*a);
  // Makes sure the letter has visible pixels; otherwise the later comparison could pass with 0 on
  // both sides.
  EXPECT_GT(before, 50);
  const int height = font->atlas()->height;
  // Not tied to this font object: the counter is read from the class.
  const uint64_t generation = kw::Font::layoutGeneration();
  // 96 characters here and 192 in the next loop, enough to force new rows.
  for (char32_t c = 0x400; c < 0x460; ++c) font->glyph(c);  // Cyrillic: more than the first rows hold
  for (char32_t c = 0xC0; c < 0x180; ++c) font->glyph(c);
  EXPECT_GT(font->atlas()->height, height);
  // Texts keep their shaped glyphs between frames, so they need a sign that the texture
  // coordinates they hold are out of date.
  EXPECT_NE(kw::Font::layoutGeneration(), generation);
  EXPECT_EQ(coverageAt(*a), before) << "'A' still covers the same pixels";
  // Filtering blends a glyph's edge with its neighbours: every texel, old rows and added
  // ones, is white, or edges would darken.
  const kw::ImageData& img = *font->atlas();
  // Checked first, because the loop below reads three bytes from each group of four.
  ASSERT_EQ(img.rgba.size(), size_t(img.width) * img.height * 4);
  size_t notWhite = 0;
  for (size_t p = 0; p < img.rgba.size(); p += 4)
    notWhite += img.rgba[p] != 255 || img.rgba[p + 1] != 255 || img.rgba[p + 2] != 255;
  // Shape lives in alpha alone; empty texels have to be white too, with only their alpha at zero.
  EXPECT_EQ(notWhite, 0u);
}
