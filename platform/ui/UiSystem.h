#pragma once
// The user interface's engine system, present in every engine (headless too):
// - input phase: turns pointer events into clicks (a press and a release on the same
//   control, the topmost interactable one under the finger) and feeds every pan recogniser;
//   it lays the canvases out first when something changed;
// - render phase: hands the renderer the draw list to draw over the 3D scene. drawList()
//   gives it on demand too, so the renderer gets this frame's quads whether its render hook
//   runs before or after this one.
// Layout and the draw list are redone only where something they read changed. The
// canvases, rectangles, graphics, controls and grids register with this system (kept in
// lists, so no frame walks the scene or asks an object for its components). A rectangle
// tells it of its own changes: its setters, and its Transform moving (an observer armed at
// each layout), queue it, and it places that subtree again (a grid's cell: the grid's).
// Graphics, controls, grids and canvases are few and written directly by code: their fields
// are compared with what the last drawing saw, and a changed graphic redraws its own quads.
// What changes the tree itself (an element shown, hidden, added, removed, reordered or
// given a new parent), the screen size or a canvas lays everything out. A steady frame
// therefore lays out nothing and allocates nothing.
#include <cstdint>
#include <glm/glm.hpp>
#include <utility>
#include <vector>

#include "platform/EngineSystem.h"
#include "platform/Event.h"
#include "platform/Object.h"
#include "platform/render/DrawList2D.h"
#include "platform/ui/UiLayout.h"

namespace kw {

class Button;
class Canvas;
class Engine;
class GameObject;
class Graphic;
class GridLayoutGroup;
class RectTransform;
class PanRecognizer;
class Selectable;

class UiSystem : public EngineSystem {
 public:
  explicit UiSystem(Engine& engine) : engine_(&engine) {}

  /// Every button's click, after the button's own listeners: for what all buttons share
  /// (a press sound), buttons made later included, without finding them in the scene.
  Event<Button&> onButtonClick;

  void processInput(Engine&) override;
  void render(Engine&) override;

  /// This frame's quads in drawing order (screen pixels, origin bottom left, y up).
  const DrawList2D& drawList();
  /// Lays every canvas out now for the current screen size, changed or not.
  void layout();
  /// The control a click at `p` (px) would reach now: the topmost interactable one whose
  /// raycast-target graphic (or a graphic of its children) is under the point. Graphics of
  /// controls that cannot be pressed let the finger through; other raycast targets block.
  Selectable* hitTest(glm::vec2 p) {
    refresh();
    return hitTestLaidOut(p);
  }
  /// Frames (and layout() calls) that placed any element so far: steady frames add none.
  uint64_t layoutCount() const { return layouts_; }
  /// Elements placed so far, each time one is placed: a change placing one subtree adds its
  /// size, a full layout every element.
  uint64_t placedCount() const { return placed_; }
  /// Full layouts so far (every canvas from the top).
  uint64_t fullLayoutCount() const { return fullLayouts_; }
  /// Changes whenever the draw list's quads do, and only then: what draws them may keep
  /// what it made of them while it stays.
  uint64_t drawListVersion() const { return listVersion_; }
  /// The elements of the last layout, in drawing order; valid until the scene changes.
  const std::vector<UiLayout::Node>& nodes() const { return nodes_; }

  void addCanvas(Canvas& c);
  void removeCanvas(Canvas& c);
  void addRecognizer(PanRecognizer& r);
  void removeRecognizer(PanRecognizer& r);
  void addRect(RectTransform& r);
  void removeRect(RectTransform& r);
  /// A rectangle's value or its Transform changed: it is laid out again at the next refresh.
  void rectChanged(RectTransform& r);
  /// Something shown or hidden: everything is laid out again.
  void treeChanged() { dirty_ = true; }
  void addGraphic(Graphic& g);
  void removeGraphic(Graphic& g);
  void addSelectable(Selectable& s);
  void removeSelectable(Selectable& s);
  void addGrid(GridLayoutGroup& g);
  void removeGrid(GridLayoutGroup& g);

 private:
  struct Press {
    int finger;
    Ref<Selectable> target;
  };
  /// Active root canvases (no canvas above) by sorting order, then scene order.
  void collectRootCanvases();
  /// Against the current layout (laid out again first after a click).
  Selectable* hitTestLaidOut(glm::vec2 p);
  void release(Press& p);
  void refresh() {
    if (dirty_)
      rebuild();
    else
      update();
  }
  /// Finds what changed since the last layout and lays out and redraws only that.
  void update();
  /// Layout of every canvas, the graphics of each element, the controls' tints and the draw
  /// list.
  void rebuild();
  /// The sorted lists of the components by object, after registrations.
  void index();
  /// Index of the laid-out element of `o`, or -1.
  int nodeOf(const GameObject& o) const;
  /// Whether `t` is still child `sibling` of its parent.
  static bool inPlace(const Transform& t, size_t sibling);
  /// The element to place again when node `n` changed: the grid's element for a cell.
  int layoutRoot(int n) const;
  /// The control a graphic of object `o` belongs to: the nearest one on it or above.
  Selectable* owningSelectable(const GameObject& o) const;
  /// State tints and hidden check marks, on the drawn graphics.
  void markControls();
  /// The whole draw list from the drawn graphics.
  void repaintAll();
  /// The quads of the graphics of nodes [first, end) again, in place; false (and the list
  /// to fill again) when that grew a font atlas.
  bool repaint(int first, int end);
  void remember();

  Engine* engine_;
  // Each registers while it can be drawn or laid out and leaves before it is freed.
  std::vector<Canvas*> canvases_;
  std::vector<RectTransform*> rects_;
  std::vector<Graphic*> graphics_;
  std::vector<Selectable*> selectables_;
  std::vector<GridLayoutGroup*> grids_;
  UiLayout::Parts parts_;
  std::vector<std::pair<const GameObject*, Canvas*>> canvasByObject_;
  std::vector<std::pair<const GameObject*, Selectable*>> selectableByObject_;
  std::vector<Ref<PanRecognizer>> recognizers_;
  std::vector<Ref<PanRecognizer>> recognizerScratch_;
  std::vector<Canvas*> roots_;
  std::vector<UiLayout::Node> nodes_;
  std::vector<std::pair<const GameObject*, int>> nodeIndex_;  ///< by object, for lookups
  /// Enabled graphics of the laid-out elements, in drawing order; those of node i start at
  /// nodeGraphics_[i]. The quads of drawn_[k] are list_.quads[quadStart_[k], quadStart_[k+1]).
  std::vector<std::pair<int, Graphic*>> drawn_;
  std::vector<size_t> nodeGraphics_;
  std::vector<size_t> quadStart_;
  std::vector<Press> presses_;
  DrawList2D list_;
  DrawList2D scratch_;                         ///< a repaint's quads before they go in place
  std::vector<int> changedNodes_;              ///< this frame's changed nodes, to place again
  std::vector<std::pair<int, int>> repaints_;  ///< node ranges to draw again
  std::vector<RectTransform*> cells_;
  std::vector<RectTransform*> changedRects_;  ///< told since the last refresh
  std::vector<RectTransform*> pendingRects_;  ///< the ones this refresh handles
  UiLayout::Passed passed_;
  std::vector<size_t> repaintStarts_;
  glm::vec2 laidOutScreen_{0.0f};  ///< px
  uint64_t fontGeneration_ = 0;
  uint64_t layouts_ = 0;
  uint64_t placed_ = 0;
  uint64_t fullLayouts_ = 0;
  uint64_t listVersion_ = 0;
  bool dirty_ = true;     ///< something registered or left: lay everything out
  bool indexed_ = false;  ///< the sorted lists match the registrations
  bool stale_ = false;    ///< a click ran: compare before the next hit test
};

}  // namespace kw
