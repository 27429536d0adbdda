/*
 * Keeps an append-only log of service calls, each stamped with the engine's frame count when it is
 * recorded.
 */
#include "platform/services/OutsideServices.h"

#include "platform/Engine.h"
#include "platform/SystemRegistry.h"

namespace kw {

KW_REGISTER_SYSTEM(OutsideServices, 46) { engine.addSystem(std::make_unique<OutsideServices>(engine)); }

void OutsideServices::record(std::string service, std::string call, std::string detail) {
  calls_.push_back({std::move(service), std::move(call), std::move(detail), engine_.time().frameCount});
}

// Returns copies, so the result stays valid when later calls make calls_ reallocate.
std::vector<ServiceCall> OutsideServices::callsOf(const std::string& service) const {
  std::vector<ServiceCall> out;
  for (const auto& c : calls_)
    if (c.service == service) out.push_back(c);
  return out;
}

}  // namespace kw
