#pragma once
// The wool counters of the in-game screen, one UIWool per wool type.
#include <vector>

#include "core/QVBehaviour.h"
#include "platform/Transform.h"
#include "screens/UIWool.h"

namespace Quorvel {

class WoolPanel : public QVBehaviour {
 public:
  std::vector<kw::Ref<UIWool>> uiWools;  ///< in hierarchy order, filled on creation
  kw::Ref<kw::Transform> uiWoolsParent;

  void RefreshUI();

 protected:
  void awake() override;
};

}  // namespace Quorvel
