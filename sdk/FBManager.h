#pragma once
// Starts the social-network SDK when the configuration names an application. That SDK is
// not part of this build (docs/todo.md); without an application id a warning says so.
#include "sdk/BaseManager.h"

namespace Quorvel::ZezoDuvuz {

class FBManager : public BaseManager {
 protected:
  void awake() override;

 private:
  bool _isEnable = false;
};

}  // namespace Quorvel::ZezoDuvuz
