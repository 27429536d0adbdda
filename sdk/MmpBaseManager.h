#pragma once
// Base of the attribution services started by the attribution manager.
#include <string>

#include "sdk/BaseManager.h"

namespace Quorvel::ZezoDuvuz {

class MmpBaseManager : public BaseManager {
 public:
  virtual void Init() {}
  virtual void SendEvent(const std::string& /*eventName*/) {}
  virtual void SetConsent(bool /*consent*/) {}
};

}  // namespace Quorvel::ZezoDuvuz
