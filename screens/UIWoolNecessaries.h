#pragma once
// One requirement row of a pyjama: the number of balls of one wool type, with a cross
// while the stock is short and a tick once it covers the need.
#include <glm/glm.hpp>

#include "core/QVBehaviour.h"
#include "platform/GameObject.h"
#include "platform/ui/Text.h"

namespace Quorvel {

class UIWoolNecessaries : public QVBehaviour {
 public:
  int woolNecessariesNb = 0;
  int woolID = 0;
  kw::Ref<kw::Text> tWoolNecessariesNb;
  kw::Ref<kw::GameObject> iCross;
  kw::Ref<kw::GameObject> iValidate;

  /// Colour of the image on child 0, read on the first frame (the knitted cloth's colour).
  glm::vec4 pyjamaColor() const;
  void setPyjamaColor(const glm::vec4& c) {
    _pyjamaColor = c;
    _colorRead = true;
  }

  void RefreshUI();
  bool Covered() const;

 protected:
  void start() override;
  void onEnable() override;

 private:
  void ReadColor() const;
  mutable glm::vec4 _pyjamaColor{1.0f};
  mutable bool _colorRead = false;
};

}  // namespace Quorvel
