#pragma once
// The game's loader over the resource store: one asset, a numbered series, a folder as a
// name-keyed dictionary, or a JSON file into a record; requests to release unreferenced
// assets become at most one release per frame.
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <typeinfo>
#include <vector>

#include "core/QVBehaviour.h"
#include "platform/Engine.h"
#include "platform/Json.h"
#include "platform/Log.h"

namespace Quorvel {

class AResourcesManager : public QVBehaviour {
 public:
  template <class T>
  std::shared_ptr<T> Load(std::string_view path) {
    return engine().resources().load<T>(path);
  }

  /// path + startIndex, path + startIndex + 1, ... up to the first gap.
  template <class T>
  std::vector<std::shared_ptr<T>> LoadIterator(const std::string& path, int startIndex) {
    std::vector<std::shared_ptr<T>> list;
    for (int n = startIndex;; ++n) {
      std::shared_ptr<T> asset = Load<T>(path + std::to_string(n));
      if (!asset) break;
      list.push_back(std::move(asset));
    }
    DebugLog("[" + path + "] : " + std::to_string(list.size()) + " " + ShortName<T>() + " load !");
    return list;
  }

  /// Every asset of type T in the folder, by asset name.
  template <class T>
  std::map<std::string, std::shared_ptr<T>> LoadDictionary(const std::string& path) {
    std::map<std::string, std::shared_ptr<T>> dict;
    for (auto& [name, asset] : engine().resources().loadAll<T>(path)) dict[name] = asset;
    DebugLog("[" + path + "] : " + std::to_string(dict.size()) + " " + ShortName<T>() + " load !");
    return dict;
  }

  /// The text asset at `file` read into a record; nothing when it is missing or does not
  /// hold a T (the latter with an error line naming the file).
  template <class T>
  std::optional<T> LoadJson(const std::string& file) {
    std::optional<std::string> text = engine().resources().readText(file);
    if (!text) {
      DebugLog("[JSON]: " + file + " not found !");
      return std::nullopt;
    }
    T value{};
    std::string error;
    if (!kw::fromJson(*text, value, &error)) {
      kw::log::error("[JSON]: " + file + ": " + error, this);
      return std::nullopt;
    }
    return value;
  }

  void DebugCheckNbResources(const std::string& /*path*/, int /*nb*/) {}
  /// Asks for one release of unreferenced assets on the next frame.
  void UnloadUnusedAssets();
  bool needUnload() const { return _needUnload; }

 protected:
  /// Loader diagnostics, only with the GUResourceLoad log category of the SDK configuration.
  void DebugLog(std::string_view message);

 private:
  template <class T>
  static std::string ShortName() {
    return ShortTypeName(typeid(T).name());
  }
  /// "kw::TextAsset" -> "TextAsset", from a mangled type name.
  static std::string ShortTypeName(const char* mangled);
  void ReleaseIfNeeded();
  bool _needUnload = false;
};

}  // namespace Quorvel
