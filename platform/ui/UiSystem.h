#pragma once
// The user interface's engine system, present in every engine (headless too):
// - input phase: turns pointer events into clicks (a press and a release on the same
//   control, the topmost interactable one under the finger) and feeds every pan recogniser;
//   it lays the canvases out first when something changed;
// - render phase: hands the renderer the draw list to draw over the 3D scene. drawList()
//   gives it on demand too, so the renderer gets this frame's quads whether its render hook
//   runs before or after this one.
// Layout and the draw list are redone only when something they read changed: the canvases,
// rectangles, graphics, controls and grids register with this system, which compares their
// fields (set directly by code) and their Transforms' versions with what the last layout
// saw, as well as the screen size and the fonts' atlases. A steady frame therefore lays out
// nothing and allocates nothing.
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
  /// Layouts run so far: steady frames add none.
  uint64_t layoutCount() const { return layouts_; }
  /// The elements of the last layout, in drawing order; valid until the scene changes.
  const std::vector<UiLayout::Node>& nodes() const { return nodes_; }

  void addCanvas(Canvas& c);
  void removeCanvas(Canvas& c);
  void addRecognizer(PanRecognizer& r);
  void removeRecognizer(PanRecognizer& r);
  void addRect(RectTransform& r);
  void removeRect(RectTransform& r);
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
  /// Whether anything the last layout read differs now.
  bool changed() const;
  void refresh() {
    if (dirty_ || changed()) rebuild();
  }
  /// Layout, the graphics of each element, the controls' tints and the draw list.
  void rebuild();
  /// Index of the laid-out element of `o`, or -1.
  int nodeOf(const GameObject& o) const;
  void remember();

  Engine* engine_;
  std::vector<Ref<Canvas>> canvases_;
  std::vector<Ref<RectTransform>> rects_;
  std::vector<Ref<Graphic>> graphics_;
  std::vector<Ref<Selectable>> selectables_;
  std::vector<Ref<GridLayoutGroup>> grids_;
  std::vector<Ref<PanRecognizer>> recognizers_;
  std::vector<Ref<PanRecognizer>> recognizerScratch_;
  std::vector<Canvas*> roots_;
  std::vector<UiLayout::Node> nodes_;
  std::vector<std::pair<const GameObject*, int>> nodeIndex_;  ///< by object, for lookups
  /// Enabled graphics of the laid-out elements, in drawing order; those of node i start at
  /// nodeGraphics_[i].
  std::vector<std::pair<int, Graphic*>> drawn_;
  std::vector<size_t> nodeGraphics_;
  std::vector<Press> presses_;
  DrawList2D list_;
  glm::vec2 laidOutScreen_{0.0f};  ///< px
  uint64_t fontGeneration_ = 0;
  uint64_t layouts_ = 0;
  bool dirty_ = true;  ///< something registered or left: no comparing needed
};

}  // namespace kw
