#include "platform/ui/UiSystem.h"

#include <algorithm>
#include <iterator>
#include <tuple>

#include "platform/Engine.h"
#include "platform/SystemRegistry.h"
#include "platform/render/UiDrawList.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/Font.h"
#include "platform/ui/Graphic.h"
#include "platform/ui/GridLayoutGroup.h"
#include "platform/ui/PanRecognizer.h"
#include "platform/ui/Selectable.h"

namespace kw {

KW_REGISTER_SYSTEM(UiSystem, 40) { engine.addSystem(std::make_unique<UiSystem>(engine)); }

namespace {

template <class T>
void addTo(std::vector<T*>& list, T& item, bool& dirty, bool& indexed) {
  list.push_back(&item);
  dirty = true;
  indexed = false;
}

template <class T>
void removeFrom(std::vector<T*>& list, T& item, bool& dirty, bool& indexed) {
  std::erase(list, &item);
  dirty = true;
  indexed = false;
}

template <class T>
void sortByObject(const std::vector<T*>& items, std::vector<std::pair<const GameObject*, T*>>& out) {
  out.clear();
  for (T* item : items) out.emplace_back(&item->gameObject(), item);
  // Stable: an object's first registered component is the one found, as the first on it.
  std::stable_sort(out.begin(), out.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
}

}  // namespace

void UiSystem::addCanvas(Canvas& c) { addTo(canvases_, c, dirty_, indexed_); }
void UiSystem::removeCanvas(Canvas& c) { removeFrom(canvases_, c, dirty_, indexed_); }
void UiSystem::addRect(RectTransform& r) { addTo(rects_, r, dirty_, indexed_); }
void UiSystem::removeRect(RectTransform& r) {
  removeFrom(rects_, r, dirty_, indexed_);
  std::erase(changedRects_, &r);
  std::erase(pendingRects_, &r);
}
void UiSystem::rectChanged(RectTransform& r) { changedRects_.push_back(&r); }
void UiSystem::addGraphic(Graphic& g) { addTo(graphics_, g, dirty_, indexed_); }
void UiSystem::removeGraphic(Graphic& g) {
  removeFrom(graphics_, g, dirty_, indexed_);
  g.node_ = -1;
}
void UiSystem::addSelectable(Selectable& s) { addTo(selectables_, s, dirty_, indexed_); }
void UiSystem::removeSelectable(Selectable& s) { removeFrom(selectables_, s, dirty_, indexed_); }
void UiSystem::addGrid(GridLayoutGroup& g) { addTo(grids_, g, dirty_, indexed_); }
void UiSystem::removeGrid(GridLayoutGroup& g) { removeFrom(grids_, g, dirty_, indexed_); }

void UiSystem::addRecognizer(PanRecognizer& r) { recognizers_.push_back(&r); }

void UiSystem::removeRecognizer(PanRecognizer& r) {
  std::erase_if(recognizers_, [&](const Ref<PanRecognizer>& x) { return !x || x.get() == &r; });
}

void UiSystem::index() {
  sortByObject(rects_, parts_.rects);
  sortByObject(grids_, parts_.grids);
  sortByObject(canvases_, canvasByObject_);
  sortByObject(selectables_, selectableByObject_);
  indexed_ = true;
}

Selectable* UiSystem::owningSelectable(const GameObject& o) const {
  for (const Transform* t = &o.transform(); t; t = t->parent())
    if (Selectable* s = UiLayout::Parts::find(selectableByObject_, &t->gameObject())) return s;
  return nullptr;
}

void UiSystem::collectRootCanvases() {
  roots_.clear();
  auto hasCanvasAbove = [&](const GameObject& o) {
    for (const Transform* t = o.transform().parent(); t; t = t->parent())
      if (UiLayout::Parts::find(canvasByObject_, &t->gameObject())) return true;
    return false;
  };
  for (Canvas* c : canvases_) {
    if (!c->isActiveAndEnabled() || hasCanvasAbove(c->gameObject())) continue;
    // Insertion keeps equal sorting orders in scene order; there are only a few canvases.
    auto at = roots_.end();
    while (at != roots_.begin()) {
      Canvas* prev = *(at - 1);
      if (prev->sortingOrder < c->sortingOrder ||
          (prev->sortingOrder == c->sortingOrder && comesBefore(prev->gameObject(), c->gameObject())))
        break;
      --at;
    }
    roots_.insert(at, c);
  }
}

bool UiSystem::inPlace(const Transform& t, size_t sibling) {
  const Transform* parent = t.parent();
  return parent && sibling < parent->childCount() && parent->children()[sibling] == &t;
}

int UiSystem::layoutRoot(int n) const {
  // A cell's values are its grid's, which places every cell from its own element.
  while (n >= 0 && nodes_[static_cast<size_t>(n)].drivenBy) n = nodes_[static_cast<size_t>(n)].parent;
  return n;
}

void UiSystem::update() {
  stale_ = false;
  const glm::vec2 screen(std::max(engine_->screen().width, 1), std::max(engine_->screen().height, 1));
  if (screen != laidOutScreen_) return rebuild();
  for (const Canvas* c : canvases_)
    if (c->seen_ != c->seenNow()) return rebuild();
  changedNodes_.clear();
  repaints_.clear();
  for (GridLayoutGroup* g : grids_) {
    if (g->seen_ == g->seenNow()) continue;
    g->seen_ = g->seenNow();
    const int n = nodeOf(g->gameObject());
    if (n < 0) return rebuild();  // on an object without a rectangle: no element of its own
    changedNodes_.push_back(layoutRoot(n));
  }
  bool passedChecked = false;
  // The rectangles whose values or Transforms changed since they were laid out.
  pendingRects_.swap(changedRects_);
  for (RectTransform* rt : pendingRects_) {
    rt->queued_ = false;
    rt->watch_.watch(rt->tf());
  }
  for (RectTransform* rt : pendingRects_) {
    // Moved in the tree: the elements and their order are not the same.
    if (rt->tf()->hierarchyVersion() != rt->seenHierarchy_) return rebuild();
    if (rt->node_ < 0) continue;
    const UiLayout::Node& n = nodes_[static_cast<size_t>(rt->node_)];
    if (n.parent < 0) return rebuild();
    // A Transform put elsewhere among its siblings is told like a moved one; so is all
    // below an object without a rectangle put elsewhere.
    if (!inPlace(*rt->tf(), static_cast<size_t>(n.sibling))) return rebuild();
    if (!n.direct && !passedChecked) {
      for (const auto& [t, sibling] : passed_)
        if (!inPlace(*t, sibling)) return rebuild();
      passedChecked = true;
    }
    changedNodes_.push_back(layoutRoot(rt->node_));
  }
  pendingRects_.clear();
  bool controls = false;
  for (Selectable* s : selectables_) {
    if (s->seenTint_ == s->stateTint() && s->seenTarget_ == s->targetGraphic.get() &&
        s->seenHidden_ == s->hiddenGraphic())
      continue;
    s->seenTint_ = s->stateTint();
    s->seenTarget_ = s->targetGraphic.get();
    s->seenHidden_ = s->hiddenGraphic();
    controls = true;
  }
  for (Graphic* g : graphics_) {
    if (g->seenColor_ == g->color && g->seenRaycastTarget_ == g->raycastTarget && !g->drawnChanged()) continue;
    g->seenColor_ = g->color;
    g->seenRaycastTarget_ = g->raycastTarget;
    g->rememberDrawn();
    if (g->node_ >= 0) repaints_.emplace_back(g->node_, g->node_ + 1);
  }

  if (!changedNodes_.empty()) {
    ++layouts_;
    std::sort(changedNodes_.begin(), changedNodes_.end());
    int covered = -1;  // end of the last subtree placed: its nodes are placed already
    for (int n : changedNodes_) {
      if (n < 0 || nodes_[static_cast<size_t>(n)].parent < 0) return rebuild();  // a canvas' own element
      if (n < covered) continue;
      UiLayout::relayout(nodes_, static_cast<size_t>(n), cells_);
      covered = nodes_[static_cast<size_t>(n)].end;
      placed_ += static_cast<uint64_t>(covered - n);
      repaints_.emplace_back(n, covered);
    }
    // Placing moved the subtrees' Transforms and set their cells: what told of that is laid
    // out already.
    for (RectTransform* rt : changedRects_) {
      rt->queued_ = false;
      rt->watch_.watch(rt->tf());
    }
    changedRects_.clear();
  }

  if (controls) {
    markControls();
    repaintAll();
  } else if (Font::layoutGeneration() != fontGeneration_) {
    repaintAll();  // letters moved in a grown atlas
  } else if (!repaints_.empty()) {
    std::sort(repaints_.begin(), repaints_.end());
    int first = repaints_[0].first, end = repaints_[0].second;
    for (size_t i = 1; i <= repaints_.size(); ++i) {
      if (i < repaints_.size() && repaints_[i].first <= end) {
        end = std::max(end, repaints_[i].second);
        continue;
      }
      if (!repaint(first, end)) return repaintAll();
      if (i < repaints_.size()) std::tie(first, end) = repaints_[i];
    }
  }
}

void UiSystem::remember() {
  for (Canvas* c : canvases_) c->seen_ = c->seenNow();
  for (RectTransform* rt : rects_) {
    rt->queued_ = false;
    rt->watch_.watch(rt->tf());
    rt->seenHierarchy_ = rt->tf()->hierarchyVersion();
  }
  changedRects_.clear();
  pendingRects_.clear();
  for (Graphic* g : graphics_) {
    g->seenColor_ = g->color;
    g->seenRaycastTarget_ = g->raycastTarget;
    g->rememberDrawn();
  }
  for (Selectable* s : selectables_) {
    s->seenTint_ = s->stateTint();
    s->seenTarget_ = s->targetGraphic.get();
    s->seenHidden_ = s->hiddenGraphic();
  }
  for (GridLayoutGroup* g : grids_) g->seen_ = g->seenNow();
}

void UiSystem::layout() { rebuild(); }

int UiSystem::nodeOf(const GameObject& o) const {
  auto it =
      std::lower_bound(nodeIndex_.begin(), nodeIndex_.end(), &o,
                       [](const std::pair<const GameObject*, int>& e, const GameObject* k) { return e.first < k; });
  return it != nodeIndex_.end() && it->first == &o ? it->second : -1;
}

void UiSystem::rebuild() {
  ++layouts_;
  ++fullLayouts_;
  dirty_ = false;
  stale_ = false;
  if (!indexed_) index();
  for (RectTransform* rt : rects_) rt->node_ = -1;
  nodes_.clear();
  const glm::vec2 screen(std::max(engine_->screen().width, 1), std::max(engine_->screen().height, 1));
  collectRootCanvases();
  passed_.clear();
  for (Canvas* c : roots_) UiLayout::layoutCanvas(*c, screen, parts_, nodes_, passed_);
  laidOutScreen_ = screen;
  placed_ += nodes_.size();

  nodeIndex_.clear();
  for (size_t i = 0; i < nodes_.size(); ++i) {
    nodeIndex_.emplace_back(nodes_[i].object, static_cast<int>(i));
    if (RectTransform* rt = nodes_[i].rect) rt->node_ = static_cast<int>(i);
  }
  std::sort(nodeIndex_.begin(), nodeIndex_.end());

  // Graphics in drawing order: by element, then in their object's component order.
  drawn_.clear();
  for (Graphic* g : graphics_) {
    g->node_ = -1;
    if (int node = nodeOf(g->gameObject()); node >= 0) drawn_.emplace_back(node, g);
  }
  auto componentIndex = [](const Graphic* g) {
    const auto& cs = g->gameObject().components();
    for (size_t i = 0; i < cs.size(); ++i)
      if (cs[i].get() == g) return i;
    return cs.size();
  };
  std::sort(drawn_.begin(), drawn_.end(), [&](const auto& a, const auto& b) {
    if (a.first != b.first) return a.first < b.first;
    return componentIndex(a.second) < componentIndex(b.second);
  });
  nodeGraphics_.assign(nodes_.size() + 1, 0);
  for (const auto& d : drawn_) {
    ++nodeGraphics_[static_cast<size_t>(d.first) + 1];
    d.second->node_ = d.first;
  }
  for (size_t i = 1; i < nodeGraphics_.size(); ++i) nodeGraphics_[i] += nodeGraphics_[i - 1];

  markControls();
  repaintAll();
  remember();
}

void UiSystem::markControls() {
  // State tints of the controls and the check marks of toggles that are off, marked on the
  // graphics themselves (no map).
  for (const auto& d : drawn_) {
    d.second->drawTint_ = Color(1.0f);
    d.second->hiddenByToggle_ = false;
  }
  for (Selectable* s : selectables_) {
    if (nodeOf(s->gameObject()) < 0) continue;
    if (Graphic* g = s->tintedGraphic()) g->drawTint_ = s->stateTint();
    if (Graphic* g = s->hiddenGraphic()) g->hiddenByToggle_ = true;
  }
}

void UiSystem::repaintAll() {
  // A text baking new letters may grow a font atlas, which moves the letters of texts
  // listed before it: then the list is filled once more (rare: a few times a run).
  for (int pass = 0; pass < 2; ++pass) {
    const uint64_t generation = Font::layoutGeneration();
    list_.clear();
    quadStart_.clear();
    for (const auto& [node, g] : drawn_) {
      quadStart_.push_back(list_.quads.size());
      const UiLayout::Node& n = nodes_[static_cast<size_t>(node)];
      const glm::vec2 size = n.screenRect.size();
      if (size.x <= 0.0f || size.y <= 0.0f || g->hiddenByToggle_) continue;
      g->populate(list_, GraphicPlacement{n.screenRect, n.pixelScale, g->drawTint_});
    }
    quadStart_.push_back(list_.quads.size());
    if (generation == Font::layoutGeneration()) break;
  }
  ++listVersion_;
  fontGeneration_ = Font::layoutGeneration();
}

bool UiSystem::repaint(int firstNode, int endNode) {
  const size_t a = nodeGraphics_[static_cast<size_t>(firstNode)];
  const size_t b = nodeGraphics_[static_cast<size_t>(endNode)];
  if (a == b) return true;
  const uint64_t generation = Font::layoutGeneration();
  scratch_.clear();
  repaintStarts_.clear();
  for (size_t k = a; k < b; ++k) {
    repaintStarts_.push_back(scratch_.quads.size());
    const auto& [node, g] = drawn_[k];
    const UiLayout::Node& n = nodes_[static_cast<size_t>(node)];
    const glm::vec2 size = n.screenRect.size();
    if (size.x <= 0.0f || size.y <= 0.0f || g->hiddenByToggle_) continue;
    g->populate(scratch_, GraphicPlacement{n.screenRect, n.pixelScale, g->drawTint_});
  }
  if (generation != Font::layoutGeneration()) return false;  // other texts' letters moved
  const size_t oldBegin = quadStart_[a], oldEnd = quadStart_[b];
  const size_t count = scratch_.quads.size();
  auto& quads = list_.quads;
  const auto at = quads.begin() + static_cast<std::ptrdiff_t>(oldBegin);
  if (count == oldEnd - oldBegin) {
    std::move(scratch_.quads.begin(), scratch_.quads.end(), at);
  } else {
    quads.erase(at, quads.begin() + static_cast<std::ptrdiff_t>(oldEnd));
    quads.insert(quads.begin() + static_cast<std::ptrdiff_t>(oldBegin), std::make_move_iterator(scratch_.quads.begin()),
                 std::make_move_iterator(scratch_.quads.end()));
    for (size_t k = b; k < quadStart_.size(); ++k) quadStart_[k] = quadStart_[k] + count - (oldEnd - oldBegin);
  }
  for (size_t k = a; k < b; ++k) quadStart_[k] = oldBegin + repaintStarts_[k - a];
  scratch_.clear();
  ++listVersion_;
  return true;
}

Selectable* UiSystem::hitTestLaidOut(glm::vec2 p) {
  if (dirty_ || stale_) refresh();
  for (size_t i = nodes_.size(); i-- > 0;) {
    const UiLayout::Node& n = nodes_[i];
    if (!n.screenRect.contains(p)) continue;
    bool target = false;
    for (size_t k = nodeGraphics_[i]; k < nodeGraphics_[i + 1]; ++k)
      if (drawn_[k].second->raycastTarget) target = true;
    if (!target) continue;
    Selectable* owner = owningSelectable(*n.object);
    if (!owner) return nullptr;  // a plain picture over the controls blocks them
    if (owner->canPress()) return owner;
  }
  return nullptr;
}

void UiSystem::release(Press& p) {
  if (Selectable* s = p.target.get()) s->holders_ = std::max(0, s->holders_ - 1);
  p.target = nullptr;
}

void UiSystem::processInput(Engine& engine) {
  const std::vector<PointerEvent>& events = engine.input().events();
  // Hit tests need the present layout, and scripts reading rectangles in `update` expect the
  // one of the interface as the last frame left it: its render phase laid out what changed
  // then, and what came and went since (the frame's end destroying, the loading of a
  // screen) is laid out here. Without a finger there is nothing more to compare for.
  if (dirty_ || !events.empty()) refresh();
  for (size_t i = 0; i < events.size(); ++i) {
    const PointerEvent e = events[i];
    auto press = std::find_if(presses_.begin(), presses_.end(), [&](const Press& p) { return p.finger == e.finger; });
    if (e.type == PointerEvent::Type::Down) {
      if (press != presses_.end()) {
        release(*press);
        presses_.erase(press);
      }
      if (Selectable* s = e.steering ? nullptr : hitTestLaidOut(e.position)) {
        ++s->holders_;
        presses_.push_back({e.finger, s});
      }
    } else if (e.type == PointerEvent::Type::Up && press != presses_.end()) {
      Ref<Selectable> pressed = press->target;
      release(*press);
      presses_.erase(press);
      // Clicks when released over the control it went down on.
      if (Selectable* s = pressed.get(); s && hitTestLaidOut(e.position) == s) {
        s->press();
        stale_ = true;  // the click may have changed the interface
      }
    }

    // Every recogniser sees every finger, over controls too.
    // A copy: a recogniser's listener may add or remove recognisers.
    recognizerScratch_.assign(recognizers_.begin(), recognizers_.end());
    for (const Ref<PanRecognizer>& r : recognizerScratch_)
      if (PanRecognizer* pan = r.get(); pan && pan->isActiveAndEnabled()) pan->handle(e);
  }
}

const DrawList2D& UiSystem::drawList() {
  refresh();
  return list_;
}

void UiSystem::render(Engine& engine) {
  // The renderer draws the frame's shared list after the 3D scene; hand it our quads.
  refresh();
  DrawList2D& shared = uiDrawList(engine);
  shared.quads.insert(shared.quads.end(), list_.quads.begin(), list_.quads.end());
}

}  // namespace kw
