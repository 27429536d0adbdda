/*
 * Forwards name shortening to the platform layer, so the header needs no platform/TypeName.h.
 */
#include "audio/QvSceneObjectExtensions.h"

#include "platform/TypeName.h"

namespace Quorvel::ZezoDuvuz {

std::string QvSceneObjectExtensions::ShortTypeName(const char* mangled) { return kw::shortTypeName(mangled); }

}  // namespace Quorvel::ZezoDuvuz
