#include "sdk/I18nManager.h"

#include "platform/ComponentRegistry.h"

namespace Quorvel::ZezoDuvuz {

KW_REGISTER_COMPONENT(I18nManager) {}

}  // namespace Quorvel::ZezoDuvuz
