/*
 * Looks the identifier up only while the app info holds none, keeps it there and posts the reply.
 */
#include "platform/services/AdvertisingId.h"

#include "platform/Engine.h"

namespace kw {

void requestAdvertisingIdentifier(Engine& engine, AdvertisingIdReply reply) {
  AppInfo& app = engine.app();
  if (app.advertisingIdentifier.empty()) {
    const auto& dataDir = engine.settings().dataDir;
    app.advertisingIdentifier = readOrCreateIdentifier(dataDir.empty() ? "" : (dataDir / "advertising-id").string());
  }
  // The task owns copies, so it outlives this call's locals.
  engine.post([reply = std::move(reply), id = app.advertisingIdentifier] {
    if (reply) reply(id, false, "");
  });
}

}  // namespace kw
