/*
 * Works out how many pixels a canvas unit covers, and joins or leaves the UiSystem's canvases as
 * the component is enabled or disabled.
 */
#include "platform/ui/Canvas.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "platform/ComponentRegistry.h"
#include "platform/Engine.h"
#include "platform/Transform.h"
#include "platform/ui/EnumField.h"
#include "platform/ui/UiSystem.h"

namespace kw {

float Canvas::scaleFor(glm::vec2 screen) const {
  if (scaleMode == ScaleMode::ConstantPixelSize) return scaleFactor > 0.0f ? scaleFactor : 1.0f;
  // Zero or negative sizes would put a division by zero or an invalid logarithm into the scale.
  if (referenceResolution.x <= 0.0f || referenceResolution.y <= 0.0f || screen.x <= 0.0f || screen.y <= 0.0f)
    return 1.0f;
  const float match = std::clamp(matchWidthOrHeight, 0.0f, 1.0f);
  const float logW = std::log2(screen.x / referenceResolution.x);
  const float logH = std::log2(screen.y / referenceResolution.y);
  // Blending logarithms makes opposite ratios cancel: a 2496 x 1344 screen against 1248 x 2688
  // gives 1 and -1, so a match of 0.5 yields scale 1, where averaging 2 and 0.5 would give 1.25.
  return std::exp2(logW + (logH - logW) * match);
}

Canvas::Seen Canvas::seenNow() const {
  // Positional, so the values must follow the order of Seen's members.
  return {scaleMode, referenceResolution, matchWidthOrHeight, scaleFactor, sortingOrder, transform().version()};
}

void Canvas::onEnable() {
  if (auto* ui = engine().system<UiSystem>()) ui->addCanvas(*this);
}

void Canvas::onDisable() {
  if (auto* ui = engine().system<UiSystem>()) ui->removeCanvas(*this);
}

template <>
struct FieldCodec<Canvas::ScaleMode> {
  static bool read(JsonView in, Canvas::ScaleMode& out, LoadContext&, std::string& err) {
    // Same order as ScaleMode, since a name's index becomes the value.
    static constexpr std::array<const char*, 2> names = {"ConstantPixelSize", "ScaleWithScreenSize"};
    return readEnumField(in, out, names, err);
  }
};

KW_REGISTER_COMPONENT(Canvas) {
  type.field("scaleMode", &Canvas::scaleMode)
      .field("referenceResolution", &Canvas::referenceResolution)
      .field("matchWidthOrHeight", &Canvas::matchWidthOrHeight)
      .field("scaleFactor", &Canvas::scaleFactor)
      .field("sortingOrder", &Canvas::sortingOrder);
}

}  // namespace kw
