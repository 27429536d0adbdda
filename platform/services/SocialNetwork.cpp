/*
 * Steps from idle to initializing, then to initialized or back to idle, with the outcome settled
 * in a callback posted to the engine.
 */
#include "platform/services/SocialNetwork.h"

#include "platform/Engine.h"
#include "platform/SystemRegistry.h"
#include "platform/services/OutsideServices.h"

namespace kw {

KW_REGISTER_SYSTEM(SocialNetwork, 47) { engine.addSystem(std::make_unique<SocialNetwork>(engine)); }

namespace {
void record(Engine& engine, const char* call, std::string detail = {}) {
  if (auto* services = engine.system<OutsideServices>()) services->record("social", call, std::move(detail));
}
}  // namespace

void SocialNetwork::initialize(std::function<void()> onInitialized, std::function<void(bool)> onHideGame) {
  // A call made while one is pending or after success is dropped along with its callbacks; after a
  // failure a new attempt goes through.
  if (initializing_ || initialized_) return;
  initializing_ = true;
  onHideGame_ = std::move(onHideGame);
  record(engine_, "initialize");
  // Answers on the next frame, as an SDK's callback would arrive.
  engine_.post([this, done = std::move(onInitialized)] {
    initializing_ = false;
    // failInit_ is read only now, so a change made after initialize() still counts. The callback
    // runs on failure too and must ask isInitialized().
    initialized_ = !failInit_;
    if (done) done();
  });
}

void SocialNetwork::activateApp() {
  if (initialized_) record(engine_, "activate app");
}

void SocialNetwork::setGameShown(bool shown) {
  record(engine_, "hide game", shown ? "shown" : "hidden");
  if (onHideGame_) onHideGame_(shown);
}

}  // namespace kw
