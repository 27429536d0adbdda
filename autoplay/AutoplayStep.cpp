/*
 * Registers AutoplayStep as a component and ties each of its six public fields to a string name;
 * no value is checked or converted here.
 */
#include "autoplay/AutoplayStep.h"

#include "platform/ComponentRegistry.h"
#include "world/CostumeField.h"

namespace Quorvel {

KW_REGISTER_COMPONENT(AutoplayStep) {
  type.field("action", &AutoplayStep::action)
      .field("target", &AutoplayStep::target)
      .field("costume", &AutoplayStep::costume)
      .field("radius", &AutoplayStep::radius)
      .field("tolerance", &AutoplayStep::tolerance)
      .field("seconds", &AutoplayStep::seconds);
}

}  // namespace Quorvel
