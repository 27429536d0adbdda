#pragma once
// Sound effects and music. Comes with the sound work (docs/todo.md).
#include "sdk/BaseManager.h"

namespace Quorvel::ZezoDuvuz {

class SoundManager : public BaseManager {};

}  // namespace Quorvel::ZezoDuvuz
