#pragma once
// The win screen: next goes home, which builds the next level.
#include "core/QVBehaviour.h"
#include "platform/ui/Button.h"

namespace Quorvel {

class MenuWin : public QVBehaviour {
 public:
  kw::Ref<kw::Button> bNext;

 protected:
  void start() override;
};

}  // namespace Quorvel
