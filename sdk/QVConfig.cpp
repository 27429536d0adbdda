#include "sdk/QVConfig.h"

#include "platform/Engine.h"
#include "platform/Json.h"
#include "platform/Log.h"

namespace Quorvel::ZezoDuvuz {

std::string QVConfig::deviceKey() const {
  kw::Engine* e = kw::Engine::current();
  return e ? e->app().deviceUniqueIdentifier : std::string();
}

std::string QVConfig::GetAndroidId() const {
  kw::Engine* e = kw::Engine::current();
  return e ? e->app().identifier : std::string();
}

void QVConfig::LogWarning(std::string_view msg) const { kw::log::warning("[ZezoDuvuz][CONFIG]" + std::string(msg)); }

std::shared_ptr<QVConfig> QVConfig::Create(kw::Resources& resources) {
  return resources.load<QVConfig>("QVConfigData");
}

}  // namespace Quorvel::ZezoDuvuz

namespace kw {

std::shared_ptr<Quorvel::ZezoDuvuz::QVConfig> ResourceTraits<Quorvel::ZezoDuvuz::QVConfig>::load(
    const std::filesystem::path& file, std::string_view path, Resources& store, std::string& error) {
  auto text = ResourceTraits<TextAsset>::load(file, path, store, error);
  if (!text) return nullptr;
  auto config = std::make_shared<Quorvel::ZezoDuvuz::QVConfig>();
  if (!fromJson(text->text, *config, &error)) return nullptr;
  Engine* engine = Engine::current();
  if (!engine || engine->settings().configFile.empty()) return config;
  const std::filesystem::path& overrides = engine->settings().configFile;
  std::string why;
  auto over = ResourceTraits<TextAsset>::load(overrides, overrides.string(), store, why);
  // A faulty override file leaves the stored configuration as it is, with an error line.
  if (!over)
    log::error("--config " + overrides.string() + ": " + why);
  else if (!fromJson(over->text, *config, &why))
    log::error("--config " + overrides.string() + ": " + why);
  return config;
}

}  // namespace kw
