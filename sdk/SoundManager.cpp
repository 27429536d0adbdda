/*
 * Registers the sound component, which adds nothing to its base class.
 */
#include "sdk/SoundManager.h"

#include "platform/ComponentRegistry.h"

namespace Quorvel::ZezoDuvuz {

KW_REGISTER_COMPONENT(SoundManager) {}

}  // namespace Quorvel::ZezoDuvuz
