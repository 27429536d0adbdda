/*
 * Enters a graphic in the engine's UiSystem when it is enabled and takes it out when disabled;
 * without a UiSystem neither does anything.
 */
#include "platform/ui/Graphic.h"

#include "platform/Engine.h"
#include "platform/GameObject.h"
#include "platform/ui/UiSystem.h"

namespace kw {

RectTransform* Graphic::rectTransform() const { return gameObject().getComponent<RectTransform>(); }

void Graphic::onEnable() {
  if (auto* ui = engine().system<UiSystem>()) ui->addGraphic(*this);
}

void Graphic::onDisable() {
  if (auto* ui = engine().system<UiSystem>()) ui->removeGraphic(*this);
}

}  // namespace kw
