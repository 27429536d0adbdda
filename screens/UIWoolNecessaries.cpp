/*
 * Shows whether the stock of a wool type meets a pyjama's requirement and supplies the cloth
 * colour. Covered compares the current stock on each call, and RefreshUI turns the answer into a
 * cross or a tick when the row is enabled.
 */
#include "screens/UIWoolNecessaries.h"

#include <string>

#include "data/DataManager.h"
#include "platform/ComponentRegistry.h"
#include "platform/Transform.h"
#include "platform/ui/Image.h"

namespace Quorvel {

void UIWoolNecessaries::ReadColor() const {
  const kw::Transform* first = transform().childCount() > 0 ? transform().child(0) : nullptr;
  if (kw::Image* image = first ? first->gameObject().getComponent<kw::Image>() : nullptr) _pyjamaColor = image->color;
  // Set even when no image is found, so pyjamaColor does not search again; the colour then keeps
  // its earlier value, white by default.
  _colorRead = true;
}

void UIWoolNecessaries::start() { ReadColor(); }

// A row that never showed (its pyjama unlocked before the inventory was first opened) still
// gives the cloth its colour.
glm::vec4 UIWoolNecessaries::pyjamaColor() const {
  if (!_colorRead) ReadColor();
  return _pyjamaColor;
}

void UIWoolNecessaries::onEnable() { RefreshUI(); }

bool UIWoolNecessaries::Covered() const {
  DataManager* data = dataManager();
  // No data manager counts as a stock of 0, which still covers a need of 0.
  return (data ? data->GetWoolBalls(woolID) : 0) >= woolNecessariesNb;
}

void UIWoolNecessaries::RefreshUI() {
  const bool covered = Covered();
  if (iCross) iCross->setActive(!covered);
  if (iValidate) iValidate->setActive(covered);
  if (tWoolNecessariesNb) tWoolNecessariesNb->text = std::to_string(woolNecessariesNb);
}

KW_REGISTER_COMPONENT(UIWoolNecessaries) {
  type.field("woolNecessariesNb", &UIWoolNecessaries::woolNecessariesNb)
      .field("woolID", &UIWoolNecessaries::woolID)
      .field("tWoolNecessariesNb", &UIWoolNecessaries::tWoolNecessariesNb)
      .field("iCross", &UIWoolNecessaries::iCross)
      .field("iValidate", &UIWoolNecessaries::iValidate);
}

}  // namespace Quorvel
