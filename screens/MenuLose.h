#pragma once
// The lose screen: retry goes home, which rebuilds the same level template.
#include "core/QVBehaviour.h"
#include "platform/ui/Button.h"

namespace Quorvel {

class MenuLose : public QVBehaviour {
 public:
  kw::Ref<kw::Button> bRetry;

 protected:
  void start() override;
};

}  // namespace Quorvel
