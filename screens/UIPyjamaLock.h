#pragma once
// The lock on a pyjama this level cannot knit: the entry shows why it offers nothing
// instead of a blank card. It follows the level's craftable pyjamas each time the
// inventory opens, beside the entry's own refresh.
#include "core/QVBehaviour.h"
#include "platform/GameObject.h"
#include "screens/UIPyjama.h"

namespace Quorvel {

class UIPyjamaLock : public QVBehaviour {
 public:
  kw::Ref<UIPyjama> pyjama;
  kw::Ref<kw::GameObject> lockInformations;  ///< the lock and its reason

  /// Shows the lock exactly when the level cannot knit the entry's pyjama.
  void RefreshUI();

 protected:
  void onEnable() override;
};

}  // namespace Quorvel
