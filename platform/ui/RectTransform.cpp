#include "platform/ui/RectTransform.h"

#include "platform/ComponentRegistry.h"
#include "platform/Engine.h"
#include "platform/GameObject.h"
#include "platform/ui/UiSystem.h"

namespace kw {

Tween RectTransform::tweenAnchoredPosition(glm::vec2 end, float duration) {
  auto start = std::make_shared<glm::vec2>(0.0f);
  return engine().tweens().to(*this, duration, [this, start, end](float t, bool first) {
    if (first) *start = anchoredPosition;
    anchoredPosition = *start + (end - *start) * t;
  });
}

Tween RectTransform::tweenSizeDelta(glm::vec2 end, float duration) {
  auto start = std::make_shared<glm::vec2>(0.0f);
  return engine().tweens().to(*this, duration, [this, start, end](float t, bool first) {
    if (first) *start = sizeDelta;
    sizeDelta = *start + (end - *start) * t;
  });
}

void RectTransform::awake() {
  // Where the Transform stands once the content is loaded is the layout's own; a move from
  // here on, before the first layout too, is taken over like one made later.
  tf_ = &transform();
  written_ = transform().localPosition();
  hasWritten_ = true;
  if (auto* ui = engine().system<UiSystem>()) ui->addRect(*this);
}

void RectTransform::onDestroy() {
  if (auto* ui = engine().system<UiSystem>()) ui->removeRect(*this);
}

RectTransform::Seen RectTransform::seenNow() const {
  const Transform& t = transform();
  return {anchorMin,
          anchorMax,
          pivot,
          anchoredPosition,
          sizeDelta,
          t.version(),
          t.hierarchyVersion(),
          gameObject().activeInHierarchy()};
}

KW_REGISTER_COMPONENT(RectTransform) {
  type.field("anchorMin", &RectTransform::anchorMin)
      .field("anchorMax", &RectTransform::anchorMax)
      .field("pivot", &RectTransform::pivot)
      .field("anchoredPosition", &RectTransform::anchoredPosition)
      .field("sizeDelta", &RectTransform::sizeDelta);
}

}  // namespace kw
