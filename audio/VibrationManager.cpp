/*
 * Each feedback call pairs a preset with a throttle key and passes them to _VibrationCheck, which
 * drops the call when vibration is off or the key is still blocked. What passes goes to
 * _Vibration, which records the next allowed time and plays the preset.
 */
#include "audio/VibrationManager.h"

#include "data/QVDataManager.h"
#include "platform/ComponentRegistry.h"
#include "platform/Engine.h"
#include "platform/haptics/HapticsSystem.h"
#include "sdk/QVManager.h"

namespace Quorvel::ZezoDuvuz {

// The prefix keeps operations apart: an empty key gives "Selection-", which does not block
// "Success-".
void VibrationManager::Selection(float delta, const std::string& key) {
  _VibrationCheck(kw::HapticPreset::Selection, delta, "Selection-" + key);
}
void VibrationManager::Success(float delta, const std::string& key) {
  _VibrationCheck(kw::HapticPreset::Success, delta, "Success-" + key);
}
void VibrationManager::Warning(float delta, const std::string& key) {
  _VibrationCheck(kw::HapticPreset::Warning, delta, "Warning-" + key);
}
void VibrationManager::Failure(float delta, const std::string& key) {
  _VibrationCheck(kw::HapticPreset::Failure, delta, "Failure-" + key);
}
void VibrationManager::LightImpact(float delta, const std::string& key) {
  _VibrationCheck(kw::HapticPreset::LightImpact, delta, "LightImpact-" + key);
}
void VibrationManager::MediumImpact(float delta, const std::string& key) {
  _VibrationCheck(kw::HapticPreset::MediumImpact, delta, "MediumImpact-" + key);
}
void VibrationManager::HeavyImpact(float delta, const std::string& key) {
  _VibrationCheck(kw::HapticPreset::HeavyImpact, delta, "HeavyImpact-" + key);
}
void VibrationManager::RigidImpact(float delta, const std::string& key) {
  _VibrationCheck(kw::HapticPreset::RigidImpact, delta, "RigidImpact-" + key);
}
void VibrationManager::SoftImpact(float delta, const std::string& key) {
  _VibrationCheck(kw::HapticPreset::SoftImpact, delta, "SoftImpact-" + key);
}

// Both limits are strict: 0.5 gives medium, and 0.33 itself gives light. The throttle is shared
// with direct calls, so a HeavyImpact with the same key can hold back a strong SmartImpact.
void VibrationManager::SmartImpact(float impact, float delta, const std::string& key) {
  if (impact > 0.66f)
    HeavyImpact(delta, key);
  else if (impact > 0.33f)
    MediumImpact(delta, key);
  else
    LightImpact(delta, key);
}

void VibrationManager::_VibrationCheck(kw::HapticPreset preset, float delta, const std::string& key) {
  QVManager* qv = qvManager();
  if (!qv || !qv->qvConfig || !qv->qvConfig->Vibration) return;
  if (!qv->dataManager || !qv->dataManager->GetVibration()) return;
  auto it = _vibrations.find(key);
  // A key with no entry has not fired yet and passes at once.
  if (it != _vibrations.end() && engine().time().time < it->second) return;
  _Vibration(preset, delta, key);
}

void VibrationManager::_Vibration(kw::HapticPreset preset, float delta, const std::string& key) {
  // Stored before the haptics system is looked up, so the throttle runs even where there is none.
  _vibrations[key] = engine().time().time + delta;
  if (kw::HapticsSystem* haptics = engine().system<kw::HapticsSystem>()) haptics->play(preset);
}

KW_REGISTER_COMPONENT(VibrationManager) {}

}  // namespace Quorvel::ZezoDuvuz
