#include "sdk/RequestManager.h"

#include "platform/ComponentRegistry.h"

namespace Quorvel::ZezoDuvuz {

KW_REGISTER_COMPONENT(RequestManager) {}

}  // namespace Quorvel::ZezoDuvuz
