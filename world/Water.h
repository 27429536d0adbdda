#pragma once
// A water volume. A character that falls through it (leaves it more than one box height
// below its origin) is put back at the level's origin a second later, Grandma at her start.
#include "core/QVBehaviour.h"

namespace kw {
class Collider;
}

namespace Quorvel {

class Water : public QVBehaviour {
 protected:
  void onTriggerExit(kw::Collider& other) override;

 private:
  void ResetCharacter();
};

}  // namespace Quorvel
