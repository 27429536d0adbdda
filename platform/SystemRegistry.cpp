/*
 * Gathers installers in one process-wide list and runs them on an engine by ascending order, ties
 * in registration order.
 */
#include "platform/SystemRegistry.h"

#include <algorithm>
#include <vector>

namespace kw {
namespace {
struct Entry {
  int order;
  const char* name;
  SystemInstaller installer;
};
std::vector<Entry>& entries() {
  // Built on first use, so static initialisers in other source files can register at any point.
  static std::vector<Entry> e;
  return e;
}
}  // namespace

bool registerSystemInstaller(int order, const char* name, SystemInstaller installer) {
  entries().push_back({order, name, installer});
  return true;
}

void installRegisteredSystems(Engine& engine) {
  auto list = entries();
  std::stable_sort(list.begin(), list.end(), [](const Entry& a, const Entry& b) { return a.order < b.order; });
  for (const Entry& e : list) e.installer(engine);
}

}  // namespace kw
