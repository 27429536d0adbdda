// --config overrides: the input is the override file, read over the shipped configuration
// through the resource store as at start-up.
#include "FuzzSupport.h"
#include "platform/Engine.h"
#include "sdk/QVConfig.h"

namespace {
// Never destroyed: it would outlive the object registry it refers to at process exit.
kw::Engine* g_engine = nullptr;
std::filesystem::path g_file;
}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  g_file = fuzz::scratch() / "config.json";
  kw::EngineSettings settings;
  settings.contentDir = KW_CONTENT_DIR;
  settings.configFile = g_file;
  g_engine = new kw::Engine(settings);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::quiet();
  fuzz::writeFile(g_file, fuzz::text(data, size));
  {
    auto config = Quorvel::ZezoDuvuz::QVConfig::Create(g_engine->resources());
    fuzz::check(config != nullptr, "a bad override never loses the shipped configuration");
    fuzz::check(std::isfinite(config->InterstitialInterval), "finite interval");
  }
  g_engine->resources().releaseUnused();  // the next input is read afresh
  return 0;
}
