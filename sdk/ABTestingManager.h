#pragma once
// A/B testing: one sample per install. The sampling comes with its own work (docs/todo.md);
// until then every player is in the empty sample.
#include <string>

#include "sdk/BaseManager.h"

namespace Quorvel::ZezoDuvuz {

class ABTestingManager : public BaseManager {
 public:
  std::string GetPlayerSample() { return ""; }
};

}  // namespace Quorvel::ZezoDuvuz
