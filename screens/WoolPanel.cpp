#include "screens/WoolPanel.h"

#include "platform/ComponentRegistry.h"

namespace Quorvel {

KW_REGISTER_COMPONENT(WoolPanel) {}

}  // namespace Quorvel
