/*
 * Keeps the state of the second attribution service and records the calls it would receive. Init
 * opens the gate: until it has run, events and consent choices are discarded, not queued. The
 * deep-link answer takes a separate way into the attribution data and does not depend on Init.
 */
#include "sdk/TenjinManager.h"

#include <algorithm>
#include <cctype>

#include "platform/ComponentRegistry.h"
#include "platform/Engine.h"
#include "platform/services/OutsideServices.h"

namespace Quorvel::ZezoDuvuz {

namespace {
void record(kw::Engine& engine, const char* call, const std::string& detail = {}) {
  if (auto* services = engine.system<kw::OutsideServices>()) services->record("attribution.second", call, detail);
}
}  // namespace

void TenjinManager::Init() {
  // Init also runs on each resume through onApplicationPause; this check keeps the start calls
  // from being recorded again.
  if (_tenjin) return;
  _tenjin = true;
  // The instance, the connection, the deep-link request (the stand-in never answers it)
  // and the revenue subscription, as the outside SDK would be asked; never the key.
  record(engine(), "instance");
  record(engine(), "connect");
  record(engine(), "deferred deeplink request");
  record(engine(), "subscribe impression revenue");
}

void TenjinManager::SendEvent(const std::string& eventName) {
  // Events before the start are dropped, as the outside service would.
  if (!_tenjin) return;
  _sentEvents.push_back(eventName);
  record(engine(), "event", eventName);
}

void TenjinManager::SetConsent(bool consent) {
  if (!_tenjin) return;
  _consent = consent;
  record(engine(), consent ? "opt in" : "opt out");
}

void TenjinManager::DeferredDeeplinkCallback(const std::optional<std::map<std::string, std::string>>& data) {
  // Set for a null answer too, which tells "answered without data" from "not answered yet".
  tenjinData.is_init = true;
  if (!data) return;
  auto copy = [&](const char* key, std::optional<std::string>& field) {
    // A key missing from the answer leaves the field's earlier value in place.
    if (auto it = data->find(key); it != data->end()) field = it->second;
  };
  copy("advertising_id", tenjinData.advertising_id);
  copy("ad_network", tenjinData.ad_network);
  copy("campaign_id", tenjinData.campaign_id);
  copy("campaign_name", tenjinData.campaign_name);
  copy("site_id", tenjinData.site_id);
  copy("referrer", tenjinData.referrer);
  copy("deferred_deeplink_url", tenjinData.deferred_deeplink_url);
  auto flag = [&](const char* key, bool& field) {
    auto it = data->find(key);
    if (it == data->end()) return;
    std::string v = it->second;
    std::transform(v.begin(), v.end(), v.begin(), [](unsigned char c) { return std::tolower(c); });
    // "True" and "TRUE" count as true; other text, such as "1", gives false.
    field = v == "true";
  };
  flag("clicked_tenjin_link", tenjinData.clicked_tenjin_link);
  flag("is_first_session", tenjinData.is_first_session);
}

KW_REGISTER_COMPONENT(TenjinManager) {}

}  // namespace Quorvel::ZezoDuvuz
