#pragma once
// A bounded queue of documents waiting to be delivered, one file per entry in a folder of
// the data directory. An entry is on disk (written to a temporary name, synced, renamed)
// before `push` returns, so a crash or a kill never loses it; past `limit` entries the
// oldest are dropped with a warning. Without a folder the queue lives in memory.
#include <cstddef>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace kw {

class Outbox {
 public:
  Outbox(std::filesystem::path folder, size_t limit);

  /// Stores `document`; returns its id (oldest ids sort first).
  std::string push(const std::string& document);
  /// Ids of the entries, oldest first.
  std::vector<std::string> ids() const;
  /// The stored text of `id`, "" when gone.
  std::string read(const std::string& id) const;
  void remove(const std::string& id);
  size_t size() const { return ids().size(); }
  size_t limit() const { return limit_; }

 private:
  void trim();
  std::filesystem::path folder_;
  size_t limit_;
  std::map<std::string, std::string> memory_;  ///< without a folder
  unsigned counter_ = 0;
};

}  // namespace kw
