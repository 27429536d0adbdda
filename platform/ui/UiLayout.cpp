/*
 * Computes where the elements of a canvas lie and keeps the result as a flat list in depth-first
 * order. A full pass fits the canvas to the screen, then descends through the active children,
 * placing each parent before its children because their screen rectangles come from world
 * matrices. Each entry records its parent's index and the end of its subtree, so a later pass can
 * walk just that range and place it again. Both passes share one placing step, and a grid arranges
 * its cells before they go through it.
 */
#include "platform/ui/UiLayout.h"

#include <algorithm>
#include <cmath>

#include "platform/GameObject.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/GridLayoutGroup.h"

namespace kw {
namespace {

// Takes the bounds of all four transformed corners, since rotation or a negative scale can make
// any of them the outermost. A 100 by 100 square turned by 45 degrees gives bounds about 141 wide.
UiRect toScreen(const Transform& t, const UiRect& local) {
  const glm::mat4 m = t.localToWorld();
  const glm::vec3 corners[4] = {glm::vec3(m * glm::vec4(local.min.x, local.min.y, 0, 1)),
                                glm::vec3(m * glm::vec4(local.max.x, local.min.y, 0, 1)),
                                glm::vec3(m * glm::vec4(local.min.x, local.max.y, 0, 1)),
                                glm::vec3(m * glm::vec4(local.max.x, local.max.y, 0, 1))};
  UiRect r{glm::vec2(corners[0]), glm::vec2(corners[0])};
  for (const glm::vec3& c : corners) {
    r.min = glm::min(r.min, glm::vec2(c));
    r.max = glm::max(r.max, glm::vec2(c));
  }
  return r;
}

glm::vec2 pixelScaleOf(const Transform& t) {
  const glm::vec3 s = t.lossyScale();
  return {std::abs(s.x), std::abs(s.y)};
}

}  // namespace

void UiLayout::layoutCanvas(Canvas& canvas, glm::vec2 screen, const Parts& parts, std::vector<Node>& nodes,
                            Passed& passed) {
  const float scale = canvas.scaleFor(screen);
  Transform& t = canvas.transform();
  // The canvas covers the screen: centre at the screen's centre, one unit = `scale` px.
  const glm::vec3 centre(screen * 0.5f, 0.0f);
  if (t.position() != centre) t.setPosition(centre);
  if (t.rotation() != glm::quat(1, 0, 0, 0)) t.setRotation(glm::quat(1, 0, 0, 0));
  glm::vec3 parentScale(1.0f);
  if (Transform* p = t.parent()) parentScale = p->lossyScale();
  // Divides out the parent's scale so that the canvas ends up at `scale` in the world: a scale of
  // 2 under a parent scaled 0.5 needs a local 4. A zero parent scale counts as 1 to avoid dividing
  // by zero.
  const glm::vec3 wanted(scale / (parentScale.x != 0 ? parentScale.x : 1.0f),
                         scale / (parentScale.y != 0 ? parentScale.y : 1.0f),
                         scale / (parentScale.z != 0 ? parentScale.z : 1.0f));
  if (t.localScale() != wanted) t.setLocalScale(wanted);

  // The screen in canvas units: 1920 by 1080 at scale 2 is 960 by 540, so the local rectangle runs
  // from (-480, -270) to (480, 270).
  const glm::vec2 size = screen / scale;
  const UiRect local{-size * 0.5f, size * 0.5f};
  const UiRect onScreen{glm::vec2(0.0f), screen};
  RectTransform* rt = parts.rectOf(canvas.gameObject());
  if (rt) {
    // Written to the fields directly, because the setters would queue the element for another
    // layout.
    rt->anchorMin_ = rt->anchorMax_ = glm::vec2(0.0f);
    rt->pivot_ = glm::vec2(0.5f);
    rt->sizeDelta_ = size;
    rt->anchoredPosition_ = size * 0.5f;
    rt->localRect_ = local;
    rt->screenRect_ = onScreen;
    rt->pixelScale_ = glm::vec2(scale);
  }
  // An index rather than a reference, as the list may reallocate while children are appended. The
  // subtree's end is known only after they are all in.
  const int self = static_cast<int>(nodes.size());
  nodes.push_back({&canvas.gameObject(), onScreen, glm::vec2(scale), rt, local, -1, 0, -1, false});
  layoutChildren(canvas.gameObject(), self, local, parts, nodes, passed);
  nodes[static_cast<size_t>(self)].end = static_cast<int>(nodes.size());
}

void UiLayout::place(RectTransform& rt, const UiRect& p, bool driven) {
  Transform& t = rt.transform();
  const glm::vec2 psize = p.size();
  // The pivot picks a point between the two anchors. In a parent from -480 to 480 with anchors 0
  // and 1 and pivot 0.5, it is -480 + 960 * 0.5 = 0; a size delta of -20 then makes the width 940.
  const glm::vec2 anchorRef = p.min + psize * (rt.anchorMin_ + (rt.anchorMax_ - rt.anchorMin_) * rt.pivot_);
  const glm::vec3 lp = t.localPosition();
  // Someone moved the Transform since the last layout (a joystick placing its knob): keep it.
  if (!driven && rt.hasWritten_ && (lp.x != rt.written_.x || lp.y != rt.written_.y))
    rt.anchoredPosition_ = glm::vec2(lp) - anchorRef;
  const glm::vec2 size = psize * (rt.anchorMax_ - rt.anchorMin_) + rt.sizeDelta_;
  const glm::vec3 pos(anchorRef + rt.anchoredPosition_, lp.z);
  if (pos != lp) t.setLocalPosition(pos);
  // Remembered so that the next layout can tell a move made by others from its own write.
  rt.written_ = pos;
  rt.hasWritten_ = true;
  rt.localRect_ = UiRect{-rt.pivot_ * size, (glm::vec2(1.0f) - rt.pivot_) * size};
  rt.screenRect_ = toScreen(t, rt.localRect_);
  rt.pixelScale_ = pixelScaleOf(t);
}

void UiLayout::layoutChildren(GameObject& parent, int parentNode, const UiRect& parentRect, const Parts& parts,
                              std::vector<Node>& nodes, Passed& passed) {
  const auto& children = parent.transform().children();
  const GridLayoutGroup* grid = parts.gridOf(parent);
  if (grid) {
    std::vector<RectTransform*> cells;
    for (Transform* c : children)
      if (c->gameObject().activeInHierarchy())
        if (RectTransform* rt = parts.rectOf(c->gameObject())) cells.push_back(rt);
    grid->arrange(cells, parentRect.size());
  }
  bool first = true;
  // Indexed: the list is read, never changed, during layout.
  for (size_t i = 0; i < children.size(); ++i) {
    GameObject& child = children[i]->gameObject();
    if (!child.activeInHierarchy()) continue;
    if (RectTransform* rt = parts.rectOf(child)) {
      place(*rt, parentRect, grid != nullptr);
      const int self = static_cast<int>(nodes.size());
      // The index `i` counts inactive siblings too. The parent test is false when an object
      // without a rectangle lies in between.
      nodes.push_back({&child, rt->screenRect_, rt->pixelScale_, rt, rt->localRect_, parentNode, 0, static_cast<int>(i),
                       nodes[static_cast<size_t>(parentNode)].object == &parent, grid, grid && first});
      first = false;
      layoutChildren(child, self, rt->localRect_, parts, nodes, passed);
      nodes[static_cast<size_t>(self)].end = static_cast<int>(nodes.size());
    } else {
      passed.emplace_back(&child.transform(), i);
      layoutChildren(child, parentNode, parentRect, parts, nodes, passed);
    }
  }
}

void UiLayout::relayout(std::vector<Node>& nodes, size_t index, std::vector<RectTransform*>& cells) {
  const size_t end = static_cast<size_t>(nodes[index].end);
  // Parents precede their children in the list, so each parent's rectangle is already refreshed
  // when a child reads it. The starting node needs a parent, as -1 is no valid index.
  for (size_t i = index; i < end; ++i) {
    Node& n = nodes[i];
    const UiRect& parentRect = nodes[static_cast<size_t>(n.parent)].localRect;
    if (n.firstCell) {
      // A grid's cells are its element's next children in drawing order, its subtree's end
      // bounding them: the grid arranges them all before the first is placed.
      cells.clear();
      const size_t parentEnd = static_cast<size_t>(nodes[static_cast<size_t>(n.parent)].end);
      // Jumping to each subtree's end visits only elements directly under the parent: from a cell
      // at 5 ending at 8, the next is 8. The grid check leaves out elements there that this grid
      // does not place.
      for (size_t k = i; k < parentEnd; k = static_cast<size_t>(nodes[k].end))
        if (nodes[k].drivenBy == n.drivenBy) cells.push_back(nodes[k].rect);
      n.drivenBy->arrange(cells, parentRect.size());
    }
    RectTransform& rt = *n.rect;
    place(rt, parentRect, n.drivenBy != nullptr);
    // Copied back into the list, where the descendants' placement reads the local rectangle.
    n.screenRect = rt.screenRect_;
    n.pixelScale = rt.pixelScale_;
    n.localRect = rt.localRect_;
  }
}

}  // namespace kw
