#pragma once
// The steered player: turns joystick vectors into facing and forces on the character's
// body every fixed step, and owns the character's abilities: climbing "Climbable" walls in
// the cat costume, flying with a fifth of the gravity after a whirlwind, pushing Grandma.
#include <cstdint>
#include <glm/glm.hpp>
#include <vector>

#include "core/Game.h"
#include "core/QVBehaviour.h"
#include "platform/Event.h"
#include "platform/Transform.h"
#include "platform/physics/Collision.h"
#include "player/Character.h"
#include "player/Grandma.h"
#include "player/PyjamaCostume.h"
#include "player/UiJoystick.h"

namespace Quorvel {

class Player : public QVBehaviour {
 public:
  kw::Ref<Character> character;
  float speed = 0.0f;  ///< m/s, copied from character.speed on creation
  Game::Costumes currentCostume = Game::Costumes::none;
  uint32_t layerMask = 0;                              ///< layer bits the ability rays ignore
  glm::vec4 charaMat{1.0f};                            ///< the character's own colour, worn without a costume
  kw::Ref<Grandma> grandma;                            ///< this level's Grandma, handed over by the level start
  std::vector<kw::Ref<PyjamaCostume>> pyjamaCostumes;  ///< by costume value
  kw::Ref<kw::Transform> costumesParent;
  float pushForce = 1.0f;    ///< scale of the steering force
  bool moveGrandma = false;  ///< Grandma is being pushed
  bool canClimb = false;     ///< a "Climbable" wall is straight ahead (cat only)
  bool isFlying = false;     ///< flying with reduced gravity
  bool _isClimbing = false;  ///< climbing a wall

  static constexpr float kWallRayLength = 5.0f;     ///< m
  static constexpr float kLandingRayLength = 3.0f;  ///< m
  static constexpr float kFlyingGravityDivisor = 5.0f;

  glm::vec2 pan() const { return _pan; }
  glm::vec3 gravityBase() const { return _gravitybase; }

  /// Copies the speed and listens to the joystick.
  void SetMove();
  /// Jumps behind Grandma and starts pushing her.
  void PushGrandma();
  /// Lets go of Grandma.
  void StopPushingGrandma();
  /// Stores the joystick vector and turns the character towards it.
  void Rotate(glm::vec2 pan);
  void StartClimb();
  void StopClimb();
  /// Stops running: no more force, no spin, no climb.
  void Stop();
  /// Puts the costume `pyjamaID` on (Game::Costumes value; -1 takes it off).
  void SetNewPyjama(int pyjamaID);
  void SetNewPyjama(Game::Costumes costume) { SetNewPyjama(static_cast<int>(costume)); }
  /// Flies with a fifth of the gravity until the next landing or contact.
  void StartFlying();
  /// Sets "Run" from the joystick, for world objects handing control back.
  void CheckRun();
  /// The level's first frame: whatever the last attempt left running (a push, a flight, a
  /// dive, a jump) is over, and the character stands free under normal gravity.
  void ResetForLevelStart();

 protected:
  void awake() override;
  void start() override;
  void fixedUpdate() override;

 private:
  friend class Character;
  void OnJoystick(glm::vec2 v, UiJoystick::e_Action action);
  void StartMove();
  void StopFlying();
  void OnCharacterContact(const kw::Collision& contact);
  kw::AnimationController* Animator() const;

  glm::vec2 _pan{0.0f};
  glm::vec3 _gravitybase{0.0f, -9.81f, 0.0f};
  kw::Ref<UiJoystick> _joystick;
  kw::ListenerId _joystickListener = 0;  ///< replaced when SetMove runs again
};

}  // namespace Quorvel
