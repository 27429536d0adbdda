#pragma once
// Starts the social-network SDK when the configuration names an application, logs the
// application's activation, and freezes the game while that SDK covers it. Without an
// application id a warning says so and the SDK is never started.
#include "sdk/BaseManager.h"

namespace Quorvel::ZezoDuvuz {

class FBManager : public BaseManager {
 public:
  bool isEnable() const { return _isEnable; }

 protected:
  void awake() override;

 private:
  void InitCallback();
  void OnHideGame(bool isGameShown);

  bool _isEnable = false;
};

}  // namespace Quorvel::ZezoDuvuz
