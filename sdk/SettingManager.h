#pragma once
// The settings panel, on an object that starts hidden. Showing it is all this build does;
// its buttons come with the settings work (docs/todo.md).
#include "sdk/BaseManager.h"

namespace Quorvel::ZezoDuvuz {

class SettingManager : public BaseManager {
 public:
  void Show();
};

}  // namespace Quorvel::ZezoDuvuz
