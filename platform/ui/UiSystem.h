#pragma once
// The user interface's engine system, present in every engine (headless too):
// - input phase: turns pointer events into clicks (a press and a release on the same
//   control, the topmost interactable one under the finger) and feeds every pan recogniser;
//   it lays the canvases out first when there are fingers to test or the screen changed;
// - render phase: lays out and fills the draw list the renderer draws over the 3D scene.
//   drawList() builds it on demand too, so the renderer gets this frame's quads whether
//   its render hook runs before or after this one.
// A steady frame allocates nothing: the lists here keep their capacity and texts keep
// their shaped glyphs until they change.
#include <cstdint>
#include <glm/glm.hpp>
#include <vector>

#include "platform/EngineSystem.h"
#include "platform/Object.h"
#include "platform/render/DrawList2D.h"
#include "platform/ui/UiLayout.h"

namespace kw {

class Canvas;
class Engine;
class Graphic;
class PanRecognizer;
class Selectable;

class UiSystem : public EngineSystem {
 public:
  explicit UiSystem(Engine& engine) : engine_(&engine) {}

  void processInput(Engine&) override;
  void render(Engine&) override;
  void endFrame(Engine&) override { dirty_ = true; }  // objects were destroyed

  /// This frame's quads in drawing order (screen pixels, origin bottom left, y up).
  const DrawList2D& drawList();
  /// Lays every canvas out now for the current screen size.
  void layout();
  /// The control a click at `p` (px) would reach now: the topmost interactable one whose
  /// raycast-target graphic (or a graphic of its children) is under the point. Graphics of
  /// controls that cannot be pressed let the finger through; other raycast targets block.
  Selectable* hitTest(glm::vec2 p) {
    layout();
    return hitTestLaidOut(p);
  }
  /// The elements of the last layout, in drawing order; valid until the scene changes.
  const std::vector<UiLayout::Node>& nodes() const { return nodes_; }

  void addCanvas(Canvas& c);
  void removeCanvas(Canvas& c);
  void addRecognizer(PanRecognizer& r);
  void removeRecognizer(PanRecognizer& r);

 private:
  struct Press {
    int finger;
    Ref<Selectable> target;
  };
  /// Active root canvases (no canvas above) by sorting order, then scene order.
  void collectRootCanvases();
  /// Against the current layout, laid out again first when something may have changed.
  Selectable* hitTestLaidOut(glm::vec2 p);
  void release(Press& p);
  void build();

  Engine* engine_;
  std::vector<Ref<Canvas>> canvases_;
  std::vector<Ref<PanRecognizer>> recognizers_;
  std::vector<Ref<PanRecognizer>> recognizerScratch_;
  std::vector<Canvas*> roots_;
  std::vector<UiLayout::Node> nodes_;
  std::vector<Press> presses_;
  DrawList2D list_;
  uint64_t builtFrame_ = UINT64_MAX;
  glm::vec2 laidOutScreen_{0.0f};  ///< px
  bool dirty_ = true;
};

}  // namespace kw
