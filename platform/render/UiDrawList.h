#pragma once
// The 2D draw list of the current frame, shared by the UI (which fills it) and the
// renderer (which draws it over the 3D scene). Every engine has one, windowed or not:
//
//   - It is cleared at the start of each frame's input phase (before any system's
//     pollInput), so after Engine::step() it still holds what that frame drew.
//   - Fill it at any time of the frame up to the render phase: in processInput, from
//     behaviours, or in the render hook of a system registered with KW_REGISTER_SYSTEM
//     (those run before the window's renderer, which is added after them).
//   - Quads are in screen pixels (engine.screen(): the window's drawable size), origin at
//     the bottom left, y up; they are drawn in list order with alpha blending, no depth.
#include "platform/render/DrawList2D.h"

namespace kw {

class Engine;

DrawList2D& uiDrawList(Engine& engine);

}  // namespace kw
