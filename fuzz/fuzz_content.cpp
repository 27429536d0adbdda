// Content templates and scene files through the real loader: the input is written as a
// content file beside the shipped content (so it may include the shipped templates), read
// by the resource store, built into the scene and run for one frame.
#include "FuzzSupport.h"
#include "platform/Content.h"
#include "platform/Engine.h"
#include "platform/Preferences.h"
#include "platform/Scene.h"

namespace {

std::filesystem::path g_content;
// One engine for the whole run (making one costs more than most loads); each input starts
// from an empty scene, empty preferences and an empty resource cache.
kw::Engine* g_engine = nullptr;  // never destroyed: it would outlive the object registry at exit

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::quiet();
  g_content = fuzz::scratch() / "content";
  std::filesystem::copy(KW_CONTENT_DIR, g_content, std::filesystem::copy_options::recursive);
  kw::EngineSettings settings;
  settings.contentDir = g_content;
  settings.seed = 1;
  g_engine = new kw::Engine(settings);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::quiet();
  fuzz::writeFile(g_content / "Fuzz/Input.json", fuzz::text(data, size));
  kw::Engine& engine = *g_engine;
  {
    // A scene file holds {"objects": [...]}; anything else is read as a template.
    auto tmpl = engine.resources().load<kw::Template>("Fuzz/Input");
    if (tmpl && tmpl->doc.root().has("objects")) {
      kw::loadScene(engine.scene(), engine.resources(), "Fuzz/Input");
    } else if (tmpl) {
      kw::instantiate(engine.scene(), engine.resources(), *tmpl);
      fuzz::check(engine.scene().objectCount() <= 2 * kw::kMaxInstantiatedObjects + 16, "instantiation cap");
    }
  }
  engine.runFrames(1);
  engine.scene().destroyAll();
  engine.preferences().deleteAll();
  engine.resources().releaseUnused();
  return 0;
}
