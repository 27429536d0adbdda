#pragma once
// The steered player. This build holds what the level start needs: the character, the
// costume worn, Grandma of the level, Stop and SetNewPyjama. Movement, abilities and the
// costume pieces come with the player work (docs/todo.md).
#include "core/Game.h"
#include "core/QVBehaviour.h"
#include "platform/GameObject.h"
#include "player/Character.h"

namespace Quorvel {

class Player : public QVBehaviour {
 public:
  kw::Ref<Character> character;
  Game::Costumes currentCostume = Game::Costumes::none;
  kw::Ref<kw::GameObject> grandma;  ///< Grandma of the current level (her scene object for now)
  bool moveGrandma = false;         ///< Grandma is being pushed

  bool isFlying = false;  ///< flying with reduced gravity

  /// Stops the character's run animation.
  void Stop();
  /// Sets the run animation from the joystick (no joystick in this build: off).
  void CheckRun();
  /// Flying mode after a whirlwind; the reduced gravity comes with the player work.
  void StartFlying();
  void StopPushingGrandma() { moveGrandma = false; }
  /// Dresses the character in `costume` and saves it as the current pyjama.
  void SetNewPyjama(Game::Costumes costume);

 protected:
  void awake() override;
};

}  // namespace Quorvel
