#pragma once
// The character's body, child of the player. Its script comes with the player work
// (docs/todo.md); the level start places and shows it.
#include "core/QVBehaviour.h"

namespace Quorvel {

class Character : public QVBehaviour {};

}  // namespace Quorvel
