/*
 * Runs the settings panel in two stages. awake decides which setting buttons exist for this build
 * from QVConfig and fills in the version line; start then adds the language button if there is a
 * choice, hides an empty row and wires the clicks. A click on a setting toggles the value in
 * QVDataManager, and UpdateIHM then repaints the buttons from the stored values, so the colours do
 * not keep a state of their own.
 */
#include "screens/SettingManager.h"

#include <string>

#include "ads/AdsManager.h"
#include "audio/SoundManager.h"
#include "audio/VibrationManager.h"
#include "data/QVDataManager.h"
#include "platform/ComponentRegistry.h"
#include "platform/Engine.h"
#include "platform/ui/Image.h"
#include "platform/ui/Navigation.h"
#include "sdk/ABTestingManager.h"
#include "sdk/I18nManager.h"
#include "sdk/QVConfig.h"
#include "sdk/QVManager.h"

namespace Quorvel::ZezoDuvuz {

namespace {

void SetShown(const kw::Ref<kw::Button>& b, bool shown) {
  if (b) b->gameObject().setActive(shown);
}

// Reads the button's own switch, not its visibility on screen, so a hidden parent does not make it
// count as off.
bool ShownItself(const kw::Ref<kw::Button>& b) { return b && b->gameObject().activeSelf(); }

void Paint(const kw::Ref<kw::Button>& b, bool on) {
  if (kw::Image* image = b ? b->image() : nullptr)
    image->color = on ? SettingManager::COLOR_ON : SettingManager::COLOR_OFF;
}

// Must run again after each language change, since the sprite is copied from the manager's current
// language at the time of the call.
void SetFlag(const kw::Ref<kw::Button>& b, I18nManager* i18n) {
  kw::Image* image = b ? b->image() : nullptr;
  if (image && i18n) image->sprite = i18n->GetCurrentStrite();
}

}  // namespace

void SettingManager::Show() { gameObject().setActive(true); }

void SettingManager::awake() {
  BaseManager::awake();
  // Escape closes the panel on a desktop, as its close button does.
  if (kw::Navigation* nav = kw::Navigation::of(engine()); nav && bClose) nav->addPanel(gameObject(), bClose.get());
  QVManager* qv = qvManager();
  const QVConfig* config = qv ? qv->qvConfig.get() : nullptr;
  // A missing manager or config counts as off, so the button is hidden.
  SetShown(bSoundEffect, config && config->SoundEffect);
  SetShown(bSoundMusic, config && config->SoundMusic);
  SetShown(bVibration, config && config->Vibration);
  // Stays hidden until start has found more than one language.
  SetShown(bLang, false);

  if (tVersion) {
    std::string line = "v" + engine().app().version + "  sdk" + QVConfig::VERSION;
    // The sample is added only when there is one: a sample "B" ends the line with " (B)", and an
    // empty one leaves the brackets out.
    const std::string sample = qv && qv->abTestingManager ? qv->abTestingManager->GetPlayerSample() : "";
    if (!sample.empty()) line += " (" + sample + ")";
    tVersion->text = line;
  }

  if (bVersion) bVersion->onClick.add(*this, [this] { OnVersion(); });
}

void SettingManager::start() {
  QVManager* qv = qvManager();
  I18nManager* i18n = qv ? qv->i18nManager.get() : nullptr;
  // With a single language there is nothing to switch to, so the button stays hidden and gets no
  // click handler.
  if (bLang && i18n && i18n->i18NResourcesManager && i18n->i18NResourcesManager->i18ns.size() > 1) {
    SetShown(bLang, true);
    SetFlag(bLang, i18n);
    bLang->onClick.add(*this, [this] {
      if (!qvManager()) return;
      if (I18nManager* i = qvManager()->i18nManager.get()) {
        i->NextLanguages();
        SetFlag(bLang, i);
      }
    });
  }
  // Has to come after the language branch, which may have just switched its button on. The row
  // goes away only when all four buttons are off.
  if (panelBts)
    panelBts->setActive(ShownItself(bSoundEffect) || ShownItself(bSoundMusic) || ShownItself(bVibration) ||
                        ShownItself(bLang));

  if (bClose) bClose->onClick.add(*this, [this] { gameObject().setActive(false); });
  if (bDataPrivacy)
    bDataPrivacy->onClick.add(*this, [this] {
      if (!qvManager()) return;
      if (AdsManager* ads = qvManager()->adsManager.get()) ads->DisplayGDPR();
    });
  if (bSoundEffect)
    bSoundEffect->onClick.add(*this, [this] {
      if (!qvManager()) return;
      if (QVDataManager* data = qvManager()->dataManager.get()) data->ToggleSoundEffect();
      UpdateIHM();
    });
  if (bSoundMusic)
    bSoundMusic->onClick.add(*this, [this] {
      if (!qvManager()) return;
      QVManager* q = qvManager();
      if (q->dataManager) q->dataManager->ToggleSoundMusic();
      // The toggle comes first, so this check runs when the setting has already changed.
      if (q->soundManager) q->soundManager->CheckStartStopMusic();
      UpdateIHM();
    });
  if (bVibration)
    bVibration->onClick.add(*this, [this] {
      if (!qvManager()) return;
      QVManager* q = qvManager();
      if (q->dataManager) q->dataManager->ToggleVibration();
      // Felt only when haptics were just switched on: the guard reads the new setting.
      if (q->vibrationManager) q->vibrationManager->LightImpact(0.03f, "");
      UpdateIHM();
    });
  UpdateIHM();
}

// Paints only the settings the config enables, and does nothing while the manager, config or data
// is missing. It is called at the end of start and after each toggle.
void SettingManager::UpdateIHM() {
  QVManager* qv = qvManager();
  if (!qv || !qv->qvConfig || !qv->dataManager) return;
  const QVConfig& config = *qv->qvConfig;
  QVDataManager& data = *qv->dataManager;
  if (config.SoundEffect) Paint(bSoundEffect, data.GetSoundEffect());
  if (config.SoundMusic) Paint(bSoundMusic, data.GetSoundMusic());
  if (config.Vibration) Paint(bVibration, data.GetVibration());
}

void SettingManager::OnVersion() {
  const double now = engine().time().time;
  if (now - _versionLastClick < DOUBLE_TAP)
    if (QVManager* qv = qvManager(); qv && qv->adsManager) qv->adsManager->ShowMediationDebugger();
  _versionLastClick = now;
}

KW_REGISTER_COMPONENT(SettingManager) {
  type.field("bClose", &SettingManager::bClose)
      .field("bDataPrivacy", &SettingManager::bDataPrivacy)
      .field("bSoundEffect", &SettingManager::bSoundEffect)
      .field("bSoundMusic", &SettingManager::bSoundMusic)
      .field("bVibration", &SettingManager::bVibration)
      .field("panelBts", &SettingManager::panelBts)
      .field("content", &SettingManager::content)
      .field("bLang", &SettingManager::bLang)
      .field("tVersion", &SettingManager::tVersion)
      .field("bVersion", &SettingManager::bVersion);
}

}  // namespace Quorvel::ZezoDuvuz
