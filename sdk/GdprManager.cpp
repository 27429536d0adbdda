#include "sdk/GdprManager.h"

#include "platform/ComponentRegistry.h"

namespace Quorvel::ZezoDuvuz {

KW_REGISTER_COMPONENT(GdprManager) {}

}  // namespace Quorvel::ZezoDuvuz
