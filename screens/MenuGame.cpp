/*
 * Runs the in-game screen and most of the tutorial's steps. start wires the buttons so that their
 * work waits for the interstitial, and finds the two icons that later grow and shrink. The step
 * number held by DataManager ties the parts together: the clicks here move it on from 0, 1 and 2,
 * the craft button in UIPyjama from 3, and update reads it every frame to choose the visible hint.
 * ResetForLevelStart clears what the previous level left on the screen.
 */
#include "screens/MenuGame.h"

#include "core/Game.h"
#include "data/DataManager.h"
#include "platform/ComponentRegistry.h"
#include "platform/Engine.h"
#include "platform/Tween.h"
#include "player/Player.h"
#include "screens/Interstitial.h"
#include "world/WoolBall.h"

namespace Quorvel {

namespace {
void SetShown(const kw::Ref<kw::Button>& b, bool shown) {
  if (b) b->gameObject().setActive(shown);
}
}  // namespace

void MenuGame::SetHint(int index, bool shown) {
  // An index out of range or an empty slot is ignored, so a screen with fewer than four fingers
  // still runs.
  if (index >= 0 && index < static_cast<int>(fingersTuto.size()) && fingersTuto[index])
    fingersTuto[index]->setActive(shown);
}

// A type holds the player back only while it is short and can still be completed. With 12 balls of
// type 1 and 3 takeable, 12 + 3 reaches 15, so the answer is false; with 2 takeable, 14 cannot
// reach it and the shortage no longer counts.
bool MenuGame::TutoWoolGathered(const DataManager& data) {
  // At least, not exactly: the level holds more than the counters ask for, and a player who
  // takes one more must still be offered the let-go. A level that cannot give the rest any
  // more (wool spent or gone) offers it too, so Grandma is never held for good.
  for (auto [type, want] : {std::pair{1, kTutoWoolType1}, std::pair{0, kTutoWoolType0}})
    if (data.GetWoolBalls(type) < want && data.GetWoolBalls(type) + WoolBall::Takeable(type) >= want) return false;
  return true;
}

// Being active is not enough for the push and inventory buttons: they stay active while their
// icons are shrunk to zero, so the icon's scale is tested as well. The cancel button passes no
// icon and is judged by its active state alone.
bool MenuGame::HintTargetShown(int index) const {
  auto drawn = [](const kw::Ref<kw::Button>& b, const kw::Ref<kw::Transform>& icon) {
    return b && b->gameObject().activeInHierarchy() && (!icon || icon->localScale().x >= kHintIconScale);
  };
  switch (index) {
    case 0:
      return drawn(bPushGrandma, _iButtonPush);
    case 1:
      return drawn(bCancelPushGrandma, {});
    case 2:
      return drawn(bPyamasInventory, _iButtonPyjama);
    case 3:
      return menuPyjamaInventory && menuPyjamaInventory->activeInHierarchy();
    default:
      return false;
  }
}

void MenuGame::ResetForLevelStart() {
  if (menuPyjamaInventory) menuPyjamaInventory->setActive(false);
  kw::Tweens& tweens = engine().tweens();
  for (const kw::Ref<kw::Transform>& icon : {_iButtonPush, _iButtonPyjama})
    if (icon) {
      // A tween still running would go on writing its own scale over the zero set next.
      tweens.kill(*icon, false);
      icon->setLocalScale(glm::vec3(0.0f));
    }
  DataManager* data = dataManager();
  // ShowGrandmaButtons hides this button during step 0, so a level started at a later step has to
  // bring it back.
  if (data && data->GetTutoStep() >= 1) SetShown(bPyamasInventory, true);
  for (int i = 0; i < static_cast<int>(fingersTuto.size()); ++i) SetHint(i, false);
  if (uiJoystick) uiJoystick->Release();
}

void MenuGame::start() {
  if (menuPyjamaInventory) menuPyjamaInventory->setActive(false);

  // Wires one button to a step run after the interstitial.
  auto wire = [this](const kw::Ref<kw::Button>& button, std::function<void(MenuGame&)> step) {
    if (!button) return;
    button->onClick.add(*this, [this, step] {
      // The ad flow may run the step later: by then the screen may be gone.
      kw::Ref<MenuGame> self(this);
      ThroughInterstitial(qvManager(), [self, step] {
        if (self) step(*self);
      });
    });
  };
  wire(bBack, [](MenuGame& m) {
    if (Game* g = m.game()) g->setState(Game::States::Home);
  });
  wire(bPushGrandma, [](MenuGame& m) {
    if (Player* p = m.player()) p->PushGrandma();
    DataManager* data = m.dataManager();
    // Only a push made in step 0 moves the tutorial on. The cancel button is hidden here and comes
    // back once update finds the wool gathered, which keeps the player pushing until then.
    if (data && data->GetTutoStep() == 0) {
      m.SetHint(0, false);
      SetShown(m.bPyamasInventory, true);
      SetShown(m.bCancelPushGrandma, false);
      data->NextTutoStep();
    }
  });
  wire(bCancelPushGrandma, [](MenuGame& m) {
    if (Player* p = m.player()) p->StopPushingGrandma();
    DataManager* data = m.dataManager();
    if (data && data->GetTutoStep() == 1) {
      m.SetHint(1, false);
      m.SetHint(2, true);
      data->NextTutoStep();
    }
  });
  wire(bPyamasInventory, [](MenuGame& m) {
    if (m.menuPyjamaInventory) m.menuPyjamaInventory->setActive(true);
    DataManager* data = m.dataManager();
    if (data && data->GetTutoStep() == 2) {
      m.SetHint(2, false);
      m.SetHint(3, true);
      data->NextTutoStep();
    }
  });
  wire(bClosePyamasInventory, [](MenuGame& m) {
    if (m.menuPyjamaInventory) m.menuPyjamaInventory->setActive(false);
  });

  auto firstChild = [](const kw::Ref<kw::Button>& b) -> kw::Transform* {
    return b && b->transform().childCount() > 0 ? b->transform().child(0) : nullptr;
  };
  // The icon is taken to be the button's first child; a button without children leaves the
  // reference empty, and the later scaling skips it.
  _iButtonPyjama = firstChild(bPyamasInventory);
  _iButtonPush = firstChild(bPushGrandma);
  if (_iButtonPyjama) _iButtonPyjama->setLocalScale(glm::vec3(0.0f));
  if (_iButtonPush) _iButtonPush->setLocalScale(glm::vec3(0.0f));
  RegisterDesktopKeys();
}

void MenuGame::update() {
  Player* p = player();
  // Without a player this is false, so the not-pushing panel is the one shown.
  const bool pushing = p && p->moveGrandma;
  if (menuGrandma) menuGrandma->setActive(!pushing);
  if (menuGrandmaPush) menuGrandmaPush->setActive(pushing);

  DataManager* data = dataManager();
  if (!data) return;
  const int step = data->GetTutoStep();
  // This only shows the button and never hides it, so wool spent later in the step does not take
  // the offer back.
  if (step == 1 && TutoWoolGathered(*data)) SetShown(bCancelPushGrandma, true);
  // The hand of the step reached, and only while what it points at is drawn: a hand left
  // floating over the level points at nothing.
  for (int i = 0; i < static_cast<int>(fingersTuto.size()) && i < kTutoHints; ++i)
    SetHint(i, step == i && HintTargetShown(i));
}

// Old tweens are killed first, so a player who leaves and returns within half a second does not
// have a shrink and a grow working on the same icon. The new tween starts from whatever scale the
// icon has reached.
void MenuGame::ShowGrandmaButtons() {
  kw::Tweens& tweens = engine().tweens();
  if (_iButtonPyjama) tweens.kill(*_iButtonPyjama, false);
  if (_iButtonPush) tweens.kill(*_iButtonPush, false);
  if (_iButtonPush) tweens.scale(*_iButtonPush, 1.0f, kGrandmaButtonSeconds).setEase(kw::Ease::OutBack);
  if (_iButtonPyjama) tweens.scale(*_iButtonPyjama, 1.0f, kGrandmaButtonSeconds).setEase(kw::Ease::OutBack);
  DataManager* data = dataManager();
  if (data && data->GetTutoStep() == 0) {
    SetShown(bPyamasInventory, false);
    // update may hide this hint again on the next frame, because the icon is still below half
    // size, and shows it once the scale reaches 0.5.
    SetHint(0, true);
  }
}

// Only the icons shrink; the button objects stay active. Code that asks whether these buttons are
// visible must therefore look at the icon's scale.
void MenuGame::HideGrandmaButtons() {
  kw::Tweens& tweens = engine().tweens();
  if (_iButtonPyjama) tweens.kill(*_iButtonPyjama, false);
  if (_iButtonPush) tweens.kill(*_iButtonPush, false);
  if (_iButtonPyjama) tweens.scale(*_iButtonPyjama, 0.0f, kGrandmaButtonSeconds);
  if (_iButtonPush) tweens.scale(*_iButtonPush, 0.0f, kGrandmaButtonSeconds);
}

KW_REGISTER_COMPONENT(MenuGame) {
  type.field("bBack", &MenuGame::bBack)
      .field("bPushGrandma", &MenuGame::bPushGrandma)
      .field("bCancelPushGrandma", &MenuGame::bCancelPushGrandma)
      .field("bPyamasInventory", &MenuGame::bPyamasInventory)
      .field("bClosePyamasInventory", &MenuGame::bClosePyamasInventory)
      .field("uiJoystick", &MenuGame::uiJoystick)
      .field("fingersTuto", &MenuGame::fingersTuto)
      .field("woolPanel", &MenuGame::woolPanel)
      .field("menuGrandma", &MenuGame::menuGrandma)
      .field("menuGrandmaPush", &MenuGame::menuGrandmaPush)
      .field("menuPyjamaInventory", &MenuGame::menuPyjamaInventory);
}

}  // namespace Quorvel
