#include "platform/ui/Selectable.h"

#include "platform/GameObject.h"
#include "platform/ui/Graphic.h"
#include "platform/ui/Image.h"

namespace kw {

Graphic* Selectable::tintedGraphic() const {
  if (Graphic* g = targetGraphic.get()) return g;
  return gameObject().getComponent<Graphic>();
}

Image* Selectable::image() const { return dynamic_cast<Image*>(tintedGraphic()); }

Color Selectable::stateTint() const {
  if (!interactable || !enabled()) return disabledColor;
  return held() ? pressedColor : normalColor;
}

}  // namespace kw
