/*
 * Shows the stock of a wool type as count over max and hides the whole counter at zero; its own
 * start and WoolPanel both update it through RefreshUI.
 */
#include "screens/UIWool.h"

#include <string>

#include "data/DataManager.h"
#include "platform/ComponentRegistry.h"
#include "platform/GameObject.h"

namespace Quorvel {

void UIWool::start() {
  if (tWoolNb) _baseColor = tWoolNb->color;
  _colorRead = true;
  RefreshUI();
}

void UIWool::RefreshUI() {
  DataManager* data = dataManager();
  const int n = data ? data->GetWoolBalls(woolID) : 0;
  // A counter hidden before its first frame reads its colour when first refreshed.
  if (!_colorRead && tWoolNb) {
    _baseColor = tWoolNb->color;
    _colorRead = true;
  }
  gameObject().setActive(n > 0);
  if (!tWoolNb) return;
  tWoolNb->text = std::to_string(n) + "/" + std::to_string(max);
  // With max at 20, 19 balls keep the base colour and 20 turn the label green.
  tWoolNb->color = n < max ? _baseColor : kReachedColor;
}

KW_REGISTER_COMPONENT(UIWool) {
  type.field("woolID", &UIWool::woolID).field("tWoolNb", &UIWool::tWoolNb).field("max", &UIWool::max);
}

}  // namespace Quorvel
