/*
 * Registers the push-notification component with no fields and no explicit order.
 */
#include "sdk/PushNotificationManager.h"

#include "platform/ComponentRegistry.h"

namespace Quorvel::ZezoDuvuz {

KW_REGISTER_COMPONENT(PushNotificationManager) {}

}  // namespace Quorvel::ZezoDuvuz
