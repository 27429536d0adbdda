#pragma once
// Lays out one canvas for a screen: places the canvas over the whole screen (its Transform
// at the screen centre, scaled to pixels, so UI world positions are screen pixels), then
// every active element depth-first, writing each element's Transform local position and
// recording its rectangle on screen. Objects without a RectTransform inside a canvas pass
// their parent's rectangle on to their children (keep their Transform at identity).
// What a layout records of each element (its rectangle, the element it is placed in, where
// its subtree ends, the grid that places it) lets one subtree be placed again on its own
// while the tree itself is unchanged.
#include <glm/glm.hpp>
#include <utility>
#include <vector>

#include "platform/ui/RectTransform.h"

namespace kw {

class Canvas;
class GameObject;
class GridLayoutGroup;

class UiLayout {
 public:
  /// One laid-out element, in drawing order.
  struct Node {
    GameObject* object;
    UiRect screenRect;     ///< px
    glm::vec2 pixelScale;  ///< px per local unit
    RectTransform* rect = nullptr;
    UiRect localRect;                           ///< units: the rectangle its children are placed in
    int parent = -1;                            ///< the laid-out element whose rectangle it is placed in; -1: a canvas
    int end = 0;                                ///< one past its last descendant
    int sibling = -1;                           ///< its Transform's index among its parent's children
    bool direct = true;                         ///< its Transform's parent is the one of element `parent`
    const GridLayoutGroup* drivenBy = nullptr;  ///< the grid placing it as a cell, or null
    bool firstCell = false;                     ///< the first cell of that grid
  };
  /// The UI components of each object, found without asking the objects: the system keeps
  /// the lists of what registered, sorted by object.
  struct Parts {
    std::vector<std::pair<const GameObject*, RectTransform*>> rects;
    std::vector<std::pair<const GameObject*, GridLayoutGroup*>> grids;  ///< enabled ones
    RectTransform* rectOf(const GameObject& o) const { return find(rects, &o); }
    GridLayoutGroup* gridOf(const GameObject& o) const { return find(grids, &o); }
    /// In a list sorted by object: the first entry of `o`, or null.
    template <class T>
    static T* find(const std::vector<std::pair<const GameObject*, T*>>& list, const GameObject* o);
  };
  /// The objects without a rectangle passed on the way, with their Transform's index among
  /// its siblings: moving one among them changes the drawing order of what is below it.
  using Passed = std::vector<std::pair<const Transform*, size_t>>;
  /// Appends the canvas' elements (the canvas' own object first) to `nodes`.
  static void layoutCanvas(Canvas& canvas, glm::vec2 screen, const Parts& parts, std::vector<Node>& nodes,
                           Passed& passed);
  /// Places node `index` and its subtree again where the last layout put them, reading the
  /// elements' present values. Not for a canvas' own node, nor a grid's cell (place the grid's
  /// element instead: a cell's values are the grid's). `cells` is scratch space.
  static void relayout(std::vector<Node>& nodes, size_t index, std::vector<RectTransform*>& cells);

 private:
  static void layoutChildren(GameObject& parent, int parentNode, const UiRect& parentRect, const Parts& parts,
                             std::vector<Node>& nodes, Passed& passed);
  static void place(RectTransform& rt, const UiRect& parentRect, bool driven);
};

template <class T>
T* UiLayout::Parts::find(const std::vector<std::pair<const GameObject*, T*>>& list, const GameObject* o) {
  size_t lo = 0, hi = list.size();
  while (lo < hi) {
    const size_t mid = (lo + hi) / 2;
    if (list[mid].first < o)
      lo = mid + 1;
    else
      hi = mid;
  }
  return lo < list.size() && list[lo].first == o ? list[lo].second : nullptr;
}

}  // namespace kw
