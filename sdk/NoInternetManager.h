#pragma once
// A blocking screen shown while the device has no network.
#include "platform/GameObject.h"
#include "sdk/BaseManager.h"

namespace Quorvel::ZezoDuvuz {

class NoInternetManager : public BaseManager {
 public:
  kw::Ref<kw::GameObject> canvas;  ///< the no-internet screen

  /// Shows the screen exactly while the device reports no network.
  void CheckInternet();

 protected:
  void awake() override;
};

}  // namespace Quorvel::ZezoDuvuz
