#pragma once
// One animal pyjama: its pieces on the character's model and what wearing it changes.
// The player finds these under its costumesParent, ordered so that list index = costume.
#include <glm/glm.hpp>
#include <vector>

#include "core/QVBehaviour.h"
#include "platform/GameObject.h"

namespace Quorvel {

class PyjamaCostume : public QVBehaviour {
 public:
  std::vector<kw::Ref<kw::GameObject>> costumeElements;  ///< shown only while worn
  glm::vec4 colorBody{1.0f};                             ///< body material (slot 1), RGBA
  glm::vec4 colorBelly{1.0f};                            ///< belly material (slot 2), RGBA
  float speedMutliplier = 1.0f;                          ///< factor on the character's speed
  float sizeMultiplier = 1.0f;                           ///< uniform scale of the character
};

}  // namespace Quorvel
