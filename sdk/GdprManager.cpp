/*
 * Runs the consent dialog in up to three steps. awake() builds the privacy links, hides the dialog
 * and wires the buttons, so it has to come before Show(). Show() loads the stored answers into the
 * toggles, keeps the caller's action and opens the first step. Accept() and Confirm() store both
 * answers and end in Close(), which runs that action.
 */
#include "sdk/GdprManager.h"

#include "data/QVDataManager.h"
#include "platform/ComponentRegistry.h"
#include "platform/Engine.h"
#include "platform/Log.h"
#include "platform/services/Browser.h"
#include "platform/ui/Button.h"
#include "platform/ui/Navigation.h"
#include "platform/ui/Text.h"
#include "platform/ui/Toggle.h"
#include "sdk/QVManager.h"

namespace Quorvel::ZezoDuvuz {

// The flag at the end of each entry decides whether InitPrivacies() makes a row for it; entries
// with false stay in the list unseen.
GdprManager::GdprManager() {
  privacies = {
      {"AdColony", "https://www.adcolony.com/privacy-policy/", true},
      {"Amazon", "https://advertising.amazon.com/legal/privacy-notice", false},
      {"AppLovin", "https://www.applovin.com/privacy/", true},
      {"Facebook", "https://www.facebook.com/about/privacy/update", true},
      {"Fyber", "https://www.fyber.com/services-privacy-statement/", true},
      {"Google", "https://policies.google.com/privacy", true},
      {"InMobi", "https://www.inmobi.com/privacy-policy/", true},
      {"IronSource", "https://developers.is.com/ironsource-mobile/air/ironsource-mobile-privacy-policy/", true},
      {"Line", "https://line.me/en/terms/policy/", true},
      {"Mintegral", "https://www.mintegral.com/en/privacy/", true},
      {"MyTarget", "https://legal.my.com/us/mytarget/privacy/", true},
      {"ByteDance", "https://www.bytedance.com/en/privacy", true},
      {"Smaato", "https://www.smaato.com/privacy/", false},
      {"TapJoy", "https://www.tapjoy.com/legal/players/privacy-policy/", false},
      {"Tenjin", "https://www.tenjin.com/privacy/", true},
      {"TikTok", "https://www.tiktok.com/legal/privacy-policy", true},
      {"Unity Ads", "https://unity.com/legal/privacy-policy", true},
      {"Vungle", "https://vungle.com/privacy/", true},
  };
}

void GdprManager::awake() {
  BaseManager::awake();
  InitPrivacies();
  HideAllSteps();
  ReplaceProductName();
  // Buttons missing from the scene are skipped.
  auto wire = [this](kw::Ref<kw::Button>& b, void (GdprManager::*fn)()) {
    if (b) b->onClick.add(*this, [this, fn] { (this->*fn)(); });
  };
  wire(bS1Accept, &GdprManager::Accept);
  // This button stores nothing, it only leads on. An answer other than yes can be stored only by
  // Confirm(), through the toggles.
  wire(bS1No, &GdprManager::ShowStep2);
  wire(bS2Accept, &GdprManager::Accept);
  wire(bS2Next, &GdprManager::ShowStep3);
  wire(bS3Accept, &GdprManager::Confirm);
  wire(bS3Back, &GdprManager::ShowStep2);
  // On a desktop Enter accepts on each step; Escape goes back from the last step and
  // otherwise does nothing: the question wants an answer.
  if (kw::Navigation* nav = kw::Navigation::of(engine())) {
    const std::pair<kw::Ref<kw::GameObject>*, kw::Ref<kw::Button>*> steps[] = {
        {&step1, &bS1Accept}, {&step2, &bS2Accept}, {&step3, &bS3Accept}};
    for (auto [step, accept] : steps) {
      if (!*step) continue;
      nav->addPanel(**step, *step == step3 ? bS3Back.get() : nullptr);
      if (*accept) nav->addMainButton(**step, **accept);
    }
  }
}

void GdprManager::ReplaceProductName() {
  const std::string& product = engine().app().productName;
  for (auto& t : texts) {
    if (!t) continue;
    std::string& s = t->text;
    // The search resumes behind the inserted name, so a product name that itself holds the
    // placeholder can't loop forever. In "Play [GAME]!" with the name "Wool", the match is at 5
    // and the search goes on at 9.
    for (size_t at = s.find("[GAME]"); at != std::string::npos; at = s.find("[GAME]", at + product.size()))
      s.replace(at, 6, product);
  }
}

// Each call appends a full set of rows, so it is meant to run once, from awake().
void GdprManager::InitPrivacies() {
  if (!pfBPrivacy || !gridPrivacies) return;
  for (const Privacy& p : privacies) {
    if (!p.display) continue;
    kw::InstantiateResult row =
        kw::instantiate(engine().scene(), engine().resources(), *pfBPrivacy, &gridPrivacies->transform());
    if (!row.root) continue;
    row.root->setActive(true);
    row.root->setName(p.label);
    if (kw::Text* label = row.root->getComponentInChildren<kw::Text>(true)) label->text = p.label;
    if (kw::Button* button = row.root->getComponentInChildren<kw::Button>(true)) {
      // The listener gets its own copy of the link and the engine pointer, so it depends neither
      // on the list entry nor on this manager.
      std::string link = p.link;
      kw::Engine* e = &engine();
      button->onClick.add([e, link] { kw::openURL(*e, link); });
    }
  }
}

void GdprManager::Show(std::function<void()> action) {
  QVManager* qv = qvManager();
  QVDataManager* data = qv ? qv->dataManager.get() : nullptr;
  // Set without notifying, so that loading the stored answers doesn't look like a change made by
  // the player. Without a data manager both toggles start on.
  if (togAnalytics) togAnalytics->setIsOnWithoutNotify(data ? data->GetGdprAnalytics() : true);
  if (togAds) togAds->setIsOnWithoutNotify(data ? data->GetGdprAds() : true);
  // Replaces an action still waiting from an earlier Show(), which then never runs.
  _action = std::move(action);
  ShowStep(step1.get());
}

// Hiding everything first keeps at most one step visible, whichever was open before. That also
// turns the canvas off, so it has to be turned on again afterwards.
void GdprManager::ShowStep(kw::GameObject* step) {
  HideAllSteps();
  if (canvas) canvas->setActive(true);
  if (step) step->setActive(true);
  // Texts are translated when their step first shows, which brings the placeholder back.
  ReplaceProductName();
}

void GdprManager::HideAllSteps() {
  if (canvas) canvas->setActive(false);
  for (auto* s : {step1.get(), step2.get(), step3.get()})
    if (s) s->setActive(false);
}

// Stores yes to both questions whatever the toggles show. Without a data manager nothing is
// stored, but the dialog still closes and the action runs.
void GdprManager::Accept() {
  QVManager* qv = qvManager();
  if (qv && qv->dataManager) {
    qv->dataManager->SetGdprAnalytics(true);
    qv->dataManager->SetGdprAds(true);
  }
  Close();
}

void GdprManager::Confirm() {
  QVManager* qv = qvManager();
  if (qv && qv->dataManager) {
    // A toggle missing from the scene counts as on, matching the default in Show().
    qv->dataManager->SetGdprAnalytics(togAnalytics ? togAnalytics->isOn : true);
    qv->dataManager->SetGdprAds(togAds ? togAds->isOn : true);
  }
  Close();
}

void GdprManager::Close() {
  HideAllSteps();
  // Moved out first: the action may open the dialog again.
  std::function<void()> action = std::move(_action);
  // A moved-from std::function has an unspecified content, so it is emptied explicitly; a second
  // Close() then runs nothing. Doing this before the call keeps an action set by a nested Show().
  _action = nullptr;
  if (action) action();
}

KW_REGISTER_COMPONENT(GdprManager) {
  type.field("canvas", &GdprManager::canvas)
      .field("pfBPrivacy", &GdprManager::pfBPrivacy)
      .field("gridPrivacies", &GdprManager::gridPrivacies)
      .field("step1", &GdprManager::step1)
      .field("step2", &GdprManager::step2)
      .field("step3", &GdprManager::step3)
      .field("bS1Accept", &GdprManager::bS1Accept)
      .field("bS1No", &GdprManager::bS1No)
      .field("bS2Accept", &GdprManager::bS2Accept)
      .field("bS2Next", &GdprManager::bS2Next)
      .field("bS3Accept", &GdprManager::bS3Accept)
      .field("bS3Back", &GdprManager::bS3Back)
      .field("togAnalytics", &GdprManager::togAnalytics)
      .field("togAds", &GdprManager::togAds)
      .field("texts", &GdprManager::texts);
}

}  // namespace Quorvel::ZezoDuvuz
