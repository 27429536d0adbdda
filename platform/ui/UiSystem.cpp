#include "platform/ui/UiSystem.h"

#include <algorithm>
#include <unordered_map>
#include <unordered_set>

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

/// Root index, then sibling indices: the order a depth-first walk of the scene meets it.
std::vector<size_t> hierarchyKey(const GameObject& o) {
  std::vector<size_t> key;
  const Transform* t = &o.transform();
  for (; t->parent(); t = t->parent()) key.push_back(static_cast<size_t>(t->siblingIndex()));
  const auto& roots = o.scene().roots();
  key.push_back(static_cast<size_t>(std::find(roots.begin(), roots.end(), &t->gameObject()) - roots.begin()));
  std::reverse(key.begin(), key.end());
  return key;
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

std::vector<Canvas*> UiSystem::rootCanvases() {
  struct Entry {
    Canvas* canvas;
    std::vector<size_t> key;
  };
  std::vector<Entry> list;
  for (const Ref<Canvas>& r : canvases_) {
    Canvas* c = r.get();
    if (!c || !c->isActiveAndEnabled() || hasCanvasAbove(c->gameObject())) continue;
    list.push_back({c, hierarchyKey(c->gameObject())});
  }
  std::stable_sort(list.begin(), list.end(), [](const Entry& a, const Entry& b) {
    if (a.canvas->sortingOrder != b.canvas->sortingOrder) return a.canvas->sortingOrder < b.canvas->sortingOrder;
    return a.key < b.key;
  });
  std::vector<Canvas*> out;
  for (const Entry& e : list) out.push_back(e.canvas);
  return out;
}

void UiSystem::layout() {
  nodes_.clear();
  const glm::vec2 screen(std::max(engine_->screen().width, 1), std::max(engine_->screen().height, 1));
  for (Canvas* c : rootCanvases()) UiLayout::layoutCanvas(*c, screen, nodes_);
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
  layout();
  const std::vector<PointerEvent>& events = engine.input().events();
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
    std::vector<Ref<PanRecognizer>> recognizers = recognizers_;
    for (const Ref<PanRecognizer>& r : recognizers)
      if (PanRecognizer* pan = r.get(); pan && pan->isActiveAndEnabled()) {
        pan->handle(e);
        dirty_ = true;
      }
  }
}

void UiSystem::build() {
  layout();
  list_.clear();
  // State tints of the controls and the check marks of toggles that are off.
  std::unordered_map<const Graphic*, Color> tints;
  std::unordered_set<const Graphic*> hidden;
  for (const UiLayout::Node& n : nodes_)
    for (auto& c : n.object->components()) {
      auto* s = dynamic_cast<Selectable*>(c.get());
      if (!s) continue;
      if (const Graphic* g = s->tintedGraphic()) tints[g] = s->stateTint();
      if (auto* t = dynamic_cast<Toggle*>(s); t && !t->isOn && t->graphic) hidden.insert(t->graphic.get());
    }
  for (const UiLayout::Node& n : nodes_) {
    const glm::vec2 size = n.screenRect.size();
    if (size.x <= 0.0f || size.y <= 0.0f) continue;
    for (auto& c : n.object->components()) {
      auto* g = dynamic_cast<Graphic*>(c.get());
      if (!g || !g->enabled() || hidden.count(g)) continue;
      GraphicPlacement at{n.screenRect, n.pixelScale, Color(1.0f)};
      if (auto it = tints.find(g); it != tints.end()) at.tint = it->second;
      g->populate(list_, at);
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
