#pragma once
// A button for development builds only: twenty balls of every wool type, so that crafting
// can be tried (and shown in a window) without collecting wool first; at tutorial step 1
// exactly the stock that step waits for (20 of type 0, 15 of type 1). Store builds hide it
// on its first frame.
#include "core/QVBehaviour.h"
#include "platform/ui/Button.h"

namespace Quorvel {

class DevWoolCheat : public QVBehaviour {
 public:
  static constexpr int kBalls = 20;  ///< added to each wool type per press
  int woolTypes = 7;                 ///< wool types 0 .. woolTypes - 1
  kw::Ref<kw::Button> button;

 protected:
  void start() override;
};

}  // namespace Quorvel
