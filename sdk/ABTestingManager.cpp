#include "sdk/ABTestingManager.h"

#include "platform/ComponentRegistry.h"

namespace Quorvel::ZezoDuvuz {

KW_REGISTER_COMPONENT(ABTestingManager) {}

}  // namespace Quorvel::ZezoDuvuz
