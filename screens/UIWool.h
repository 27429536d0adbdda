#pragma once
// One wool counter: "7/20", hidden at 0, green from max on.
#include <glm/glm.hpp>

#include "core/QVBehaviour.h"
#include "platform/ui/Text.h"

namespace Quorvel {

class UIWool : public QVBehaviour {
 public:
  static constexpr glm::vec4 kReachedColor{0.1f, 0.7f, 0.1f, 1.0f};

  int woolID = 0;
  kw::Ref<kw::Text> tWoolNb;
  int max = 20;  ///< balls; from this count on the label is green

  void RefreshUI();

 protected:
  void start() override;

 private:
  glm::vec4 _baseColor{1.0f};
  bool _colorRead = false;
};

}  // namespace Quorvel
