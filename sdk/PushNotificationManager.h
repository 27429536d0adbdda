#pragma once
// Push-notification status: nothing to report on this platform.
#include <string>

#include "sdk/BaseManager.h"

namespace Quorvel::ZezoDuvuz {

class PushNotificationManager : public BaseManager {
 public:
  std::string GetStatus() const { return ""; }
  void DeleteNotification(const std::string& /*key*/) {}
};

}  // namespace Quorvel::ZezoDuvuz
