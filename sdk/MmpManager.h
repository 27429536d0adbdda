#pragma once
// The attribution manager: lists the enabled attribution services on creation, starts
// them when the ads controller asks, and forwards the milestone events to them.
#include <string>
#include <vector>

#include "platform/Event.h"
#include "sdk/AdjustManager.h"
#include "sdk/BaseManager.h"
#include "sdk/TenjinManager.h"

namespace Quorvel::ZezoDuvuz {

class MmpManager : public BaseManager {
 public:
  /// Raised once the enabled services have been started.
  kw::Event<> OnMmpsInit;
  kw::Ref<AdjustManager> adjustManager;
  /// Also read by analytics for its data, so present even when disabled.
  kw::Ref<TenjinManager> tenjinManager;

  /// Activates and starts every enabled service in list order, then raises OnMmpsInit.
  void Init();
  void SendEvent(const std::string& eventName);
  void SetConsent(bool consent);
  const std::vector<kw::Ref<MmpBaseManager>>& services() const { return _mmps; }

 protected:
  void awake() override;

 private:
  std::vector<kw::Ref<MmpBaseManager>> _mmps;
};

}  // namespace Quorvel::ZezoDuvuz
