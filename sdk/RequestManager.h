#pragma once
// Requests to the game server. Comes with the server work (docs/todo.md).
#include "sdk/BaseManager.h"

namespace Quorvel::ZezoDuvuz {

class RequestManager : public BaseManager {};

}  // namespace Quorvel::ZezoDuvuz
