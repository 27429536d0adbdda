#include "sdk/QVConfig.h"

#include <algorithm>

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

// What the build's configuration leaves out or gets wrong is for its developers to read: a
// store build's player can do nothing about it, so there the line is not written.
namespace {
bool DevelopmentBuild() {
  kw::Engine* e = kw::Engine::current();
  return !e || e->app().isDevelopment();
}
}  // namespace

void QVConfig::LogWarning(std::string_view msg) const {
  if (DevelopmentBuild()) kw::log::warning("[ZezoDuvuz][CONFIG]" + std::string(msg));
}

// A checkout's configuration has no ad keys, Facebook id or server: that is how it is meant to
// run, and no warning of every start.
void QVConfig::LogNotConfigured(std::string_view msg) const {
  if (DevelopmentBuild()) kw::log::info("[ZezoDuvuz][CONFIG]" + std::string(msg));
}

std::shared_ptr<QVConfig> QVConfig::Create(kw::Resources& resources) {
  return resources.load<QVConfig>("QVConfigData");
}

}  // namespace Quorvel::ZezoDuvuz

namespace kw {
namespace {

struct FieldNames {
  std::vector<std::string> names;
  template <class M>
  void operator()(const char* name, M&) {
    names.emplace_back(name);
  }
};

// A misspelt override (InterstitalInterval) would otherwise be dropped without a word.
void warnUnknownKeys(std::string_view text, const std::string& file) {
  JsonDocument doc = JsonDocument::parse(text);
  if (!doc.ok()) return;  // reported by the read itself
  FieldNames known;
  Quorvel::ZezoDuvuz::QVConfig probe;
  probe.fields(known);
  for (const std::string& key : doc.root().keys())
    if (std::find(known.names.begin(), known.names.end(), key) == known.names.end())
      log::warning("--config " + file + ": unknown key \"" + key + "\" ignored");
}

// Ranges the types alone do not give; false with `why` naming the field.
bool checkRanges(const Quorvel::ZezoDuvuz::QVConfig& c, std::string& why) {
  using Quorvel::ZezoDuvuz::QVLogCategories;
  constexpr int allLogs = static_cast<int>(QVLogCategories::GUResourceLoad) |
                          static_cast<int>(QVLogCategories::GURequests) |
                          static_cast<int>(QVLogCategories::ApplovinMax);
  if (!(c.InterstitialInterval >= 0.0f && c.InterstitialInterval <= 86400.0f))
    why = "InterstitialInterval: must be 0 to 86400 seconds";
  else if (c.ABVersion < 0)
    why = "ABVersion: must be 0 or more";
  else if ((static_cast<int>(c.activeLogs) & ~allLogs) != 0)
    why = "activeLogs: only the flags 1, 2 and 4 exist";
  return why.empty();
}

}  // namespace

std::shared_ptr<Quorvel::ZezoDuvuz::QVConfig> ResourceTraits<Quorvel::ZezoDuvuz::QVConfig>::load(
    const std::filesystem::path& file, std::string_view path, Resources& store, std::string& error) {
  auto text = ResourceTraits<TextAsset>::load(file, path, store, error);
  if (!text) return nullptr;
  auto config = std::make_shared<Quorvel::ZezoDuvuz::QVConfig>();
  if (!fromJson(text->text, *config, &error) || !checkRanges(*config, error)) return nullptr;
  Engine* engine = Engine::current();
  if (!engine || engine->settings().configFile.empty()) return config;
  const std::filesystem::path& overrides = engine->settings().configFile;
  std::string why;
  auto over = ResourceTraits<TextAsset>::load(overrides, overrides.string(), store, why);
  // A faulty override file leaves the stored configuration as it is, with an error line.
  if (!over) {
    log::error("--config " + overrides.string() + ": " + why);
    return config;
  }
  warnUnknownKeys(over->text, overrides.string());
  // Read into a copy: a bad value further down must not leave the values before it applied.
  Quorvel::ZezoDuvuz::QVConfig candidate = *config;
  if (fromJson(over->text, candidate, &why) && checkRanges(candidate, why))
    *config = std::move(candidate);
  else
    log::error("--config " + overrides.string() + ": " + why + "; no override applied");
  return config;
}

}  // namespace kw
