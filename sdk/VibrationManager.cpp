#include "sdk/VibrationManager.h"

#include "platform/ComponentRegistry.h"

namespace Quorvel::ZezoDuvuz {

KW_REGISTER_COMPONENT(VibrationManager) {}

}  // namespace Quorvel::ZezoDuvuz
