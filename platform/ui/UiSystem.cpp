#include "platform/ui/UiSystem.h"

#include <algorithm>

#include "platform/Engine.h"
#include "platform/SystemRegistry.h"
#include "platform/render/UiDrawList.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/Graphic.h"
#include "platform/ui/PanRecognizer.h"
#include "platform/ui/Selectable.h"
#include "platform/ui/Toggle.h"

namespace kw {
namespace {

/// Whether `a` comes before `b` in a depth-first walk of the scene (distinct objects).
/// Walks up to the common ancestor instead of building keys, so it allocates nothing.
bool before(const GameObject& a, const GameObject& b) {
  auto depth = [](const Transform* t) {
    int d = 0;
    for (; t->parent(); t = t->parent()) ++d;
    return d;
  };
  const Transform* ta = &a.transform();
  const Transform* tb = &b.transform();
  const int depthA = depth(ta), depthB = depth(tb);
  for (int d = depthA; d > depthB; --d) ta = ta->parent();
  for (int d = depthB; d > depthA; --d) tb = tb->parent();
  if (ta == tb) return depthA < depthB;  // one holds the other: the parent comes first
  while (ta->parent() != tb->parent()) {
    ta = ta->parent();
    tb = tb->parent();
  }
  if (ta->parent()) return ta->siblingIndex() < tb->siblingIndex();
  const auto& roots = a.scene().roots();
  return std::find(roots.begin(), roots.end(), &ta->gameObject()) <
         std::find(roots.begin(), roots.end(), &tb->gameObject());
}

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

void UiSystem::addCanvas(Canvas& c) {
  canvases_.push_back(&c);
  dirty_ = true;
}

void UiSystem::removeCanvas(Canvas& c) {
  std::erase_if(canvases_, [&](const Ref<Canvas>& r) { return !r || r.get() == &c; });
  dirty_ = true;
}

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
          (prev->sortingOrder == c->sortingOrder && before(prev->gameObject(), c->gameObject())))
        break;
      --at;
    }
    roots_.insert(at, c);
  }
}

void UiSystem::layout() {
  nodes_.clear();
  const glm::vec2 screen(std::max(engine_->screen().width, 1), std::max(engine_->screen().height, 1));
  collectRootCanvases();
  for (Canvas* c : roots_) UiLayout::layoutCanvas(*c, screen, nodes_);
  laidOutScreen_ = screen;
  dirty_ = false;
}

Selectable* UiSystem::hitTestLaidOut(glm::vec2 p) {
  if (dirty_) layout();
  for (size_t i = nodes_.size(); i-- > 0;) {
    const UiLayout::Node& n = nodes_[i];
    if (!n.screenRect.contains(p)) continue;
    bool target = false;
    for (auto& c : n.object->components())
      if (auto* g = dynamic_cast<Graphic*>(c.get()); g && g->enabled() && g->raycastTarget) target = true;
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
  // Hit tests need this frame's layout; the render phase lays out anyway, so a frame
  // without fingers on a screen of the same size skips it here.
  const glm::vec2 screen(std::max(engine.screen().width, 1), std::max(engine.screen().height, 1));
  if (!events.empty() || dirty_ || screen != laidOutScreen_) layout();
  for (size_t i = 0; i < events.size(); ++i) {
    const PointerEvent e = events[i];
    auto press = std::find_if(presses_.begin(), presses_.end(), [&](const Press& p) { return p.finger == e.finger; });
    if (e.type == PointerEvent::Type::Down) {
      if (press != presses_.end()) {
        release(*press);
        presses_.erase(press);
      }
      if (Selectable* s = hitTestLaidOut(e.position)) {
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
      if (PanRecognizer* pan = r.get(); pan && pan->isActiveAndEnabled()) {
        pan->handle(e);
        dirty_ = true;
      }
  }
}

void UiSystem::build() {
  layout();
  list_.clear();
  // State tints of the controls and the check marks of toggles that are off, marked on the
  // graphics themselves for this pass (no per-frame map).
  for (const UiLayout::Node& n : nodes_)
    for (auto& c : n.object->components())
      if (auto* g = dynamic_cast<Graphic*>(c.get())) {
        g->drawTint_ = Color(1.0f);
        g->hiddenByToggle_ = false;
      }
  for (const UiLayout::Node& n : nodes_)
    for (auto& c : n.object->components()) {
      auto* s = dynamic_cast<Selectable*>(c.get());
      if (!s) continue;
      if (Graphic* g = s->tintedGraphic()) g->drawTint_ = s->stateTint();
      if (auto* t = dynamic_cast<Toggle*>(s); t && !t->isOn && t->graphic) t->graphic->hiddenByToggle_ = true;
    }
  for (const UiLayout::Node& n : nodes_) {
    const glm::vec2 size = n.screenRect.size();
    if (size.x <= 0.0f || size.y <= 0.0f) continue;
    for (auto& c : n.object->components()) {
      auto* g = dynamic_cast<Graphic*>(c.get());
      if (!g || !g->enabled() || g->hiddenByToggle_) continue;
      g->populate(list_, GraphicPlacement{n.screenRect, n.pixelScale, g->drawTint_});
    }
  }
  builtFrame_ = engine_->time().frameCount;
}

const DrawList2D& UiSystem::drawList() {
  if (builtFrame_ != engine_->time().frameCount) build();
  return list_;
}

void UiSystem::render(Engine& engine) {
  // The renderer draws the frame's shared list after the 3D scene; hand it our quads.
  build();
  DrawList2D& shared = uiDrawList(engine);
  shared.quads.insert(shared.quads.end(), list_.quads.begin(), list_.quads.end());
}

}  // namespace kw
