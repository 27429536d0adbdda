/*
 * Moves the model down when the player triggers it and back up afterwards. The matching costume
 * gives a shallow dip; otherwise the collider goes off and the model sinks deep. The finished
 * descent calls UntriggerPlayer itself, so the return does not depend on the player leaving.
 */
#include "world/Nenuphar.h"

#include "platform/Engine.h"
#include "player/Player.h"
#include "world/PyjamaDependentFields.h"

namespace Quorvel {

void Nenuphar::awake() {
  PyjamaDependent::awake();
  if (!model) return;
  _posBase = model->transform().position();
  _mCollider = model->getComponent<kw::MeshCollider>();
}

void Nenuphar::TriggerPlayer() {
  PyjamaDependent::TriggerPlayer();
  if (!model) return;
  kw::Tweens& tweens = engine().tweens();
  kw::Transform& pad = model->transform();
  Player* p = player();
  // The dip looks at the costume alone, not at Grandma: pushing her in costume still carries.
  const bool dip = (p && p->currentCostume == dependence) || activated;
  float depth = 0.25f;  // m below the lily's own position
  if (!dip) {
    if (_mCollider) _mCollider->setEnabled(false);
    tweens.kill(pad);
    depth = 3.5f;
  }
  activated = true;
  tweens.move(pad, transform().position() - glm::vec3(0, depth, 0), 1.0f).onComplete(*this, [this] {
    if (activated) UntriggerPlayer();
  });
}

void Nenuphar::UntriggerPlayer() {
  PyjamaDependent::UntriggerPlayer();
  if (!model) return;
  kw::Tweens& tweens = engine().tweens();
  tweens.kill(model->transform());
  activated = false;
  // The collider comes back only once the pad has reached its awake position, so a sunken pad is
  // not solid on its way up.
  tweens.move(model->transform(), _posBase, 0.5f).setEase(kw::Ease::OutBack).onComplete(*this, [this] {
    if (_mCollider) _mCollider->setEnabled(true);
  });
}

KW_REGISTER_COMPONENT(Nenuphar) { describePyjamaDependent(type).field("model", &Nenuphar::model); }

}  // namespace Quorvel
