#pragma once
// Grandma turns wool into pyjamas: next to her the in-game screen offers pushing her and the
// inventory; Work knits a coloured cloth that flies onto the character and dresses it.
// Each Work call runs its own chain; the one that ends last decides the costume.
#include <glm/glm.hpp>
#include <memory>
#include <vector>

#include "core/QVBehaviour.h"
#include "platform/Content.h"
#include "platform/GameObject.h"
#include "platform/Transform.h"
#include "platform/physics/Collider.h"
#include "platform/render/AnimationController.h"

namespace Quorvel {

class Grandma : public QVBehaviour {
 public:
  kw::Ref<kw::AnimationController> animator;  ///< trigger "Work" knits; bool "Run" while pushed
  kw::Ref<kw::Transform> clothPos;            ///< where a new cloth appears, in her hands
  std::shared_ptr<kw::Template> cloth;        ///< the knitted cloth (carries a MeshRenderer)
  kw::Ref<kw::Transform> pushPos;             ///< where the character stands to push her
  kw::Ref<kw::GameObject> fxAttraction;       ///< shown while she is pushed

  /// Knits a cloth of `colorMat` that dresses the character in `pyjamaID` after
  /// `workTime` seconds plus its 0.5 s flight.
  void Work(const glm::vec4& colorMat, int pyjamaID, float workTime);
  /// Second half of the chain: the cloth flies onto the character and dresses it.
  void EndWork(kw::Ref<kw::GameObject> cloth, int pyjamaID);

 protected:
  void start() override;
  void onTriggerEnter(kw::Collider& other) override;
  void onTriggerExit(kw::Collider& other) override;
  void OnDestroyNotQuitting() override;

 private:
  std::vector<kw::Ref<kw::GameObject>> _effects;  ///< transformation effects not yet removed
};

}  // namespace Quorvel
