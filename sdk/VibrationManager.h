#pragma once
// Haptics. Comes with the haptics work (docs/todo.md).
#include "sdk/BaseManager.h"

namespace Quorvel::ZezoDuvuz {

class VibrationManager : public BaseManager {};

}  // namespace Quorvel::ZezoDuvuz
