/*
 * Registers the costume fields under string names; Player::SetNewPyjama applies the pieces,
 * colours and scale, while Player::fixedUpdate applies the speed factor.
 */
#include "player/PyjamaCostume.h"

#include "platform/ComponentRegistry.h"
#include "platform/ui/ColorField.h"

namespace Quorvel {

KW_REGISTER_COMPONENT(PyjamaCostume) {
  type.field("costumeElements", &PyjamaCostume::costumeElements)
      .field("colorBody", &PyjamaCostume::colorBody)
      .field("colorBelly", &PyjamaCostume::colorBelly)
      .field("speedMutliplier", &PyjamaCostume::speedMutliplier)
      .field("sizeMultiplier", &PyjamaCostume::sizeMultiplier);
}

}  // namespace Quorvel
