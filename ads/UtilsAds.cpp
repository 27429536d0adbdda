/*
 * Builds and sends the box's three GET requests. GetUrl() reads the promotion held by the Ads box,
 * so a report names the promotion last delivered, and a request for a new one names its
 * predecessor. Only RequestAd() reads the answer; the two reports pass no callback.
 */
#include "ads/UtilsAds.h"

#include "ads/Ads.h"
#include "platform/ComponentRegistry.h"
#include "sdk/QVManager.h"
#include "sdk/RequestManager.h"

namespace Quorvel::ZezoDuvuz {

std::string UtilsAds::GetUrl(const std::string& action) const {
  std::string extra;
  if (Ads* box = crossPromo(); box && box->ad) {
    const AdJson& a = *box->ad;
    // Only the key is free text and needs escaping; the ids are integers.
    extra = "&ads_game_key=" + RequestManager::Escape(text(a.game_key)) + "&ads_game_id=" + std::to_string(a.game_id) +
            "&ads_device_id=" + std::to_string(a.device_id) + "&ads_video_id=" + std::to_string(a.video_id);
  }
  QVManager* qv = qvManager();
  return qv && qv->requestManager ? qv->requestManager->GetUrl("ads/" + action, extra) : std::string();
}

void UtilsAds::RequestAd(OnComplete action) {
  QVManager* qv = qvManager();
  if (!qv || !qv->qvConfig || text(qv->qvConfig->gameQvId).empty() || !qv->requestManager) return;
  qv->requestManager->SendGet(GetUrl("request"), [action](const std::optional<std::string>& response) {
    if (!action) return;
    // No response and an unreadable one both become null, so Ads::OnAd() has a single failure case
    // to retry.
    std::optional<AdJson> ad = response ? JsonToObject<AdJson>(*response) : std::nullopt;
    action(ad);
  });
}

void UtilsAds::DisplayAd() {
  QVManager* qv = qvManager();
  if (qv && qv->requestManager) qv->requestManager->SendGet(GetUrl("display"), nullptr);
}

void UtilsAds::ClickAd() {
  QVManager* qv = qvManager();
  if (qv && qv->requestManager) qv->requestManager->SendGet(GetUrl("click"), nullptr);
}

KW_REGISTER_COMPONENT(UtilsAds) {}

}  // namespace Quorvel::ZezoDuvuz
