#pragma once
// Root script of one level instance. On its first frame it places the character, the
// camera rig and Grandma for the level.
#include <glm/glm.hpp>
#include <vector>

#include "core/QVBehaviour.h"
#include "platform/GameObject.h"
#include "platform/Transform.h"

namespace Quorvel {

class Grandma;

class Map : public QVBehaviour {
 public:
  kw::Ref<kw::Transform> startPos;     ///< where the character starts: position and rotation
  kw::Ref<Grandma> grandma;            ///< this level's Grandma
  std::vector<bool> craftableCostume;  ///< by costume value 0 (bear) to 5 (bird)

  glm::vec3 grandmaBasePos() const { return _grandmaBasePos; }
  void setGrandmaBasePos(const glm::vec3& p) { _grandmaBasePos = p; }

 protected:
  void start() override;

 private:
  glm::vec3 _grandmaBasePos{0.0f};  ///< world, m
};

}  // namespace Quorvel
