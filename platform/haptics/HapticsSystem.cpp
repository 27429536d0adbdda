/*
 * Opens SDL's haptic subsystem and device 0 once, at construction, then turns each play request
 * into a record entry and, when a device is held, one rumble. A step of the opening that fails
 * logs a line and returns, which leaves the object usable with a null device. The quit hook and
 * the destructor share one close().
 */
#include "platform/haptics/HapticsSystem.h"

#include <algorithm>
#include <string>

#include "platform/Engine.h"
#include "platform/Json.h"
#include "platform/Log.h"
#include "platform/SystemRegistry.h"
#include "platform/window/Sdl.h"

namespace kw {

KW_REGISTER_SYSTEM(HapticsSystem, 21) {
  engine.addSystem(std::make_unique<HapticsSystem>(engine, !engine.settings().headless));
}

HapticsSystem::HapticsSystem(Engine& engine, bool useDevice) : engine_(engine) {
  if (!useDevice) return;
  if (std::string why; !sdl::load(why)) {
    log::info("haptics: not available (" + why + ")");
    return;
  }
  if (sdl::SDL_InitSubSystem(SDL_INIT_HAPTIC) != 0) {
    log::info(std::string("haptics: not available (") + sdl::SDL_GetError() + ")");
    return;
  }
  // Set before a device is looked for, so that close() balances the init even when a later step
  // returns early.
  subsystem_ = true;
  if (sdl::SDL_NumHaptics() <= 0) {
    log::info("haptics: no haptic device, presets are recorded only");
    return;
  }
  SDL_Haptic* h = sdl::SDL_HapticOpen(0);
  if (!h) {
    log::info(std::string("haptics: cannot open the haptic device (") + sdl::SDL_GetError() + ")");
    return;
  }
  if (sdl::SDL_HapticRumbleSupported(h) != SDL_TRUE || sdl::SDL_HapticRumbleInit(h) != 0) {
    log::info("haptics: the haptic device cannot rumble, presets are recorded only");
    // device_ is not set yet, so close() would never release this handle.
    sdl::SDL_HapticClose(h);
    return;
  }
  device_ = h;
  const char* name = sdl::SDL_HapticName(0);
  log::info(std::string("haptics: playing on ") + (name ? name : "haptic device 0"));
}

HapticsSystem::~HapticsSystem() { close(); }

void HapticsSystem::applicationQuit(Engine&) { close(); }

// Each part is guarded and reset, so the destructor's call after applicationQuit() does nothing.
// The device is closed before its subsystem.
void HapticsSystem::close() {
  if (device_) {
    SDL_Haptic* h = static_cast<SDL_Haptic*>(device_);
    sdl::SDL_HapticRumbleStop(h);
    sdl::SDL_HapticClose(h);
    device_ = nullptr;
  }
  if (subsystem_) {
    sdl::SDL_QuitSubSystem(SDL_INIT_HAPTIC);
    subsystem_ = false;
  }
}

void HapticsSystem::play(HapticPreset preset) {
  const HapticPattern& p = hapticPattern(preset);
  // Dropping first holds the bound: at 1024 entries the oldest goes and the new one makes 1024
  // again.
  if (played_.size() >= kRecordLimit) played_.pop_front();
  played_.push_back({preset, engine_.time().time, engine_.time().frameCount, p.strength, p.lengthMs});
  if (device_ &&
      sdl::SDL_HapticRumblePlay(static_cast<SDL_Haptic*>(device_), std::clamp(p.strength, 0.0f, 1.0f), p.lengthMs) != 0)
    log::warning(std::string("haptics: rumble failed (") + sdl::SDL_GetError() + ")");
}

}  // namespace kw
