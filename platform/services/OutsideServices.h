#pragma once
// Stand-ins for the outside SDKs this platform cannot have (attribution, social network):
// each call they would make is recorded, in order, so tests and the state dump can see
// what would have been sent. Nothing leaves the machine.
#include <cstdint>
#include <string>
#include <vector>

#include "platform/EngineSystem.h"

namespace kw {

struct ServiceCall {
  std::string service;  ///< "attribution.first", "social", ...
  std::string call;     ///< "start", "event", "consent", ...
  std::string detail;   ///< the value passed, never a secret
  uint64_t frame = 0;
};

class OutsideServices final : public EngineSystem {
 public:
  void record(std::string service, std::string call, std::string detail = {});
  const std::vector<ServiceCall>& calls() const { return calls_; }
  /// The calls made to one service, in order.
  std::vector<ServiceCall> callsOf(const std::string& service) const;

  /// Binds to the engine whose frame counter stamps the calls.
  explicit OutsideServices(const class Engine& engine) : engine_(engine) {}
  /// "services": the calls made, after the quit (which makes some).
  void dumpState(Engine&, DumpMoment moment, StateParts& parts) override;

 private:
  const Engine& engine_;
  std::vector<ServiceCall> calls_;
};

}  // namespace kw
