#include "player/Player.h"

#include "data/DataManager.h"
#include "platform/ComponentRegistry.h"

namespace Quorvel {

void Player::awake() {
  QVBehaviour::awake();
  setPlayer(this);
}

void Player::Stop() {
  if (Character* c = character.get())
    if (kw::AnimationController* a = c->animator.get()) a->setBool("Run", false);
}

void Player::CheckRun() { Stop(); }

void Player::StartFlying() {
  isFlying = true;
  if (Character* c = character.get())
    if (kw::AnimationController* a = c->animator.get()) a->setBool("Fly", true);
}

void Player::SetNewPyjama(Game::Costumes costume) {
  currentCostume = costume;
  if (DataManager* data = dataManager()) data->SetPyjama(static_cast<int>(costume));
}

KW_REGISTER_COMPONENT(Player) { type.field("character", &Player::character); }

}  // namespace Quorvel
