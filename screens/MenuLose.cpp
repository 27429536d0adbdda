/*
 * Hands the retry button to WireHome, which does the rest.
 */
#include "screens/MenuLose.h"

#include "platform/ComponentRegistry.h"

namespace Quorvel {

void MenuLose::start() { WireHome(bRetry); }

KW_REGISTER_COMPONENT(MenuLose) { type.field("bRetry", &MenuLose::bRetry); }

}  // namespace Quorvel
