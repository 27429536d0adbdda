#pragma once
// The SDK's haptics front end: nine feedback operations, each one preset of the platform's
// haptics, guarded by the configuration switch and the player's setting and throttled per
// operation and caller key on scaled time.
#include <map>
#include <string>

#include "platform/haptics/HapticPreset.h"
#include "sdk/BaseManager.h"

namespace Quorvel::ZezoDuvuz {

class VibrationManager : public BaseManager {
 public:
  // `delta`: s of scaled time before the same operation and key may fire again.
  void Selection(float delta = 0.03f, const std::string& key = "");
  void Success(float delta = 0.03f, const std::string& key = "");
  void Warning(float delta = 0.03f, const std::string& key = "");
  void Failure(float delta = 0.03f, const std::string& key = "");
  void LightImpact(float delta = 0.03f, const std::string& key = "");
  void MediumImpact(float delta = 0.03f, const std::string& key = "");
  void HeavyImpact(float delta = 0.03f, const std::string& key = "");
  void RigidImpact(float delta = 0.03f, const std::string& key = "");
  void SoftImpact(float delta = 0.03f, const std::string& key = "");
  /// Heavy above 0.66, medium above 0.33, light otherwise.
  void SmartImpact(float impact, float delta = 0.03f, const std::string& key = "");

 private:
  void _VibrationCheck(kw::HapticPreset preset, float delta, const std::string& key);
  void _Vibration(kw::HapticPreset preset, float delta, const std::string& key);

  std::map<std::string, double> _vibrations;  ///< throttle key -> s of scaled time it may fire again
};

}  // namespace Quorvel::ZezoDuvuz
