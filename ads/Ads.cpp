/*
 * Runs a cross-promotion box from request to click. start() asks utilsAds for a promotion, OnAd()
 * stores it and prepares its video, and update() calls Play() once Show() has raised _willShow and
 * the video is prepared, so the two may come in either order. _needRequesting links the ends of
 * the cycle: a request clears it, and a failed reply or a play sets it again, which lets the next
 * Hide() fetch a replacement. Hiding moves the button off screen instead of deactivating it.
 */
#include "ads/Ads.h"

#include "platform/ComponentRegistry.h"
#include "platform/Engine.h"
#include "platform/Log.h"
#include "platform/Transform.h"
#include "platform/services/Browser.h"
#include "platform/ui/Button.h"
#include "platform/ui/RawImage.h"
#include "platform/ui/RectTransform.h"
#include "platform/ui/Text.h"
#include "platform/video/VideoPlayer.h"
#include "sdk/QVConfig.h"
#include "sdk/RequestManager.h"

namespace Quorvel::ZezoDuvuz {

void Ads::awake() {
  BaseManager::awake();
  MoveOffScreen();
}

void Ads::start() {
  if (button) {
    button->onClick.add(*this, [this] {
      if (utilsAds) utilsAds->ClickAd();
      if (ad && ad->link) kw::openURL(engine(), *ad->link);
    });
  }
  RequestAd();
}

// The flag is cleared before sending, so a second call sends nothing until a failed reply or a
// Play() raises it again. The callback tests its Ref, since the reply may come after this
// component is gone.
void Ads::RequestAd() {
  if (!_needRequesting || !utilsAds) return;
  _needRequesting = false;
  kw::Ref<Ads> self = this;
  utilsAds->RequestAd([self](const std::optional<AdJson>& promotion) {
    if (self) self->OnAd(promotion);
  });
}

void Ads::OnAd(const std::optional<AdJson>& promotion) {
  if (!promotion) {
    _needRequesting = true;
    // The flag has to be raised before the retry, or RequestAd() would return at its first line
    // five seconds later.
    invokeNamed("RequestAd", 5.0f, [this] { RequestAd(); });
    return;
  }
  ad = promotion;
  const std::string video = text(ad->video);
  // The address comes from a server's reply: never a path on this device, and plain http
  // only to the development server on the local machine.
  const bool web = video.starts_with("https://") || (RequestManager::DEV_MODE && video.starts_with("http://"));
  if (!web) {
    kw::log::error("[ZezoDuvuz] cross-promotion video refused (an https address is needed): " + video);
  } else if (videoPlayer) {
    videoPlayer->allowFiles = false;
    videoPlayer->url = video;
    videoPlayer->prepare();
  }
  if (nameGame) nameGame->text = text(ad->name);
}

void Ads::update() {
  if (_willShow && videoPlayer && videoPlayer->isPrepared()) Play();
  if (button && button->gameObject().activeInHierarchy() && view && videoPlayer) view->texture = videoPlayer->texture();
}

void Ads::Show() { _willShow = true; }

void Ads::Play() {
  if (button) {
    button->gameObject().transform().setLocalPosition(glm::vec3(0.0f));
    if (auto* rect = button->gameObject().getComponent<kw::RectTransform>()) rect->setAnchoredPosition(glm::vec2(0.0f));
  }
  _shown = true;
  if (utilsAds) utilsAds->DisplayAd();
  if (videoPlayer) videoPlayer->play();
  _willShow = false;
  _needRequesting = true;
}

void Ads::Hide() {
  // After a Play() the flag is up and a new promotion is fetched; with no play since the last
  // request, nothing is sent.
  if (button && button->gameObject().activeInHierarchy()) RequestAd();
  _willShow = false;
  MoveOffScreen();
}

void Ads::MoveOffScreen() {
  _shown = false;
  if (!button) return;
  button->gameObject().transform().setLocalPosition(glm::vec3(-10000.0f, 0.0f, 0.0f));
  // Before the first layout a moved Transform is not taken over: the layout places the box
  // from its anchored position, so that has to leave the screen too.
  if (auto* rect = button->gameObject().getComponent<kw::RectTransform>()) rect->setAnchoredPosition({-10000.0f, 0.0f});
}

KW_REGISTER_COMPONENT(Ads) {
  type.field("utilsAds", &Ads::utilsAds)
      .field("videoPlayer", &Ads::videoPlayer)
      .field("view", &Ads::view)
      .field("nameGame", &Ads::nameGame)
      .field("button", &Ads::button);
}

}  // namespace Quorvel::ZezoDuvuz
