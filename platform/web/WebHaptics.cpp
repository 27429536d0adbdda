// Haptics in the browser: navigator.vibrate, where the browser has it (Android's do; iOS
// Safari does not, and the presets are then recorded only, as without a device).
#include <emscripten.h>

#include <algorithm>
#include <string>

#include "platform/Engine.h"
#include "platform/Json.h"
#include "platform/Log.h"
#include "platform/SystemRegistry.h"
#include "platform/haptics/HapticsSystem.h"

namespace kw {

KW_REGISTER_SYSTEM(HapticsSystem, 21) {
  engine.addSystem(std::make_unique<HapticsSystem>(engine, !engine.settings().headless));
}

HapticsSystem::HapticsSystem(Engine& engine, bool useDevice) : engine_(engine) {
  if (!useDevice) return;
  const bool vibrates = EM_ASM_INT({ return ("vibrate" in navigator) ? 1 : 0; }) != 0;
  if (!vibrates) {
    log::info("haptics: the browser cannot vibrate, presets are recorded only");
    return;
  }
  device_ = this;  // no handle of its own: the page's navigator
  log::info("haptics: playing through navigator.vibrate");
}

HapticsSystem::~HapticsSystem() { close(); }
void HapticsSystem::applicationQuit(Engine&) { close(); }
void HapticsSystem::close() {
  device_ = nullptr;
  subsystem_ = false;  // no subsystem to stop in the browser
}

void HapticsSystem::play(HapticPreset preset) {
  const HapticPattern& p = hapticPattern(preset);
  if (played_.size() >= kRecordLimit) played_.pop_front();
  played_.push_back({preset, engine_.time().time, engine_.time().frameCount, p.strength, p.lengthMs});
  // A phone's vibration motor has no strength: a weak preset is a shorter buzz.
  const int ms = int(std::clamp(p.strength, 0.0f, 1.0f) * float(p.lengthMs));
  if (device_ && ms > 0)
    EM_ASM(
        {
          try {
            navigator.vibrate($0);
          } catch (e) {
          }
        },
        ms);
}

}  // namespace kw
