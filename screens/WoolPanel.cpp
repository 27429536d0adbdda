/*
 * Gathers the UIWool counters below uiWoolsParent once, on creation, and forwards RefreshUI to
 * them; with no parent set, the list is empty and a refresh does nothing.
 */
#include "screens/WoolPanel.h"

#include "platform/ComponentRegistry.h"
#include "platform/GameObject.h"

namespace Quorvel {

void WoolPanel::awake() {
  QVBehaviour::awake();
  uiWools.clear();
  if (uiWoolsParent)
    for (UIWool* w : uiWoolsParent->gameObject().getComponentsInChildren<UIWool>()) uiWools.emplace_back(w);
}

void WoolPanel::RefreshUI() {
  for (const kw::Ref<UIWool>& w : uiWools)
    if (w) w->RefreshUI();
}

KW_REGISTER_COMPONENT(WoolPanel) { type.field("uiWoolsParent", &WoolPanel::uiWoolsParent); }

}  // namespace Quorvel
