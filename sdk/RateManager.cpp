#include "sdk/RateManager.h"

#include "platform/ComponentRegistry.h"

namespace Quorvel::ZezoDuvuz {

KW_REGISTER_COMPONENT(RateManager) {}

}  // namespace Quorvel::ZezoDuvuz
