#include "platform/ui/Selectable.h"

#include "platform/Engine.h"
#include "platform/GameObject.h"
#include "platform/ui/Graphic.h"
#include "platform/ui/Image.h"
#include "platform/ui/UiSystem.h"

namespace kw {

Graphic* Selectable::tintedGraphic() const {
  if (Graphic* g = targetGraphic.get()) return g;
  return gameObject().getComponent<Graphic>();
}

// From awake to destruction rather than while enabled: a switched-off control still draws
// its target graphic dimmed.
void Selectable::awake() {
  if (auto* ui = engine().system<UiSystem>()) ui->addSelectable(*this);
}

void Selectable::onDestroy() {
  if (auto* ui = engine().system<UiSystem>()) ui->removeSelectable(*this);
}

Image* Selectable::image() const { return dynamic_cast<Image*>(tintedGraphic()); }

Color Selectable::stateTint() const {
  if (!interactable || !enabled()) return disabledColor;
  return held() ? pressedColor : normalColor;
}

}  // namespace kw
