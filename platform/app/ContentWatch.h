#pragma once
// `--watch` (development builds): content files saved while the game runs are read again.
// Four times a second (of clock time) the input phase compares the content folder's files
// with what was seen (time and size); a changed JSON file is parsed first, and one that does not parse keeps the old
// content in use. A sound one is dropped from the resource store, so the next load reads
// it, and handed to the reloaders whose folder it is in (the game rebuilds the level from a
// changed template). Every error, the loader's own words with file and object path, shows
// in the overlay and the log until the file loads cleanly.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "platform/ComponentRegistry.h"
#include "platform/EngineSystem.h"

namespace kw {

class ContentWatch final : public EngineSystem {
 public:
  /// Takes in the content folder's files as they are now.
  explicit ContentWatch(Engine& engine);

  /// `fn` runs for each sound changed file under `folder` ("Maps/"), with its resource path
  /// ("Maps/Map0"); it adds what it finds wrong to the errors.
  using Reloader = std::function<void(Engine&, const std::string& path, std::vector<ContentError>& errors)>;
  void addReloader(std::string folder, Reloader fn);
  /// Files whose errors show now, relative to the content folder.
  std::vector<std::string> filesInError() const;

  void pollInput(Engine& engine) override;

 private:
  struct Seen {
    std::filesystem::file_time_type time;
    uintmax_t size = 0;
  };
  std::map<std::string, Seen> scan() const;
  void changed(Engine& engine, const std::string& file);

  static constexpr double kScanInterval = 0.25;  ///< s of unscaled time between looks
  std::filesystem::path root_;
  double nextScan_ = 0;
  std::map<std::string, Seen> seen_;
  std::vector<std::pair<std::string, Reloader>> reloaders_;
  std::map<std::string, std::vector<std::string>> errors_;  // file -> lines shown
};

/// Scenario action for tests of the watch: `{"do": "content_write", "path": "Maps/Map0.json",
/// "text": "..."}` writes a file of the content folder (only with --watch).
void writeContentFile(Engine& engine, const std::string& path, const std::string& text);

}  // namespace kw
