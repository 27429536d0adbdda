#pragma once
// A/B testing: one sample per install. The sampling comes with its own work (docs/todo.md).
#include "sdk/BaseManager.h"

namespace Quorvel::ZezoDuvuz {

class ABTestingManager : public BaseManager {};

}  // namespace Quorvel::ZezoDuvuz
