#pragma once
// Localisation of interface texts. Comes with its own work (docs/todo.md).
#include "sdk/BaseManager.h"

namespace Quorvel::ZezoDuvuz {

class I18nManager : public BaseManager {};

}  // namespace Quorvel::ZezoDuvuz
