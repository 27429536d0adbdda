/*
 * Turns joystick vectors into motion of the character's body. Joystick events store the vector in
 * _pan and turn the character at once; the force itself is applied in fixedUpdate, which also
 * tests for climbable walls and for landing. Abilities are flags such as isFlying, _isClimbing and
 * moveGrandma, set by paired start and stop methods that keep gravity and the animator's bools in
 * step with them. Gravity is engine-wide, so start must record its normal value before a flight
 * divides it. character->canMove gates steering and is withheld during the jump to Grandma.
 */
#include "player/Player.h"

#include <algorithm>
#include <cmath>
#include <glm/gtc/quaternion.hpp>

#include "ads/AdsManager.h"
#include "core/Cam.h"
#include "core/Map.h"
#include "data/DataManager.h"
#include "platform/ComponentRegistry.h"
#include "platform/Engine.h"
#include "platform/Tween.h"
#include "platform/physics/Physics.h"
#include "platform/physics/RaycastHit.h"
#include "platform/ui/ColorField.h"
#include "player/CharacterMotions.h"
#include "screens/MenuGame.h"
#include "sdk/QVManager.h"

namespace Quorvel {

namespace {
constexpr float kWallRayRise = 0.25f;  // m above the character's origin
constexpr float kPushTurnSeconds = 0.2f;
constexpr float kCameraPullBack = 5.5f;  // m along the camera's forward
constexpr float kCameraSeconds = 0.5f;
constexpr float kPushJumpPower = 0.75f;  // m, height of the arc
constexpr float kPushJumpSeconds = 0.5f;
constexpr float kFlyingSpeedFactor = 1.5f;
constexpr float kLandingRayRise = 0.2f;  // m above the character's origin
}  // namespace

// Null without a character or without its animator, which is why callers test the result before
// setting a bool.
kw::AnimationController* Player::Animator() const { return character ? character->animator.get() : nullptr; }

void Player::awake() {
  QVBehaviour::awake();
  setPlayer(this);
  SetMove();
  // Each costume's position in this list serves as its id in SetNewPyjama and fixedUpdate, so the
  // order of the children under costumesParent must match the values of Game::Costumes.
  pyjamaCostumes.clear();
  if (costumesParent)
    for (PyjamaCostume* c : costumesParent->gameObject().getComponentsInChildren<PyjamaCostume>())
      pyjamaCostumes.emplace_back(c);
}

void Player::SetMove() {
  if (character) speed = character->speed;
  Game* g = game();
  UiJoystick* joystick = g && g->menuGame ? g->menuGame->uiJoystick.get() : nullptr;
  if (!joystick) {
    kw::log::warning("Player: no joystick on the in-game screen; the character cannot be steered");
    return;
  }
  // Called again, it listens to the joystick once, not twice.
  if (_joystick && _joystickListener) _joystick->onMove.remove(_joystickListener);
  _joystick = joystick;
  _joystickListener = joystick->onMove.add(*this, [this](glm::vec2 v, UiJoystick::e_Action a) { OnJoystick(v, a); });
}

void Player::start() {
  if (Game* g = game())
    g->onStateChange.add(*this, [this](Game::States s) {
      if (s == Game::States::Playing && character) character->canMove = true;
    });
  // Read before any flight: StopFlying and ResetForLevelStart restore this value, and a reading
  // taken mid-flight would make the reduced gravity permanent.
  _gravitybase = kw::Physics::gravity();
}

void Player::OnJoystick(glm::vec2 v, UiJoystick::e_Action action) {
  Game* g = game();
  if (!g || g->state() != Game::States::Playing || !character) return;
  switch (action) {
    case UiJoystick::e_Action::BEGAN:
      if (character->canMove) StartMove();
      break;
    case UiJoystick::e_Action::EXECUTING:
      Rotate(v);
      // A drag can begin while canMove is false, and BEGAN then starts nothing. Once movement is
      // allowed, the same drag starts the run here; the kinematic test keeps StartMove from
      // repeating on every joystick event.
      if (character->canMove && character->rb && character->rb->isKinematic()) StartMove();
      break;
    case UiJoystick::e_Action::ENDED:
      Stop();
      break;
  }
}

void Player::StartMove() {
  if (character->rb) character->rb->setKinematic(false);
  if (auto* a = Animator()) a->setBool(Motion::Run, true);
}

// Clearing _pan is what ends the steering force, since fixedUpdate multiplies by it. Only the spin
// is zeroed; the linear velocity is left to the physics.
void Player::Stop() {
  if (auto* a = Animator()) a->setBool(Motion::Run, false);
  _pan = glm::vec2(0.0f);
  if (character && character->rb) character->rb->setAngularVelocity(glm::vec3(0.0f));
  StopClimb();
}

void Player::CheckRun() {
  Player* p = player();
  const glm::vec2 pan = p ? p->_pan : _pan;
  if (auto* a = Animator()) a->setBool(Motion::Run, pan.x != 0.0f || pan.y != 0.0f);
}

void Player::Rotate(glm::vec2 pan) {
  Game* g = game();
  if (!g || g->state() != Game::States::Playing) return;
  // Stored before the canMove test, so a stick held during a lock steers as soon as the lock ends.
  // The clamp works per axis: (1.3, 0.4) becomes (1, 0.4).
  _pan = glm::clamp(pan, glm::vec2(-1.0f), glm::vec2(1.0f));
  if (!character || !character->canMove) return;
  // A zero vector would make the character look at its own position, which gives no direction; it
  // keeps its facing instead.
  if (pan.x == 0.0f && pan.y == 0.0f) return;
  kw::Transform& t = character->transform();
  t.lookAt(t.position() + glm::vec3(pan.x, 0.0f, pan.y), glm::vec3(0.0f, 1.0f, 0.0f));
}

void Player::fixedUpdate() {
  if (!character) return;
  kw::Transform& t = character->transform();
  // layerMask lists the layers to ignore, while the raycast takes the layers to hit, hence the
  // inversion.
  const uint32_t rayLayers = ~layerMask;

  if (currentCostume == Game::Costumes::cat) {
    kw::RaycastHit hit;
    const bool wall = kw::Physics::raycast(t.position() + glm::vec3(0.0f, kWallRayRise, 0.0f), t.forward(), hit,
                                           kWallRayLength, rayLayers, kw::QueryTriggerInteraction::Ignore);
    if (wall && hit.gameObject() && hit.gameObject()->compareTag("Climbable")) {
      canClimb = true;
    } else if (canClimb) {
      // Runs only on the step where the wall is lost, so gravity and the animator are not
      // rewritten on every step without a wall.
      canClimb = false;
      StopClimb();
    }
  }
  if (isFlying) {
    // From a little above the feet: a ray that starts on the ground's surface does not see
    // it, and flying begun on the ground would then never end.
    kw::RaycastHit hit;
    const glm::vec3 from = t.position() + t.up() * kLandingRayRise;
    // The length grows by the same 0.2 m the start was raised, so the ray still reaches 3 m below
    // the character's origin.
    if (kw::Physics::raycast(from, -t.up(), hit, kLandingRayLength + kLandingRayRise, rayLayers,
                             kw::QueryTriggerInteraction::Ignore) &&
        hit.gameObject() && (hit.gameObject()->compareTag("Untagged") || hit.gameObject()->compareTag("Climbable")))
      StopFlying();
  }

  ZezoDuvuz::QVManager* qv = qvManager();
  // Placed after the ability checks: a visible ad suspends steering, but a flight can still end
  // and a lost wall is still noticed.
  if (qv && qv->adsManager && qv->adsManager->IsInterstitialOrRewardedVisible()) return;
  Game* g = game();
  if (!g || g->state() != Game::States::Playing || !character->canMove) return;

  // The factors multiply. With speed 6, pushing gives 4, a costume factor of 1.5 brings it back to
  // 6, and flying would raise that to 9.
  float s = speed;
  if (moveGrandma) s = (s / 3.0f) * 2.0f;  // pushing Grandma: two thirds
  const int costume = static_cast<int>(currentCostume);
  // Game::Costumes::none is -1 and must not index the list; without a costume the speed stays
  // unscaled.
  if (costume >= 0 && costume < static_cast<int>(pyjamaCostumes.size()) && pyjamaCostumes[costume])
    s *= pyjamaCostumes[costume]->speedMutliplier;
  if (isFlying) s *= kFlyingSpeedFactor;

  kw::Rigidbody* rb = character->rb.get();
  if (!rb) return;
  const float step = engine().time().fixedDeltaTime;
  if (_isClimbing) {
    rb->movePosition(rb->position() + t.up() * s * step * std::abs(_pan.x) * std::abs(2.0f * _pan.y));
  } else {
    rb->addForce(glm::vec3(_pan.x, 0.0f, _pan.y) * (s * step * pushForce), kw::ForceMode::Force);
  }
}

void Player::StartClimb() {
  if (auto* a = Animator()) a->setBool(Motion::Climb, true);
  _isClimbing = true;
  if (character && character->rb) character->rb->setUseGravity(false);
}

void Player::StopClimb() {
  if (auto* a = Animator()) a->setBool(Motion::Climb, false);
  _isClimbing = false;
  if (character && character->rb) character->rb->setUseGravity(true);
}

// The setting applies to every body under gravity, not just the character. A base of -9.81 becomes
// -1.962; x and z are kept.
void Player::StartFlying() {
  isFlying = true;
  kw::Physics::setGravity({_gravitybase.x, _gravitybase.y / kFlyingGravityDivisor, _gravitybase.z});
  if (auto* a = Animator()) a->setBool(Motion::Fly, true);
}

void Player::StopFlying() {
  isFlying = false;
  kw::Physics::setGravity(_gravitybase);
  if (auto* a = Animator()) {
    a->setBool(Motion::Fly, false);
    // The stick may still be held on landing, so the run animation follows _pan instead of simply
    // being switched off.
    a->setBool(Motion::Run, _pan.x != 0.0f || _pan.y != 0.0f);
  }
}

void Player::ResetForLevelStart() {
  kw::Tweens& tweens = engine().tweens();
  // A dive, a door's jump, a push's jump or a spin of the last attempt: killed without
  // their completions, which would act on the new level.
  if (character) tweens.kill(character->transform(), false);
  moveGrandma = false;
  canClimb = false;
  isFlying = false;
  kw::Physics::setGravity(_gravitybase);
  Stop();
  if (auto* a = Animator()) {
    a->setBool(Motion::Push, false);
    a->setBool(Motion::Fly, false);
  }
  if (Character* chara = character.get()) {
    // Killing a push's jump also drops its completion, the step that would have given canMove
    // back; without this line the character could stay locked in the new level.
    chara->canMove = true;
    if (chara->rb) {
      chara->rb->setVelocity(glm::vec3(0.0f));
      chara->rb->setAngularVelocity(glm::vec3(0.0f));
    }
  }
}

// Unlike the landing ray, which checks tags, a contact ends the flight whatever was touched.
void Player::OnCharacterContact(const kw::Collision&) {
  if (isFlying) StopFlying();
}

void Player::PushGrandma() {
  if (!character) return;
  Grandma* nana = grandma.get();
  moveGrandma = true;
  // Locks steering until attach runs at the end of the jump. The turn (0.2 s) and the jump (0.5 s)
  // start together.
  character->canMove = false;
  Stop();

  kw::Tweens& tweens = engine().tweens();
  kw::Transform& body = character->transform();
  if (nana && nana->pushPos) {
    const glm::quat from = body.rotation();
    const glm::quat to = nana->pushPos->rotation();
    kw::Ref<kw::Transform> bodyRef(&body);
    tweens.to(body, kPushTurnSeconds, [bodyRef, from, to](float k, bool) {
      if (bodyRef) bodyRef->setRotation(glm::slerp(from, to, k));
    });
  }

  Cam* rig = cam();
  if (rig && rig->qvCamera) {
    kw::Transform& camera = rig->qvCamera->transform();
    // Ends a camera move still in progress, such as the return from an earlier push, so that two
    // tweens do not pull at the same transform.
    tweens.kill(camera, false);
    tweens.localMove(camera, rig->basePos() - kCameraPullBack * camera.forward(), kCameraSeconds);
  }

  Game* g = game();
  MenuGame* menu = g ? g->menuGame.get() : nullptr;
  // Hidden until attach: StopPushingGrandma does not cancel the jump, so letting go in mid-air
  // would still end in attach.
  if (menu && menu->bCancelPushGrandma) menu->bCancelPushGrandma->gameObject().setActive(false);

  // Runs up to half a second later, so it looks up the character and Grandma again instead of
  // relying on the pointers above.
  auto attach = [this] {
    if (!character) return;
    Grandma* nana = grandma.get();
    Character* chara = character.get();
    if (nana && nana->fxAttraction) nana->fxAttraction->setActive(true);
    chara->canMove = true;
    if (chara->rb) chara->rb->setVelocity(glm::vec3(0.0f));
    // As the character's child she is carried along by its movement; no force is applied to her
    // here.
    if (nana) nana->transform().setParent(&chara->transform(), true);
    if (nana && nana->animator) nana->animator->setBool(Motion::Run, true);
    if (auto* a = Animator()) {
      a->setBool(Motion::Push, true);
      a->setBool(Motion::Run, true);
    }
    DataManager* data = dataManager();
    Game* g = game();
    // During tutorial step 1 the button stays hidden, so the push cannot be cancelled from it.
    if ((!data || data->GetTutoStep() != 1) && g && g->menuGame && g->menuGame->bCancelPushGrandma)
      g->menuGame->bCancelPushGrandma->gameObject().setActive(true);
  };
  if (!nana || !nana->pushPos) {
    attach();
    return;
  }
  // The jump is played by hand rather than as a transform tween so that the simulated body
  // does not gather falling speed while it is carried along the arc.
  const glm::vec3 from = body.position();
  const glm::vec3 to = nana->pushPos->position();
  kw::Ref<kw::Transform> bodyRef(&body);
  kw::Ref<Character> chara(character.get());
  tweens
      .to(body, kPushJumpSeconds,
          [bodyRef, chara, from, to](float k, bool) {
            if (!bodyRef) return;
            glm::vec3 p = glm::mix(from, to, k);
            // 4k(1 - k) is 0 at both ends and 1 halfway, so the arc adds 0.5625 m at k = 0.25 and
            // peaks at 0.75 m at k = 0.5.
            p.y += kPushJumpPower * 4.0f * k * (1.0f - k);
            bodyRef->setPosition(p);
            if (chara && chara->rb) chara->rb->setVelocity(glm::vec3(0.0f));
          })
      .onComplete(*this, attach);
}

void Player::StopPushingGrandma() {
  Cam* rig = cam();
  if (rig && rig->qvCamera) {
    kw::Transform& camera = rig->qvCamera->transform();
    engine().tweens().kill(camera, false);
    engine().tweens().localMove(camera, rig->basePos(), kCameraSeconds);
  }
  Grandma* nana = grandma.get();
  if (nana && nana->fxAttraction) nana->fxAttraction->setActive(false);
  Game* g = game();
  // Takes her off the character, under the map if there is one, so that she stops following it.
  if (nana) nana->transform().setParent(g && g->map() ? &g->map()->transform() : nullptr, true);
  moveGrandma = false;
  if (nana && nana->animator) nana->animator->setBool(Motion::Run, false);
  if (auto* a = Animator()) a->setBool(Motion::Push, false);
  Stop();
}

void Player::SetNewPyjama(int pyjamaID) {
  if (DataManager* data = dataManager()) data->SetPyjama(pyjamaID);
  // Every costume's pieces are hidden first, so the previous costume never shows through the next
  // one.
  for (const kw::Ref<PyjamaCostume>& c : pyjamaCostumes)
    if (c)
      for (const kw::Ref<kw::GameObject>& piece : c->costumeElements)
        if (piece) piece->setActive(false);

  kw::Transform* body = character ? &character->transform() : nullptr;
  kw::MeshRenderer* skin = character ? character->SMRenderer.get() : nullptr;
  // Handled before the range check, which would reject -1 as an unknown costume.
  if (pyjamaID == static_cast<int>(Game::Costumes::none)) {
    if (body) body->setLocalScale(glm::vec3(1.0f));
    currentCostume = Game::Costumes::none;
    if (skin) {
      skin->setColor(1, charaMat);
      skin->setColor(2, charaMat);
    }
    return;
  }
  if (pyjamaID < 0 || pyjamaID >= static_cast<int>(pyjamaCostumes.size()) || !pyjamaCostumes[pyjamaID]) {
    kw::log::error("Player: no costume " + std::to_string(pyjamaID) + " under costumesParent");
    return;
  }
  PyjamaCostume& c = *pyjamaCostumes[pyjamaID];
  // Set outright, not multiplied onto the current scale: going from a 0.8 costume to a 1.2 one
  // gives 1.2.
  if (body) body->setLocalScale(glm::vec3(c.sizeMultiplier));
  for (const kw::Ref<kw::GameObject>& piece : c.costumeElements)
    if (piece) piece->setActive(true);
  if (skin) {
    skin->setColor(1, c.colorBody);
    skin->setColor(2, c.colorBelly);
  }
  // From here on fixedUpdate uses this costume's speed factor and, for the cat, looks for walls.
  currentCostume = static_cast<Game::Costumes>(pyjamaID);
}

// speed and grandma are not registered: SetMove copies the one from the character, and the level
// start hands over the other.
KW_REGISTER_COMPONENT(Player) {
  type.field("character", &Player::character)
      .field("layerMask", &Player::layerMask)
      .field("charaMat", &Player::charaMat)
      .field("costumesParent", &Player::costumesParent)
      .field("pushForce", &Player::pushForce);
}

}  // namespace Quorvel
