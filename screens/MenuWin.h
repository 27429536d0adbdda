#pragma once
// The win screen: next goes home, which builds the next level.
#include "platform/ui/Button.h"
#include "screens/MenuGoHome.h"

namespace Quorvel {

class MenuWin : public MenuGoHome {
 public:
  kw::Ref<kw::Button> bNext;

 protected:
  void start() override;
};

}  // namespace Quorvel
