/*
 * Builds an engine for one test and tears it down with the object. The log is cleared before and
 * the clock reset after, so tests in one process do not see each other's state. The constructor
 * loads no scene: a test calls `load` and then `frames` before it looks up objects or presses
 * buttons by path.
 */
#pragma once
// A running engine with the game's scene (or a fixture content folder), for the game,
// data and SDK tests.
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "TempFolder.h"
#include "platform/Content.h"
#include "platform/Engine.h"
#include "platform/Log.h"
#include "platform/ui/Button.h"
#include "sdk/QVClock.h"

namespace gametest {

/// A file under a fresh temporary folder of this test process.
inline std::filesystem::path tempPath(const std::string& name) {
  return testutil::processTempFolder("kw-game-tests-") / name;
}

inline std::filesystem::path writeFile(const std::string& name, const std::string& text) {
  auto p = tempPath(name);
  std::ofstream(p, std::ios::binary | std::ios::trunc) << text;
  return p;
}

struct GameScene {
  std::unique_ptr<kw::Engine> engine;

  explicit GameScene(kw::EngineSettings settings = {}) {
    if (settings.contentDir.empty()) settings.contentDir = KW_CONTENT_DIR;
    // A seed of 0 counts as not set; the fixed 7 makes the random draws repeat from run to run.
    if (!settings.seed) settings.seed = 7;
    kw::log::setConsole(false);
    kw::log::clearLines();
    engine = std::make_unique<kw::Engine>(settings);
  }
  ~GameScene() {
    // The engine goes first, as its scripts may still read the clock while they are destroyed.
    engine.reset();
    Quorvel::ZezoDuvuz::QVClock::reset();
  }

  kw::InstantiateResult load() { return kw::loadScene(engine->scene(), engine->resources(), "Scenes/Game"); }
  kw::Preferences& prefs() { return engine->preferences(); }
  kw::GameObject* object(const std::string& path) { return engine->scene().findPath(path); }
  template <class T>
  T* component(const std::string& path) {
    // A missing object and a missing component both give null.
    kw::GameObject* o = object(path);
    return o ? o->getComponent<T>() : nullptr;
  }
  bool press(const std::string& path) {
    auto* b = component<kw::Button>(path);
    return b && b->press();
  }
  void frames(int n) { engine->runFrames(n); }
};

}  // namespace gametest
