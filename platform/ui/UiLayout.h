#pragma once
// Lays out one canvas for a screen: places the canvas over the whole screen (its Transform
// at the screen centre, scaled to pixels, so UI world positions are screen pixels), then
// every active element depth-first, writing each element's Transform local position and
// recording its rectangle on screen. Objects without a RectTransform inside a canvas pass
// their parent's rectangle on to their children (keep their Transform at identity).
#include <glm/glm.hpp>
#include <vector>

#include "platform/ui/RectTransform.h"

namespace kw {

class Canvas;
class GameObject;

class UiLayout {
 public:
  /// One laid-out element, in drawing order.
  struct Node {
    GameObject* object;
    UiRect screenRect;     ///< px
    glm::vec2 pixelScale;  ///< px per local unit
  };
  /// Appends the canvas' elements (the canvas' own object first) to `nodes`.
  static void layoutCanvas(Canvas& canvas, glm::vec2 screen, std::vector<Node>& nodes);

 private:
  static void layoutChildren(GameObject& parent, const UiRect& parentRect, std::vector<Node>& nodes);
  static void place(RectTransform& rt, const UiRect& parentRect, bool driven);
};

}  // namespace kw
