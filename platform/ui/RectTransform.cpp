#include "platform/ui/RectTransform.h"

#include "platform/ComponentRegistry.h"
#include "platform/Engine.h"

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

KW_REGISTER_COMPONENT(RectTransform) {
  type.field("anchorMin", &RectTransform::anchorMin)
      .field("anchorMax", &RectTransform::anchorMax)
      .field("pivot", &RectTransform::pivot)
      .field("anchoredPosition", &RectTransform::anchoredPosition)
      .field("sizeDelta", &RectTransform::sizeDelta);
}

}  // namespace kw
