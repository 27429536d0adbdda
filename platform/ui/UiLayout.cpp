/*
 * Turns anchors, pivots and sizes into Transform positions and screen rectangles, parents before
 * children. layoutCanvas fits the canvas to the screen, then layoutChildren walks down, handing
 * each child a rectangle in its parent's local units, while the nodes record pixels. That order
 * matters: screen rectangles come from world matrices, so the ancestors must already be placed.
 */
#include "platform/ui/UiLayout.h"

#include <algorithm>
#include <cmath>

#include "platform/GameObject.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/GridLayoutGroup.h"

namespace kw {
namespace {

// Takes the box around all four transformed corners, so a rotated element still gets an upright
// rectangle.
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

void UiLayout::layoutCanvas(Canvas& canvas, glm::vec2 screen, std::vector<Node>& nodes) {
  const float scale = canvas.scaleFor(screen);
  Transform& t = canvas.transform();
  // The canvas covers the screen: centre at the screen's centre, one unit = `scale` px.
  const glm::vec3 centre(screen * 0.5f, 0.0f);
  if (t.position() != centre) t.setPosition(centre);
  if (t.rotation() != glm::quat(1, 0, 0, 0)) t.setRotation(glm::quat(1, 0, 0, 0));
  glm::vec3 parentScale(1.0f);
  if (Transform* p = t.parent()) parentScale = p->lossyScale();
  // Divides out the parent's scale: for scale 2 under a parent scaled 4, the local scale is 0.5. A
  // zero axis counts as 1 to avoid dividing by zero.
  const glm::vec3 wanted(scale / (parentScale.x != 0 ? parentScale.x : 1.0f),
                         scale / (parentScale.y != 0 ? parentScale.y : 1.0f),
                         scale / (parentScale.z != 0 ? parentScale.z : 1.0f));
  if (t.localScale() != wanted) t.setLocalScale(wanted);

  const glm::vec2 size = screen / scale;
  const UiRect local{-size * 0.5f, size * 0.5f};
  const UiRect onScreen{glm::vec2(0.0f), screen};
  if (auto* rt = canvas.gameObject().getComponent<RectTransform>()) {
    // With both anchors at the bottom left and a centred pivot, half the size is the position;
    // values set by content are overwritten.
    rt->anchorMin = rt->anchorMax = glm::vec2(0.0f);
    rt->pivot = glm::vec2(0.5f);
    rt->sizeDelta = size;
    rt->anchoredPosition = size * 0.5f;
    rt->localRect_ = local;
    rt->screenRect_ = onScreen;
    rt->pixelScale_ = glm::vec2(scale);
  }
  nodes.push_back({&canvas.gameObject(), onScreen, glm::vec2(scale)});
  layoutChildren(canvas.gameObject(), local, nodes);
}

// When `driven` (under an enabled grid), a moved Transform is overwritten instead of being read
// back into anchoredPosition.
void UiLayout::place(RectTransform& rt, const UiRect& p, bool driven) {
  Transform& t = rt.transform();
  const glm::vec2 psize = p.size();
  const glm::vec2 anchorRef = p.min + psize * (rt.anchorMin + (rt.anchorMax - rt.anchorMin) * rt.pivot);
  const glm::vec3 lp = t.localPosition();
  // Someone moved the Transform since the last layout (a joystick placing its knob): keep it.
  if (!driven && rt.hasWritten_ && (lp.x != rt.written_.x || lp.y != rt.written_.y))
    rt.anchoredPosition = glm::vec2(lp) - anchorRef;
  // For a parent from -50 to 50, anchors 0 and 1, pivot 0.5 and sizeDelta -20, the size is 80,
  // anchorRef is 0 and the local rectangle runs from -40 to 40.
  const glm::vec2 size = psize * (rt.anchorMax - rt.anchorMin) + rt.sizeDelta;
  const glm::vec3 pos(anchorRef + rt.anchoredPosition, lp.z);
  if (pos != lp) t.setLocalPosition(pos);
  // Remembered so the next layout can tell a move made elsewhere from its own; z is never changed
  // here.
  rt.written_ = pos;
  rt.hasWritten_ = true;
  rt.localRect_ = UiRect{-rt.pivot * size, (glm::vec2(1.0f) - rt.pivot) * size};
  rt.screenRect_ = toScreen(t, rt.localRect_);
  rt.pixelScale_ = pixelScaleOf(t);
}

void UiLayout::layoutChildren(GameObject& parent, const UiRect& parentRect, std::vector<Node>& nodes) {
  const auto& children = parent.transform().children();
  auto* grid = parent.getComponent<GridLayoutGroup>();
  const bool gridOn = grid && grid->enabled();
  if (gridOn) {
    std::vector<RectTransform*> cells;
    for (Transform* c : children)
      if (c->gameObject().activeInHierarchy())
        if (auto* rt = c->gameObject().getComponent<RectTransform>()) cells.push_back(rt);
    grid->arrange(cells, parentRect.size());
  }
  // Indexed: the list is read, never changed, during layout.
  for (size_t i = 0; i < children.size(); ++i) {
    GameObject& child = children[i]->gameObject();
    // Skips the whole subtree, so nothing below an inactive object gets a node.
    if (!child.activeInHierarchy()) continue;
    if (auto* rt = child.getComponent<RectTransform>()) {
      place(*rt, parentRect, gridOn);
      // Pushed before its children, so they draw over it and a backward hit test meets them first.
      nodes.push_back({&child, rt->screenRect_, rt->pixelScale_});
      layoutChildren(child, rt->localRect_, nodes);
    } else {
      layoutChildren(child, parentRect, nodes);
    }
  }
}

}  // namespace kw
