#pragma once
// The in-game screen: the joystick, Grandma's buttons (push, cancel push, inventory), the
// pyjama inventory, the wool panel and the first level's tutorial hints. Every button
// that changes the flow passes through the interstitial first.
#include <vector>

#include "core/QVBehaviour.h"
#include "platform/GameObject.h"
#include "platform/Transform.h"
#include "platform/ui/Button.h"
#include "player/UiJoystick.h"
#include "screens/WoolPanel.h"

namespace Quorvel {

class DataManager;

class MenuGame : public QVBehaviour {
 public:
  static constexpr float kGrandmaButtonSeconds = 0.5f;
  /// The tutorial offers the let-go once the stock holds at least this much of types 1 and 0.
  static constexpr int kTutoWoolType1 = 15;
  static constexpr int kTutoWoolType0 = 20;
  static constexpr int kTutoHints = 4;
  /// A Grandma button's icon counts as drawn from this scale on.
  static constexpr float kHintIconScale = 0.5f;

  kw::Ref<kw::Button> bBack;
  kw::Ref<kw::Button> bPushGrandma;
  kw::Ref<kw::Button> bCancelPushGrandma;
  kw::Ref<kw::Button> bPyamasInventory;
  kw::Ref<kw::Button> bClosePyamasInventory;
  kw::Ref<UiJoystick> uiJoystick;
  std::vector<kw::Ref<kw::GameObject>> fingersTuto;  ///< hints 0 to 3
  kw::Ref<WoolPanel> woolPanel;
  kw::Ref<kw::GameObject> menuGrandma;      ///< shown while Grandma is not pushed
  kw::Ref<kw::GameObject> menuGrandmaPush;  ///< shown while she is
  kw::Ref<kw::GameObject> menuPyjamaInventory;
  kw::Ref<kw::Transform> _iButtonPush;    ///< icon of bPushGrandma, set on the first frame
  kw::Ref<kw::Transform> _iButtonPyjama;  ///< icon of bPyamasInventory, set on the first frame

  /// The player reached Grandma: her two buttons grow in.
  void ShowGrandmaButtons();
  /// The player left her: they shrink away.
  void HideGrandmaButtons();
  /// The level's first frame: inventory closed, Grandma's buttons away, no leftover hint,
  /// no finger held.
  void ResetForLevelStart();
  /// Shows or hides hint `index`; the next frame shows it again only where it still belongs.
  void SetHint(int index, bool shown);
  /// The tutorial's wool is gathered, or the level can no longer give what is missing.
  static bool TutoWoolGathered(const DataManager& data);

 protected:
  void start() override;
  void update() override;

 private:
  bool HintTargetShown(int index) const;
  void RegisterDesktopKeys();  // screens/MenuGameKeys.cpp
};

}  // namespace Quorvel
