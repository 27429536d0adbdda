#include "player/Grandma.h"

#include "audio/GameEffect.h"
#include "core/Game.h"
#include "core/ResourcesManager.h"
#include "platform/ComponentRegistry.h"
#include "platform/Engine.h"
#include "platform/Tween.h"
#include "platform/render/MeshRenderer.h"
#include "player/CharacterMotions.h"
#include "player/Player.h"
#include "screens/MenuGame.h"

namespace Quorvel {

namespace {
constexpr float kClothJumpPower = 2.0f;
constexpr float kClothFlightSeconds = 0.5f;
constexpr float kEffectSeconds = 3.0f;
const glm::vec3 kAboveCharacter{0.0f, 1.0f, 0.0f};  // m, in the character's space
}  // namespace

void Grandma::start() {
  // Off until Player::PushGrandma has attached her and switches it on.
  if (fxAttraction) fxAttraction->setActive(false);
}

void Grandma::Work(const glm::vec4& colorMat, int pyjamaID, float workTime) {
  kw::Ref<kw::GameObject> instance;
  if (cloth && clothPos) {
    kw::Transform& at = *clothPos;
    instance = kw::instantiate(engine().scene(), engine().resources(), *cloth, at.position(), at.rotation(), &at).root;
    if (instance)
      if (auto* r = instance->getComponentInChildren<kw::MeshRenderer>(true)) r->setColor(0, colorMat);
    // Flown onto the character, the cloth outlives her level unless she takes it with her.
    if (instance) _effects.push_back(instance);
  }
  if (animator) animator->setTrigger(Motion::Work);
  InvokeCallback(workTime, [this, instance, pyjamaID] { EndWork(instance, pyjamaID); });
}

void Grandma::EndWork(kw::Ref<kw::GameObject> clothInstance, int pyjamaID) {
  Player* p = player();
  Character* character = p ? p->character.get() : nullptr;
  auto dress = [this, clothInstance, pyjamaID] {
    // Her level replaced (inactive for the rest of its last frame), she dresses no one.
    if (!isActiveAndEnabled()) return;
    Player* pl = player();
    Character* chara = pl ? pl->character.get() : nullptr;
    if (!chara) return;
    ResourcesManager* res = resourcesManager();
    if (res && pyjamaID >= 0 && pyjamaID < static_cast<int>(res->fxTransformation.size()) &&
        res->fxTransformation[pyjamaID]) {
      kw::Transform& body = chara->transform();
      kw::GameObject* fx =
          kw::instantiate(engine().scene(), engine().resources(), *res->fxTransformation[pyjamaID], &body).root;
      if (fx) {
        // The template's own rotation, in world space; the position above the character.
        const glm::quat own = fx->transform().localRotation();
        fx->transform().setPosition(body.position() + kAboveCharacter);
        fx->transform().setRotation(own);
        kw::Ref<kw::GameObject> effect(fx);
        _effects.push_back(effect);
        InvokeCallback(kEffectSeconds, [this, effect] {
          if (effect) engine().scene().destroy(effect.get());
        });
      }
    }
    if (clothInstance) engine().scene().destroy(clothInstance.get());
    pl->SetNewPyjama(pyjamaID);
    PlayGameEffect(*this, SoundClips::CostumeChange);
  };
  if (!clothInstance || !character) {
    // Without a cloth to fly (no template in this level) the character is dressed at once.
    dress();
    return;
  }
  clothInstance->transform().setParent(&character->transform(), true);
  engine()
      .tweens()
      .localJump(clothInstance->transform(), kAboveCharacter, kClothJumpPower, 1, kClothFlightSeconds)
      .onComplete(*this, dress);
}

void Grandma::onTriggerEnter(kw::Collider& other) {
  // Other colliders crossing the trigger must not toggle the buttons.
  if (!other.gameObject().compareTag("Player")) return;
  Game* g = game();
  if (g && g->menuGame) g->menuGame->ShowGrandmaButtons();
}

void Grandma::onTriggerExit(kw::Collider& other) {
  if (!other.gameObject().compareTag("Player")) return;
  Game* g = game();
  if (g && g->menuGame) g->menuGame->HideGrandmaButtons();
}

void Grandma::OnDestroyNotQuitting() {
  // Her callbacks die with her, the removal of an effect riding on the character too: take
  // such effects off now rather than leave them on the character for good.
  for (kw::Ref<kw::GameObject>& fx : _effects)
    if (fx) engine().scene().destroy(fx.get());
  _effects.clear();
}

KW_REGISTER_COMPONENT(Grandma) {
  type.field("animator", &Grandma::animator)
      .field("clothPos", &Grandma::clothPos)
      .field("cloth", &Grandma::cloth)
      .field("pushPos", &Grandma::pushPos)
      .field("fxAttraction", &Grandma::fxAttraction);
}

}  // namespace Quorvel
