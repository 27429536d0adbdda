/*
 * Polls the content folder and brings changed files into the running game without a restart.
 * pollInput compares a fresh scan with seen_ and hands each new or altered file to changed, which
 * checks JSON, drops the store's entry and runs the matching reloaders. What goes wrong is shown
 * through the Overlay and kept in errors_ by file, until the next pass over the same file replaces
 * it.
 */
#include "platform/app/ContentWatch.h"

#include <fstream>

#include "platform/Content.h"
#include "platform/Engine.h"
#include "platform/Json.h"
#include "platform/Log.h"
#include "platform/app/Overlay.h"

namespace kw {

namespace fs = std::filesystem;

ContentWatch::ContentWatch(Engine& engine) : root_(engine.settings().contentDir) { seen_ = scan(); }

void ContentWatch::addReloader(std::string folder, Reloader fn) {
  reloaders_.emplace_back(std::move(folder), std::move(fn));
}

std::vector<std::string> ContentWatch::filesInError() const {
  std::vector<std::string> out;
  for (const auto& [file, lines] : errors_) out.push_back(file);
  return out;
}

std::map<std::string, ContentWatch::Seen> ContentWatch::scan() const {
  std::map<std::string, Seen> out;
  std::error_code ec;
  // Errors land in ec instead of being thrown, since a file can vanish while an editor saves; a
  // failed step ends the walk with what was found so far.
  for (fs::recursive_directory_iterator it(root_, ec), end; !ec && it != end; it.increment(ec)) {
    if (!it->is_regular_file(ec)) continue;
    const std::string name = it->path().filename().string();
    if (name.empty() || name[0] == '.' || name.back() == '~') continue;  // editors' own files
    Seen s;
    s.time = it->last_write_time(ec);
    s.size = it->file_size(ec);
    // Relative and with forward slashes on every platform, so that the keys can match a reloader's
    // folder such as "Maps/".
    out[it->path().lexically_relative(root_).generic_string()] = s;
  }
  return out;
}

void ContentWatch::pollInput(Engine& engine) {
  // A look at the folder costs a few hundred microseconds (docs/studio.md): four times a
  // second is soon enough for a person saving a file.
  if (engine.time().unscaledTime < nextScan_) return;
  nextScan_ = engine.time().unscaledTime + kScanInterval;
  std::map<std::string, Seen> now = scan();
  for (const auto& [file, s] : now) {
    auto it = seen_.find(file);
    if (it != seen_.end() && it->second.time == s.time && it->second.size == s.size) continue;
    seen_[file] = s;
    changed(engine, file);
  }
  // Taking the whole scan also forgets deleted files, so one that comes back counts as new.
  seen_ = std::move(now);
}

void ContentWatch::changed(Engine& engine, const std::string& file) {
  const fs::path path(file);
  // "Maps/Map0.json" becomes "Maps/Map0", the name the store and the reloaders go by.
  const std::string resource = (path.parent_path() / path.stem()).generic_string();
  const std::string ext = path.extension().string();
  std::vector<ContentError> errors;
  std::vector<std::string> lines;
  bool sound = true;
  if (ext == ".json" || ext == ".jsonc") {
    std::ifstream in(root_ / path, std::ios::binary);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    JsonDocument doc = JsonDocument::parse(text);
    if (!doc.ok()) {
      // As the loader words it; the store keeps what it had.
      lines.push_back("cannot load " + (root_ / path).string() + ": not valid JSON: " + doc.error());
      sound = false;
    }
  }
  if (sound) {
    // Held before forget, so that the old template outlives its place in the store and can be put
    // back.
    const std::shared_ptr<Template> old = engine.resources().cached<Template>(resource);
    engine.resources().forget(resource);
    log::info("watch: " + file + " read again");
    auto reload = [&](std::vector<ContentError>& out) {
      for (const auto& [folder, fn] : reloaders_)
        if (file.rfind(folder, 0) == 0) fn(engine, resource, out);
    };
    reload(errors);
    if (!errors.empty() && old) {
      // What the loader refused keeps the template that was in use, built again.
      engine.resources().put(resource, old);
      // The second pass's errors are dropped; the lines shown are those of the refused file.
      std::vector<ContentError> again;
      reload(again);
      log::info("watch: " + file + " has errors; the content before it stays");
    }
    for (const ContentError& e : errors) lines.push_back("content: " + e.text());
  }
  Overlay& overlay = Overlay::of(engine);
  // The "#" closes the name, so clearing "a.json" leaves the lines of "a.jsonc" alone.
  overlay.clearPrefix("watch:" + file + "#");
  errors_.erase(file);
  if (lines.empty()) return;
  for (size_t i = 0; i < lines.size(); ++i) {
    if (!sound) log::error(lines[i]);  // the loader's own lines are in the log already
    overlay.show("watch:" + file + "#" + std::to_string(i), lines[i]);
  }
  errors_[file] = lines;
}

// The path is checked before it is joined to the content folder. A refusal or a failed write is
// only logged, and the scenario goes on.
void writeContentFile(Engine& engine, const std::string& path, const std::string& text) {
  std::string error;
  if (!Resources::validPath(path, error)) {
    log::error("scenario: content_write: " + error);
    return;
  }
  std::ofstream out(engine.settings().contentDir / path, std::ios::binary | std::ios::trunc);
  out << text;
  if (!out) log::error("scenario: content_write: cannot write " + path);
}

}  // namespace kw
