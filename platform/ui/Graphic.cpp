#include "platform/ui/Graphic.h"

#include "platform/GameObject.h"

namespace kw {

RectTransform* Graphic::rectTransform() const { return gameObject().getComponent<RectTransform>(); }

}  // namespace kw
