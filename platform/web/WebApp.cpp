// The program in the browser: the same start as the desktop's (App.cpp), then the frame
// loop on the page's animation frames instead of a loop that would block the page. The data
// folder is the page's IndexedDB, mounted at /data before the program starts (DataFolder.js):
// it is written back after every frame that changed the preferences and when the page is
// hidden or left.
#include <emscripten.h>
#include <emscripten/html5.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>

#include "platform/CommandLine.h"
#include "platform/Content.h"
#include "platform/Engine.h"
#include "platform/Json.h"
#include "platform/Log.h"
#include "platform/app/App.h"
#include "platform/app/WindowHooks.h"
#include "platform/web/WebWindow.h"

namespace kw {
namespace {

namespace fs = std::filesystem;

struct WebRun {
  std::unique_ptr<Engine> engine;
  std::chrono::steady_clock::time_point last;
  fs::file_time_type written{};
  uintmax_t writtenSize = 0;
  int saving = 0;  // saves handed to IndexedDB and not yet done
  bool firstFrameTold = false;
  double frameMs = 0.0;  // in the program's frames since the start
};

WebRun* g_run = nullptr;

// Each save is its own IndexedDB transaction, handed over before this returns; IndexedDB
// applies them in order, so one asked for while another is under way needs no waiting.
void syncData() {
  if (!g_run) return;
  ++g_run->saving;
  EM_ASM({
    Module.dataFolder.save(function(err) {
      if (err) console.error("knitwalk: saving the data folder failed: " + err);
      Module._kw_web_synced();
    });
  });
}

bool preferencesChanged(Engine& engine) {
  std::error_code ec;
  const fs::path file = engine.preferences().file();
  if (file.empty()) return false;
  const auto t = fs::last_write_time(file, ec);
  if (ec) return false;
  const uintmax_t size = fs::file_size(file, ec);
  if (t == g_run->written && size == g_run->writtenSize) return false;
  g_run->written = t;
  g_run->writtenSize = size;
  return true;
}

void frame(void*) {
  Engine& engine = *g_run->engine;
  const auto now = std::chrono::steady_clock::now();
  const double dt = std::chrono::duration<double>(now - g_run->last).count();
  g_run->last = now;
  const double start = emscripten_get_now();
  engine.frame(dt);
  g_run->frameMs += emscripten_get_now() - start;
  if (preferencesChanged(engine)) syncData();
  if (!g_run->firstFrameTold && engine.time().frameCount > 0) {
    g_run->firstFrameTold = true;
    EM_ASM({
      if (Module.onFirstFrame) Module.onFirstFrame();
    });
  }
  if (engine.quitRequested()) {
    emscripten_cancel_main_loop();
    engine.shutdown();
    syncData();
  }
}

EM_BOOL onVisibility(int, const EmscriptenVisibilityChangeEvent* e, void*) {
  if (!g_run) return EM_FALSE;
  Engine& engine = *g_run->engine;
  if (e->hidden) {
    if (WebWindow* w = engine.system<WebWindow>()) w->releaseAll();
    engine.setSuspended(true);  // pauses, and the pause saves the preferences
    preferencesChanged(engine);
    syncData();
  } else {
    engine.setSuspended(false);
    g_run->last = std::chrono::steady_clock::now();
  }
  return EM_TRUE;
}

}  // namespace

int runApp(int argc, char** argv, const std::vector<AppExtension>& extensions) {
  std::string error;
  std::vector<std::string> flags;
  for (const AppExtension& e : extensions)
    if (!e.flag.empty()) flags.push_back(e.flag);
  auto parsed = CommandLine::parse(argc, argv, error, flags);
  if (!parsed) {
    std::fprintf(stderr, "knitwalk: %s\n", error.c_str());
    return 2;
  }
  const CommandLine cl = *parsed;
  if (!cl.logLevel.empty()) {
    log::Level l;
    if (log::parseLevel(cl.logLevel, l)) log::setLevel(l);
  }
  EngineSettings settings;
  settings.contentDir = cl.contentDir.empty() ? fs::path("/content") : fs::path(cl.contentDir);
  settings.dataDir = cl.dataDir.empty() ? fs::path("/data") : fs::path(cl.dataDir);
  settings.seed = cl.seed.value_or(0);
  settings.configFile = cl.configFile;  // the page's: its own origin as the game server
  settings.devBuild = cl.devBuild;
  settings.headless = false;
  settings.frameLength = 0.0;  // the real clock, as a desktop window

  g_run = new WebRun();  // lives as long as the page
  g_run->engine = std::make_unique<Engine>(settings);
  Engine& engine = *g_run->engine;
  for (const AppExtension& e : extensions)
    if (e.flag.empty() && e.install) e.install(engine);
  for (const std::string& given : cl.extensions)
    for (const AppExtension& e : extensions)
      if (e.flag == given && e.install) e.install(engine);
  loadScene(engine.scene(), engine.resources(), "Scenes/Game");
  Quality quality = Quality::Auto;
  parseQuality(cl.quality, quality);
  if (!createWindowSystems(engine, quality)) {
    log::error("cannot open the page's canvas");
    return 1;
  }
  preferencesChanged(engine);
  emscripten_set_visibilitychange_callback(nullptr, EM_TRUE, &onVisibility);
  g_run->last = std::chrono::steady_clock::now();
  // Returns at once: the page calls frame() before each repaint from now on.
  emscripten_set_main_loop_arg(&frame, nullptr, 0, 0);
  return 0;
}

}  // namespace kw

extern "C" {

// The page is being left (pagehide): everything written so far goes to IndexedDB.
EMSCRIPTEN_KEEPALIVE void kw_web_save() {
  if (!kw::g_run) return;
  kw::g_run->engine->preferences().save();
  kw::syncData();
}

// Every preference as a JSON object, for the page's tests and tools (the desktop has the
// state dump for this).
EMSCRIPTEN_KEEPALIVE const char* kw_web_preferences() {
  static std::string text;
  kw::JsonWriter w;
  w.beginObject();
  if (kw::g_run)
    for (const auto& [key, value] : kw::g_run->engine->preferences().entries()) {
      w.key(key);
      if (const int* i = std::get_if<int>(&value))
        w.integer(*i);
      else if (const float* f = std::get_if<float>(&value))
        w.number(*f);
      else
        w.string(std::get<std::string>(value));
    }
  w.endObject();
  text = w.str();
  return text.c_str();
}

// The program's state for the page's tests and benchmark: {"frames", "suspended", "paused",
// "saved", "frameMs", "drawMs", "canvasRatio", "sceneScale",
// "gpuMs", "gpuFrames"}.
EMSCRIPTEN_KEEPALIVE const char* kw_web_state() {
  static std::string text;
  kw::JsonWriter w;
  w.beginObject();
  if (kw::g_run) {
    const kw::Engine& engine = *kw::g_run->engine;
    w.key("frames");
    w.integer(static_cast<int64_t>(engine.time().frameCount));
    w.key("suspended");
    w.boolean(engine.suspended());
    w.key("paused");
    w.boolean(engine.paused());
    w.key("saved");
    w.boolean(kw::g_run->saving == 0);
    // Where the page's time goes: the whole of the program's frames and their drawing.
    w.key("frameMs");
    w.number(kw::g_run->frameMs);
    w.key("drawMs");
    const kw::WebWindow* window = engine.system<kw::WebWindow>();
    w.number(window ? window->drawMs() : 0.0);
    w.key("canvasRatio");
    w.number(window ? window->ratio() : 0.0);
    w.key("sceneScale");
    w.number(window ? window->sceneScale() : 0.0);
    w.key("gpuMs");
    w.number(window ? window->gpuMs() : 0.0);
    w.key("gpuFrames");
    w.integer(window ? window->gpuFrames() : 0);
  }
  w.endObject();
  text = w.str();
  return text.c_str();
}

// 1 once everything written so far is in IndexedDB (no save running or waiting).
EMSCRIPTEN_KEEPALIVE int kw_web_saved() {
  if (!kw::g_run) return 0;
  if (kw::preferencesChanged(*kw::g_run->engine)) kw::syncData();
  return kw::g_run->saving == 0 ? 1 : 0;
}

EMSCRIPTEN_KEEPALIVE void kw_web_synced() {
  if (kw::g_run && kw::g_run->saving > 0) --kw::g_run->saving;
}
}
