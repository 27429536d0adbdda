#pragma once
// Haptics front end. This build plays the soft impact only, unthrottled; the presets, the
// throttle and the settings switch come with the haptics work (docs/todo.md).
#include <string>

#include "sdk/BaseManager.h"

namespace Quorvel::ZezoDuvuz {

class VibrationManager : public BaseManager {
 public:
  void SoftImpact(float delta = 0.03f, const std::string& key = "");
};

}  // namespace Quorvel::ZezoDuvuz
