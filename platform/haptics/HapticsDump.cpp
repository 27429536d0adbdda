// The haptics' part of the state dump: every preset played, desktop and browser alike.
#include "platform/Json.h"
#include "platform/haptics/HapticsSystem.h"

namespace kw {

void HapticsSystem::dumpState(Engine&, DumpMoment moment, StateParts& parts) {
  if (moment != DumpMoment::AfterQuit) return;
  JsonWriter w;
  w.beginArray();
  for (const HapticPlay& h : played_) {
    w.beginObject();
    w.key("preset");
    w.string(hapticPattern(h.preset).name);
    w.key("time");
    w.number(h.time);
    w.key("frame");
    w.integer(static_cast<int64_t>(h.frame));
    w.endObject();
  }
  w.endArray();
  parts.emplace_back("haptics", w.str());
}

}  // namespace kw
