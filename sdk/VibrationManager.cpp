/*
 * Plays one fixed soft haptic impact, ignoring both arguments, and does nothing when the engine
 * has no haptics system.
 */
#include "sdk/VibrationManager.h"

#include "platform/ComponentRegistry.h"
#include "platform/Engine.h"
#include "platform/haptics/HapticsSystem.h"

namespace Quorvel::ZezoDuvuz {

void VibrationManager::SoftImpact(float /*delta*/, const std::string& /*key*/) {
  if (auto* haptics = engine().system<kw::HapticsSystem>()) haptics->play(kw::HapticPreset::SoftImpact);
}

KW_REGISTER_COMPONENT(VibrationManager) {}

}  // namespace Quorvel::ZezoDuvuz
