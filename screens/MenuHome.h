#pragma once
// The home screen: play (through the interstitial) and settings; while shown it keeps the
// no-internet screen in step with the network.
#include "core/QVBehaviour.h"
#include "platform/ui/Button.h"

namespace Quorvel {

class MenuHome : public QVBehaviour {
 public:
  kw::Ref<kw::Button> bPlay;
  kw::Ref<kw::Button> bSetting;

 protected:
  void start() override;
  void lateUpdate() override;
};

}  // namespace Quorvel
