#pragma once
// The second attribution service; it also supplies install-attribution data to analytics.
// This platform has no outside attribution SDK: once started it records the calls it would
// make (kw::OutsideServices, in the state dump) and keeps the events it was given.
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "sdk/AnalyticsManager.h"
#include "sdk/MmpBaseManager.h"

namespace Quorvel::ZezoDuvuz {

class TenjinManager : public MmpBaseManager {
 public:
  static inline std::string API_KEY;  ///< secret of the outside service, from configuration

  AnalyticsManager::TenjinData tenjinData;

  void Init() override;
  void SendEvent(const std::string& eventName) override;
  void SetConsent(bool consent) override;
  /// The deferred-deep-link answer of the service (null: no data).
  void DeferredDeeplinkCallback(const std::optional<std::map<std::string, std::string>>& data);

  bool started() const { return _tenjin; }
  const std::vector<std::string>& sentEvents() const { return _sentEvents; }
  std::optional<bool> consent() const { return _consent; }

 protected:
  void onApplicationPause(bool paused) override {
    if (!paused) Init();
  }
  void onDestroy() override {}

 private:
  bool _tenjin = false;  ///< stands for the outside SDK's instance handle
  std::vector<std::string> _sentEvents;
  std::optional<bool> _consent;
};

}  // namespace Quorvel::ZezoDuvuz
