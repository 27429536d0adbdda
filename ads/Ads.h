#pragma once
// The cross-promotion box. Its requests and video come with the cross-promotion work
// (docs/todo.md); the SDK managers find it on creation.
#include "sdk/BaseManager.h"

namespace Quorvel::ZezoDuvuz {

class Ads : public BaseManager {};

}  // namespace Quorvel::ZezoDuvuz
