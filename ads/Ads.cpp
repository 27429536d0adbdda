#include "ads/Ads.h"

#include "platform/ComponentRegistry.h"

namespace Quorvel::ZezoDuvuz {

KW_REGISTER_COMPONENT(Ads) {}

}  // namespace Quorvel::ZezoDuvuz
