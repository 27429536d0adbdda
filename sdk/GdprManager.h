#pragma once
// Consent screens. Their steps come with their own work (docs/todo.md).
#include "sdk/BaseManager.h"

namespace Quorvel::ZezoDuvuz {

class GdprManager : public BaseManager {};

}  // namespace Quorvel::ZezoDuvuz
