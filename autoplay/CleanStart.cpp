/*
 * Compares the live player, camera, gravity and screens with what a fresh level should show. It
 * only reads, so it can also be asked outside a level's start, as the state dump does. Findings
 * are gathered instead of stopping at the first, so one report shows all that is off.
 */
#include "autoplay/CleanStart.h"

#include <cmath>
#include <glm/glm.hpp>

#include "core/Cam.h"
#include "core/Game.h"
#include "platform/Engine.h"
#include "platform/Tween.h"
#include "platform/physics/Physics.h"
#include "player/Player.h"
#include "screens/MenuGame.h"

namespace Quorvel {
namespace {

// Float arithmetic rarely lands on exact values, so a distance under 0.001 counts as equal.
bool near(const glm::vec3& a, const glm::vec3& b) { return glm::length(a - b) < 1e-3f; }

std::string vec(const glm::vec3& v) {
  char text[64];
  std::snprintf(text, sizeof text, "(%.3f, %.3f, %.3f)", v.x, v.y, v.z);
  return text;
}

}  // namespace

std::vector<std::string> uncleanStart(kw::Engine& engine) {
  std::vector<std::string> wrong;
  Player* p = QVBehaviour::PLAYER.get();
  Character* chara = p ? p->character.get() : nullptr;
  // The only early end, since the checks that follow read both.
  if (!p || !chara) {
    wrong.push_back("no player or no character");
    return wrong;
  }
  if (p->moveGrandma) wrong.push_back("still pushing Grandma");
  if (p->isFlying) wrong.push_back("still flying");
  if (p->_isClimbing) wrong.push_back("still climbing");
  if (!chara->gameObject().activeInHierarchy()) wrong.push_back("the character is hidden");
  if (!chara->canMove) wrong.push_back("the character cannot move");
  const glm::vec3 scale = chara->transform().localScale();
  if (!near(scale, glm::vec3(1.0f))) wrong.push_back("the character's scale is " + vec(scale));
  if (!near(kw::Physics::gravity(), p->gravityBase()))
    wrong.push_back("gravity is " + vec(kw::Physics::gravity()) + ", not " + vec(p->gravityBase()));
  // A leftover tween would go on changing the transform, even if its values are right at this
  // instant.
  if (engine.tweens().count(chara->transform()) > 0) wrong.push_back("a tween still moves the character");
  if (Cam* rig = QVBehaviour::CAM.get()) {
    kw::PositionConstraint* follow = rig->PositionConstraint.get();
    if (!follow || !follow->enabled() || !follow->constraintActive) wrong.push_back("the camera does not follow");
    if (engine.tweens().count(rig->transform()) > 0) wrong.push_back("a tween still moves the camera rig");
    if (rig->qvCamera) {
      kw::Transform& camera = rig->qvCamera->transform();
      if (engine.tweens().count(camera) > 0) wrong.push_back("a tween still moves the camera");
      // Compared in local space, as an offset from the parent and not a place in the level.
      if (!near(camera.localPosition(), rig->basePos()))
        wrong.push_back("the camera sits at " + vec(camera.localPosition()) + ", not at its base " +
                        vec(rig->basePos()));
    }
  } else {
    wrong.push_back("no camera rig");
  }
  int screens = 0;
  for (kw::GameObject* root : engine.scene().roots())
    screens += static_cast<int>(root->getComponentsInChildren<MenuGame>(true).size());
  // None is reported just as two are.
  if (screens != 1) wrong.push_back(std::to_string(screens) + " in-game screens");
  // Passed over without a finding when a link of the chain is missing. A ring shown during a pan
  // is expected and not reported.
  if (Game* g = QVBehaviour::GAME.get())
    if (MenuGame* menu = g->menuGame.get())
      if (UiJoystick* stick = menu->uiJoystick.get();
          stick && stick->iBg && stick->iBg->gameObject().activeSelf() && !stick->isPan())
        wrong.push_back("the joystick's ring is drawn without a finger");
  return wrong;
}

}  // namespace Quorvel
