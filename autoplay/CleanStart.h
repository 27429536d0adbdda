#pragma once
// What a level's start must leave, whatever the last attempt was doing when it ended: the
// player not pushing, the character shown at scale 1 under normal gravity and free to move,
// no tween of the last attempt on it or on the camera, the camera at its base offset and
// following, and one in-game screen. The chaos player and the tests read it the same way.
#include <string>
#include <vector>

namespace kw {
class Engine;
}

namespace Quorvel {

/// Everything found out of place, one line each; empty when the start is clean.
std::vector<std::string> uncleanStart(kw::Engine& engine);

}  // namespace Quorvel
