#pragma once
// The lose screen: retry goes home, which rebuilds the same level template.
#include "platform/ui/Button.h"
#include "screens/MenuGoHome.h"

namespace Quorvel {

class MenuLose : public MenuGoHome {
 public:
  kw::Ref<kw::Button> bRetry;

 protected:
  void start() override;
};

}  // namespace Quorvel
