/*
 * Keeps service calls in the order they were recorded, stamped with the engine's frame count, and
 * writes them as one JSON array into the state dump.
 */
#include "platform/services/OutsideServices.h"

#include "platform/Engine.h"
#include "platform/Json.h"
#include "platform/SystemRegistry.h"

namespace kw {

KW_REGISTER_SYSTEM(OutsideServices, 46) { engine.addSystem(std::make_unique<OutsideServices>(engine)); }

void OutsideServices::record(std::string service, std::string call, std::string detail) {
  calls_.push_back({std::move(service), std::move(call), std::move(detail), engine_.time().frameCount});
}

// The result holds copies, so calls recorded later don't show up in it; an unknown service gives
// an empty vector.
std::vector<ServiceCall> OutsideServices::callsOf(const std::string& service) const {
  std::vector<ServiceCall> out;
  for (const auto& c : calls_)
    if (c.service == service) out.push_back(c);
  return out;
}

void OutsideServices::dumpState(Engine&, DumpMoment moment, StateParts& parts) {
  // At other moments no "services" part is added; after the quit, an empty list still adds an
  // empty array.
  if (moment != DumpMoment::AfterQuit) return;
  JsonWriter w;
  w.beginArray();
  for (const ServiceCall& c : calls_) {
    w.beginObject();
    w.key("service");
    w.string(c.service);
    w.key("call");
    w.string(c.call);
    w.key("detail");
    w.string(c.detail);
    w.key("frame");
    w.integer(static_cast<int64_t>(c.frame));
    w.endObject();
  }
  w.endArray();
  parts.emplace_back("services", w.str());
}

}  // namespace kw
