#include "platform/ui/RectTransform.h"

#include "platform/ComponentRegistry.h"
#include "platform/Engine.h"
#include "platform/GameObject.h"
#include "platform/ui/UiSystem.h"

namespace kw {

Tween RectTransform::tweenAnchoredPosition(glm::vec2 end, float duration) {
  auto start = std::make_shared<glm::vec2>(0.0f);
  return engine().tweens().to(*this, duration, [this, start, end](float t, bool first) {
    if (first) *start = anchoredPosition_;
    setAnchoredPosition(*start + (end - *start) * t);
  });
}

Tween RectTransform::tweenSizeDelta(glm::vec2 end, float duration) {
  auto start = std::make_shared<glm::vec2>(0.0f);
  return engine().tweens().to(*this, duration, [this, start, end](float t, bool first) {
    if (first) *start = sizeDelta_;
    setSizeDelta(*start + (end - *start) * t);
  });
}

void RectTransform::changed() {
  if (queued_ || !ui_) return;
  queued_ = true;
  ui_->rectChanged(*this);
}

void RectTransform::awake() {
  // Where the Transform stands once the content is loaded is the layout's own; a move from
  // here on, before the first layout too, is taken over like one made later.
  written_ = transform().localPosition();
  hasWritten_ = true;
  watch_.owner = this;
  tf_ = &transform();
  ui_ = engine().system<UiSystem>();
  if (ui_) ui_->addRect(*this);
}

// Shown or hidden: the elements laid out are not the same.
void RectTransform::onEnable() {
  if (ui_) ui_->treeChanged();
}

void RectTransform::onDisable() {
  if (ui_) ui_->treeChanged();
}

void RectTransform::onDestroy() {
  watch_.watch(nullptr);
  if (ui_) ui_->removeRect(*this);
  ui_ = nullptr;
}

/// The content's names of the fields.
struct RectTransformFields {
  static void describe(TypeBuilder<RectTransform>& type) {
    type.field("anchorMin", &RectTransform::anchorMin_)
        .field("anchorMax", &RectTransform::anchorMax_)
        .field("pivot", &RectTransform::pivot_)
        .field("anchoredPosition", &RectTransform::anchoredPosition_)
        .field("sizeDelta", &RectTransform::sizeDelta_);
  }
};

KW_REGISTER_COMPONENT(RectTransform) { RectTransformFields::describe(type); }

}  // namespace kw
