#include "player/Character.h"

#include "platform/ComponentRegistry.h"

namespace Quorvel {

KW_REGISTER_COMPONENT(Character) {}

}  // namespace Quorvel
