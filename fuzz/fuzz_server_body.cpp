// Request bodies as the reference server receives them at the session upload: parsed and
// checked, and stored when valid, as its route does. A stored upload sent again must be
// recognised, never stored twice.
#include <mutex>

#include "FuzzSupport.h"
#include "server/SessionStore.h"
#include "server/WireFormat.h"

namespace {
server::Database* g_db = nullptr;  // never destroyed: the process ends with it
server::SessionStore* g_store = nullptr;
}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  g_db = new server::Database(":memory:");
  g_store = new server::SessionStore(*g_db);
  fuzz::check(g_db->ok() && g_store->prepare(), "in-memory database");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string body(fuzz::text(data, size));
  nlohmann::json app;
  std::string error;
  if (!server::parseJson(body, app, error)) {
    fuzz::check(!error.empty(), "a refused body says why");
    return 0;
  }
  if (!server::validateSessionUpload(app).empty()) return 0;
  const auto first = g_store->insert(app, body);
  if (first == server::SessionStore::Insert::Stored)
    fuzz::check(g_store->insert(app, body) == server::SessionStore::Insert::Duplicate, "one session per key");
  g_store->recent(5);
  g_store->totals();
  return 0;
}
