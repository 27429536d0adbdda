/*
 * Drives the home screen. Play switches the game to Playing once the interstitial step has run,
 * while settings open at once with no ad in between. On every frame the screen also asks for an
 * internet check, except while an ad is up.
 */
#include "screens/MenuHome.h"

#include "ads/AdsManager.h"
#include "core/Game.h"
#include "platform/ComponentRegistry.h"
#include "platform/ui/Navigation.h"
#include "player/Player.h"
#include "screens/Interstitial.h"
#include "screens/SettingManager.h"
#include "sdk/NoInternetManager.h"
#include "sdk/QVManager.h"

namespace Quorvel {

void MenuHome::start() {
  if (bPlay)
    bPlay->onClick.add(*this, [this] {
      // The ad flow may run the step later: by then the screen may be gone.
      kw::Ref<MenuHome> self(this);
      ThroughInterstitial(qvManager(), [self] {
        if (!self) return;
        if (Game* g = self->game()) g->setState(Game::States::Playing);
        // The state changes first and the player is stopped after it, so the stop applies to the
        // state just entered.
        if (Player* p = self->player()) p->Stop();
      });
    });
  if (bSetting)
    bSetting->onClick.add(*this, [this] {
      if (!qvManager()) return;
      if (auto* settings = qvManager()->settingManager.get()) settings->Show();
    });
  // Enter plays; Escape does nothing here (no back button).
  if (kw::Navigation* nav = kw::Navigation::of(engine()); nav && bPlay) nav->addMainButton(gameObject(), *bPlay);
}

void MenuHome::lateUpdate() {
  ZezoDuvuz::QVManager* qv = qvManager();
  if (!qv) return;
  // A visible interstitial or rewarded ad puts the check off, so it cannot interfere with the ad;
  // it resumes on the first frame after the ad is gone.
  if (qv->adsManager && qv->adsManager->IsInterstitialOrRewardedVisible()) return;
  if (qv->noInternetManager) qv->noInternetManager->CheckInternet();
}

KW_REGISTER_COMPONENT(MenuHome) { type.field("bPlay", &MenuHome::bPlay).field("bSetting", &MenuHome::bSetting); }

}  // namespace Quorvel
