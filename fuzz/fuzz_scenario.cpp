// Scenario files as --scenario reads them. A parsed scenario must hold only actions it can
// run, in the order they were written.
#include "FuzzSupport.h"
#include "platform/app/Scenario.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::quiet();
  kw::Scenario scenario;
  std::string error;
  if (scenario.parse(fuzz::text(data, size), error)) {
    for (const kw::ScenarioAction& a : scenario.actions()) {
      fuzz::check(a.at >= 0 && a.at < 1e12, "action times are finite and not negative");
      fuzz::check(a.finger >= 0 && a.finger < 64, "fingers in range");
    }
  } else {
    fuzz::check(!error.empty(), "a refused scenario says why");
  }
  return 0;
}
