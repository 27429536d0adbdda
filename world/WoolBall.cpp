#include "world/WoolBall.h"

#include "audio/GameEffect.h"
#include "audio/VibrationManager.h"
#include "core/Game.h"
#include "core/Map.h"
#include "data/DataManager.h"
#include "platform/ComponentRegistry.h"
#include "platform/Engine.h"
#include "platform/physics/Collider.h"
#include "platform/render/AnimationController.h"
#include "player/CharacterMotions.h"
#include "player/Player.h"
#include "screens/MenuGame.h"
#include "sdk/QVManager.h"
#include "world/LevelWool.h"

namespace Quorvel {

void WoolBall::awake() {
  QVBehaviour::awake();
  _woolObjectID = transform().siblingIndex();
  // A row of balls should not bob in step.
  if (auto* anim = gameObject().getComponent<kw::AnimationController>())
    anim->setFloat(Motion::RandomStart, engine().random().range(0.0f, 1.0f));
}

void WoolBall::onEnable() {
  _listIndex = _live.size();
  _live.push_back(this);
}

void WoolBall::onDisable() {
  // Swap-remove: the last ball takes this one's place.
  WoolBall* last = _live.back();
  _live[_listIndex] = last;
  last->_listIndex = _listIndex;
  _live.pop_back();
}

int WoolBall::Takeable(int typeID) {
  int n = 0;
  for (const WoolBall* b : _live)
    if (b->whoolBallTypeID == typeID && b->_canBeTake && b->lifeTime <= 0.0f && !b->_goingAway) ++n;
  return n;
}

void WoolBall::start() {
  if (Game* g = game())
    if (Map* map = g->map()) FitTakenWool(*map);
  if (DataManager* data = dataManager())
    if (data->CheckWoolTaken(_woolObjectID, whoolBallTypeID)) {
      _goingAway = true;
      engine().scene().destroy(&gameObject());
    }
  if (lifeTime > 0.0f) {
    InvokeCallback(lifeTime, [this] {
      // A ball already flying to the character finishes its pick-up (and the panel refresh).
      if (!_canBeTake) return;
      // Expiring neither counts the wool nor records the ball: it is back on the next load.
      engine().tweens().scale(transform(), 0.0f, 0.1f).onComplete(*this, [this] {
        engine().scene().destroy(&gameObject());
      });
    });
  }
}

void WoolBall::onTriggerEnter(kw::Collider& other) {
  if (!_canBeTake) return;
  const kw::GameObject& o = other.gameObject();
  if (o.compareTag("Player") || o.compareTag("Grandma")) TakeWool();
}

void WoolBall::TakeWool() {
  if (ZezoDuvuz::QVManager* qv = qvManager())
    if (ZezoDuvuz::VibrationManager* haptics = qv->vibrationManager.get()) haptics->SoftImpact(0.03f, "");
  DataManager* data = dataManager();
  if (data) data->SetWoolTaken(_woolObjectID, whoolBallTypeID);
  _canBeTake = false;
  if (data) data->AddWoolBalls(whoolBallTypeID, 1);
  PlayGameEffect(*this, SoundClips::WoolPickUp);

  // Riding on the character or Grandma, the ball's volume would join their body's shape.
  for (kw::Collider* c : gameObject().getComponents<kw::Collider>()) c->setEnabled(false);

  kw::Tweens& tweens = engine().tweens();
  kw::Transform& t = transform();
  float d = 0.5f;  // s
  Player* p = player();
  if (p && p->moveGrandma && p->grandma) {
    t.setParent(&p->grandma->transform(), true);
    tweens.localJump(t, {0, 2, 0}, 2.0f, 1, 1.0f);
    d = 1.0f;
  } else if (p && p->character) {
    t.setParent(&p->character->transform(), true);
    tweens.localMove(t, {0, 2, 0}, 0.5f);
  }
  tweens.scale(t, 0.0f, d).onComplete(*this, [this] {
    if (Game* g = game())
      if (MenuGame* menu = g->menuGame.get())
        if (WoolPanel* panel = menu->woolPanel.get()) panel->RefreshUI();
    engine().scene().destroy(&gameObject());
  });
}

KW_REGISTER_COMPONENT(WoolBall) {
  type.field("whoolBallTypeID", &WoolBall::whoolBallTypeID).field("lifeTime", &WoolBall::lifeTime);
}

}  // namespace Quorvel
