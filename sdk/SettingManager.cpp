/*
 * Opens the settings panel by activating the object this component sits on.
 */
#include "sdk/SettingManager.h"

#include "platform/ComponentRegistry.h"
#include "platform/GameObject.h"

namespace Quorvel::ZezoDuvuz {

void SettingManager::Show() { gameObject().setActive(true); }

KW_REGISTER_COMPONENT(SettingManager) {}

}  // namespace Quorvel::ZezoDuvuz
