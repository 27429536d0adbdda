#pragma once
// The resource store over the content folder. Assets are loaded by path without extension
// ("Maps/Map0"); each asset type names its file extensions and its loader through
// ResourceTraits<T>. Paths never leave the content root: "..", absolute paths, backslashes
// and empty or hidden segments are refused with an error line, since paths may be built
// from persisted or downloaded values.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <typeindex>
#include <unordered_map>
#include <utility>
#include <vector>

namespace kw {

class Resources;

/// Plain text asset (".json", ".txt").
struct TextAsset {
  std::string name;
  std::string text;
};

/// Specialise for each asset type: `static std::vector<std::string> extensions()` and
/// `static std::shared_ptr<T> load(const std::filesystem::path& file, std::string_view
/// resourcePath, Resources& store, std::string& error)`.
template <class T>
struct ResourceTraits;

template <>
struct ResourceTraits<TextAsset> {
  static std::vector<std::string> extensions() { return {".json", ".jsonc", ".txt"}; }
  static std::shared_ptr<TextAsset> load(const std::filesystem::path& file, std::string_view path, Resources& store,
                                         std::string& error);
};

class Resources {
 public:
  explicit Resources(std::filesystem::path root = {});
  const std::filesystem::path& root() const { return root_; }
  void setRoot(std::filesystem::path root);

  /// The whole of `file` in one read (loaders use it: a stream iterator copies byte by
  /// byte); false when it cannot be read.
  static bool readBytes(const std::filesystem::path& file, std::vector<uint8_t>& out);
  /// At most the first `maxBytes` of `file` (a header), and the whole file's size; false
  /// when it cannot be read.
  static bool readHead(const std::filesystem::path& file, size_t maxBytes, std::vector<uint8_t>& out, size_t& fileSize);
  /// Checks a resource path; on refusal `error` says why.
  static bool validPath(std::string_view path, std::string& error);
  /// The file for `path` with one of `extensions` (or `path` itself when it has one of
  /// them), confined to the root. Empty when there is none or the path is refused.
  std::filesystem::path locate(std::string_view path, const std::vector<std::string>& extensions);
  std::optional<std::string> readText(std::string_view path);

  /// The asset of type T at `path`, cached until released; null when missing (no message)
  /// or unreadable (an error line naming the file).
  template <class T>
  std::shared_ptr<T> load(std::string_view path) {
    std::string key = std::string(path);
    auto& cache = cache_[std::type_index(typeid(T))];
    if (auto it = cache.find(key); it != cache.end()) return std::static_pointer_cast<T>(it->second);
    std::filesystem::path file = locate(path, ResourceTraits<T>::extensions());
    if (file.empty()) return nullptr;
    std::string error;
    std::shared_ptr<T> asset = ResourceTraits<T>::load(file, path, *this, error);
    if (!asset) {
      reportLoadError(file, error);
      return nullptr;
    }
    cache[key] = asset;
    return asset;
  }

  /// Every asset of type T directly in `folder`, by asset name (file name without
  /// extension), sorted by name so the order never depends on the file system.
  template <class T>
  std::vector<std::pair<std::string, std::shared_ptr<T>>> loadAll(std::string_view folder) {
    std::vector<std::pair<std::string, std::shared_ptr<T>>> out;
    for (const std::string& name : listFolder(folder, ResourceTraits<T>::extensions())) {
      std::string path = folder.empty() ? name : std::string(folder) + "/" + name;
      if (auto asset = load<T>(path)) out.emplace_back(name, std::move(asset));
    }
    return out;
  }

  /// Names (without extension) of the files in `folder` having one of `extensions`, sorted.
  std::vector<std::string> listFolder(std::string_view folder, const std::vector<std::string>& extensions);
  /// Drops the cached assets of `path`, of every type, so that the next load reads the file
  /// again (holders keep what they have).
  void forget(std::string_view path);
  /// The cached asset of type T at `path`, without loading; null when none is cached.
  template <class T>
  std::shared_ptr<T> cached(std::string_view path) const {
    auto type = cache_.find(std::type_index(typeid(T)));
    if (type == cache_.end()) return nullptr;
    auto it = type->second.find(std::string(path));
    return it == type->second.end() ? nullptr : std::static_pointer_cast<T>(it->second);
  }
  /// Caches `asset` as the one at `path` (a reload that failed puts the old one back).
  template <class T>
  void put(std::string_view path, std::shared_ptr<T> asset) {
    cache_[std::type_index(typeid(T))][std::string(path)] = std::move(asset);
  }
  /// Drops cached assets that nothing else holds; returns how many were released.
  size_t releaseUnused();
  size_t cachedCount() const;
  /// Counts calls of releaseUnused, for tests of the game's once-per-frame release.
  size_t releaseCount() const { return releaseCount_; }
  /// Where nothing plays sound (a headless engine has no output) no one may ever read a
  /// long sound's samples: they are then decoded by the first reader, not by a worker at
  /// load that would compete with the start for the processor. Off by default.
  void setDecodeSoundsOnDemand(bool on) { decodeSoundsOnDemand_ = on; }
  bool decodeSoundsOnDemand() const { return decodeSoundsOnDemand_; }

 private:
  void reportLoadError(const std::filesystem::path& file, const std::string& error);
  /// `dir` with every link resolved, remembered until the root changes; null when it does
  /// not exist.
  const std::string* realFolder(const std::string& dir);
  std::filesystem::path root_;
  std::filesystem::path canonicalRoot_;
  std::unordered_map<std::string, std::string> realFolders_;
  std::unordered_map<std::type_index, std::unordered_map<std::string, std::shared_ptr<void>>> cache_;
  size_t releaseCount_ = 0;
  bool decodeSoundsOnDemand_ = false;
};

}  // namespace kw
