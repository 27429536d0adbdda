#pragma once
// Root script of one level instance. On its first frame it places the character, the
// camera rig and Grandma for the level.
#include <glm/glm.hpp>
#include <vector>

#include "core/QVBehaviour.h"
#include "platform/GameObject.h"
#include "platform/Transform.h"

namespace Quorvel {

class Map : public QVBehaviour {
 public:
  kw::Ref<kw::Transform> startPos;  ///< where the character starts: position and rotation
  /// This level's Grandma. Her script comes with the Grandma work (docs/todo.md); until
  /// then the level holds her scene object.
  kw::Ref<kw::GameObject> grandma;
  std::vector<bool> craftableCostume;  ///< by costume value 0 (bear) to 5 (bird)

  glm::vec3 grandmaBasePos() const { return _grandmaBasePos; }
  void setGrandmaBasePos(const glm::vec3& p) { _grandmaBasePos = p; }

 protected:
  void start() override;

 private:
  glm::vec3 _grandmaBasePos{0.0f};  ///< world, m
};

}  // namespace Quorvel
