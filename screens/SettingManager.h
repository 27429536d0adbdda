#pragma once
// The SDK's settings panel: on/off buttons for sound effects, music and haptics (white when
// on, light grey when off), a language button showing the current flag, data privacy,
// close, and the version line, whose quick double tap opens the mediation debugger. The
// panel's object starts hidden; Show opens it.
#include "platform/GameObject.h"
#include "platform/Object.h"
#include "platform/ui/Button.h"
#include "platform/ui/ColorField.h"
#include "platform/ui/Text.h"
#include "sdk/BaseManager.h"

namespace Quorvel::ZezoDuvuz {

class SettingManager : public BaseManager {
 public:
  static inline const kw::Color COLOR_ON{1.0f, 1.0f, 1.0f, 1.0f};
  static inline const kw::Color COLOR_OFF{0.7f, 0.7f, 0.7f, 1.0f};
  /// s of scaled time: two taps on the version line closer than this open the debugger.
  static constexpr double DOUBLE_TAP = 0.3;

  kw::Ref<kw::Button> bClose;
  kw::Ref<kw::Button> bDataPrivacy;
  kw::Ref<kw::Button> bSoundEffect;
  kw::Ref<kw::Button> bSoundMusic;
  kw::Ref<kw::Button> bVibration;
  kw::Ref<kw::GameObject> panelBts;  ///< the row of setting and language buttons
  kw::Ref<kw::GameObject> content;   ///< the panel's content root (layout only)
  kw::Ref<kw::Button> bLang;
  kw::Ref<kw::Text> tVersion;
  kw::Ref<kw::Button> bVersion;

  void Show();

 protected:
  void awake() override;
  void start() override;

 private:
  void UpdateIHM();
  void OnVersion();

  /// s of scaled time of the last tap on the version line; double, so that taps 0.3 s apart
  /// late in a run do not round to less.
  double _versionLastClick = 0.0;
};

}  // namespace Quorvel::ZezoDuvuz
