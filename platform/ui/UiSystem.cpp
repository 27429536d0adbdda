#include "platform/ui/UiSystem.h"

#include <algorithm>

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
namespace {

bool hasCanvasAbove(const GameObject& o) {
  for (const Transform* t = o.transform().parent(); t; t = t->parent())
    if (auto* c = t->gameObject().getComponent<Canvas>(); c && c->isActiveAndEnabled()) return true;
  return false;
}

/// The control a graphic belongs to: the nearest one on its object or above.
Selectable* owningSelectable(const GameObject& o) {
  for (const Transform* t = &o.transform(); t; t = t->parent())
    if (auto* s = t->gameObject().getComponent<Selectable>()) return s;
  return nullptr;
}

}  // namespace

KW_REGISTER_SYSTEM(UiSystem, 40) { engine.addSystem(std::make_unique<UiSystem>(engine)); }

namespace {

template <class T>
void addTo(std::vector<Ref<T>>& list, T& item, bool& dirty) {
  list.push_back(&item);
  dirty = true;
}

template <class T>
void removeFrom(std::vector<Ref<T>>& list, T& item, bool& dirty) {
  std::erase_if(list, [&](const Ref<T>& r) { return !r || r.get() == &item; });
  dirty = true;
}

}  // namespace

void UiSystem::addCanvas(Canvas& c) { addTo(canvases_, c, dirty_); }
void UiSystem::removeCanvas(Canvas& c) { removeFrom(canvases_, c, dirty_); }
void UiSystem::addRect(RectTransform& r) { addTo(rects_, r, dirty_); }
void UiSystem::removeRect(RectTransform& r) { removeFrom(rects_, r, dirty_); }
void UiSystem::addGraphic(Graphic& g) { addTo(graphics_, g, dirty_); }
void UiSystem::removeGraphic(Graphic& g) { removeFrom(graphics_, g, dirty_); }
void UiSystem::addSelectable(Selectable& s) { addTo(selectables_, s, dirty_); }
void UiSystem::removeSelectable(Selectable& s) { removeFrom(selectables_, s, dirty_); }
void UiSystem::addGrid(GridLayoutGroup& g) { addTo(grids_, g, dirty_); }
void UiSystem::removeGrid(GridLayoutGroup& g) { removeFrom(grids_, g, dirty_); }

void UiSystem::addRecognizer(PanRecognizer& r) { recognizers_.push_back(&r); }

void UiSystem::removeRecognizer(PanRecognizer& r) {
  std::erase_if(recognizers_, [&](const Ref<PanRecognizer>& x) { return !x || x.get() == &r; });
}

void UiSystem::collectRootCanvases() {
  roots_.clear();
  for (const Ref<Canvas>& r : canvases_) {
    Canvas* c = r.get();
    if (!c || !c->isActiveAndEnabled() || hasCanvasAbove(c->gameObject())) continue;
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

bool UiSystem::changed() const {
  const glm::vec2 screen(std::max(engine_->screen().width, 1), std::max(engine_->screen().height, 1));
  if (screen != laidOutScreen_ || Font::layoutGeneration() != fontGeneration_) return true;
  // A null reference is an object freed without telling (it never should be): lay out anew.
  for (const Ref<Canvas>& r : canvases_)
    if (const Canvas* c = r.get(); !c || c->seen_ != c->seenNow()) return true;
  for (const Ref<RectTransform>& r : rects_)
    if (const RectTransform* rt = r.get(); !rt || rt->seen_ != rt->seenNow()) return true;
  for (const Ref<Graphic>& r : graphics_) {
    const Graphic* g = r.get();
    if (!g || g->seenColor_ != g->color || g->seenRaycastTarget_ != g->raycastTarget || g->drawnChanged()) return true;
  }
  for (const Ref<Selectable>& r : selectables_) {
    const Selectable* s = r.get();
    if (!s || s->seenTint_ != s->stateTint() || s->seenTarget_ != s->targetGraphic.get() ||
        s->seenHidden_ != s->hiddenGraphic())
      return true;
  }
  for (const Ref<GridLayoutGroup>& r : grids_)
    if (const GridLayoutGroup* g = r.get(); !g || g->seen_ != g->seenNow()) return true;
  return false;
}

void UiSystem::remember() {
  for (const Ref<Canvas>& r : canvases_)
    if (Canvas* c = r.get()) c->seen_ = c->seenNow();
  for (const Ref<RectTransform>& r : rects_)
    if (RectTransform* rt = r.get()) rt->seen_ = rt->seenNow();
  for (const Ref<Graphic>& r : graphics_)
    if (Graphic* g = r.get()) {
      g->seenColor_ = g->color;
      g->seenRaycastTarget_ = g->raycastTarget;
      g->rememberDrawn();
    }
  for (const Ref<Selectable>& r : selectables_)
    if (Selectable* s = r.get()) {
      s->seenTint_ = s->stateTint();
      s->seenTarget_ = s->targetGraphic.get();
      s->seenHidden_ = s->hiddenGraphic();
    }
  for (const Ref<GridLayoutGroup>& r : grids_)
    if (GridLayoutGroup* g = r.get()) g->seen_ = g->seenNow();
  fontGeneration_ = Font::layoutGeneration();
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
  nodes_.clear();
  const glm::vec2 screen(std::max(engine_->screen().width, 1), std::max(engine_->screen().height, 1));
  collectRootCanvases();
  for (Canvas* c : roots_) UiLayout::layoutCanvas(*c, screen, nodes_);
  laidOutScreen_ = screen;

  nodeIndex_.clear();
  for (size_t i = 0; i < nodes_.size(); ++i) nodeIndex_.emplace_back(nodes_[i].object, static_cast<int>(i));
  std::sort(nodeIndex_.begin(), nodeIndex_.end());

  // Graphics in drawing order: by element, then in their object's component order.
  std::erase_if(graphics_, [](const Ref<Graphic>& r) { return !r; });
  drawn_.clear();
  for (const Ref<Graphic>& r : graphics_)
    if (int node = nodeOf(r->gameObject()); node >= 0) drawn_.emplace_back(node, r.get());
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
  for (const auto& d : drawn_) ++nodeGraphics_[d.first + 1];
  for (size_t i = 1; i < nodeGraphics_.size(); ++i) nodeGraphics_[i] += nodeGraphics_[i - 1];

  // State tints of the controls and the check marks of toggles that are off, marked on the
  // graphics themselves (no map).
  for (const auto& d : drawn_) {
    d.second->drawTint_ = Color(1.0f);
    d.second->hiddenByToggle_ = false;
  }
  std::erase_if(selectables_, [](const Ref<Selectable>& r) { return !r; });
  for (const Ref<Selectable>& r : selectables_) {
    Selectable* s = r.get();
    if (nodeOf(s->gameObject()) < 0) continue;
    if (Graphic* g = s->tintedGraphic()) g->drawTint_ = s->stateTint();
    if (Graphic* g = s->hiddenGraphic()) g->hiddenByToggle_ = true;
  }

  // A text baking new letters may grow a font atlas, which moves the letters of texts
  // listed before it: then the list is filled once more (rare: a few times a run).
  for (int pass = 0; pass < 2; ++pass) {
    const uint64_t generation = Font::layoutGeneration();
    list_.clear();
    for (const auto& [node, g] : drawn_) {
      const UiLayout::Node& n = nodes_[static_cast<size_t>(node)];
      const glm::vec2 size = n.screenRect.size();
      if (size.x <= 0.0f || size.y <= 0.0f || g->hiddenByToggle_) continue;
      g->populate(list_, GraphicPlacement{n.screenRect, n.pixelScale, g->drawTint_});
    }
    if (generation == Font::layoutGeneration()) break;
  }
  remember();
  dirty_ = false;
}

Selectable* UiSystem::hitTestLaidOut(glm::vec2 p) {
  if (dirty_) rebuild();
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
  // one of the interface as the last frame left it.
  refresh();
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
        dirty_ = true;  // the click may have changed the interface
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
