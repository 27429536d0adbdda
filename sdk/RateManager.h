#pragma once
// The rate-this-game popup. The popup package is not part of this build, so it is never
// open (docs/todo.md).
#include "sdk/BaseManager.h"

namespace Quorvel::ZezoDuvuz {

class RateManager : public BaseManager {
 public:
  bool IsShow() const { return false; }
};

}  // namespace Quorvel::ZezoDuvuz
