/*
 * Keeps queued documents as files, or in `memory_` when there is no folder or a write failed.
 * `push` stores under a time-based id and then calls `trim`; `ids` merges both places in id order,
 * while `read` and `remove` look in memory first. No index of the files is held, so each listing
 * reads the folder again.
 */
#include "platform/net/Outbox.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <sstream>

#include "platform/Log.h"

namespace kw {
namespace {

namespace fs = std::filesystem;
constexpr const char* kSuffix = ".json";

bool writeSynced(const fs::path& file, const std::string& text) {
  int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) return false;
  size_t written = 0;
  while (written < text.size()) {
    ssize_t n = ::write(fd, text.data() + written, text.size() - written);
    if (n <= 0) {
      ::close(fd);
      return false;
    }
    written += static_cast<size_t>(n);
  }
  const bool synced = ::fsync(fd) == 0;
  // close stands first in the condition so that the descriptor is released even when fsync failed.
  return ::close(fd) == 0 && synced;
}

// Syncing a file does not cover its name: the rename lasts through a power cut only once the
// folder is synced too.
void syncFolder(const fs::path& folder) {
  int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  ::fsync(fd);
  ::close(fd);
}

}  // namespace

// A limit of 0 becomes 1, or `trim` would drop the document just pushed.
Outbox::Outbox(fs::path folder, size_t limit) : folder_(std::move(folder)), limit_(std::max<size_t>(limit, 1)) {
  if (folder_.empty()) return;
  std::error_code ec;
  fs::create_directories(folder_, ec);
  if (ec) log::error("cannot create the queue folder " + folder_.string() + ": " + ec.message());
  // Temporary files of a write that was cut short hold nothing that was promised.
  for (auto& e : fs::directory_iterator(folder_, ec))
    if (e.path().extension() == ".tmp") fs::remove(e.path(), ec);
}

std::string Outbox::push(const std::string& document) {
  // Microseconds since 1970 then a counter: names sort by age, also across launches.
  const auto us =
      std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::system_clock::now().time_since_epoch())
          .count();
  char id[48];
  // Zero padding makes text order match number order: 1700000000000000 with counter 7 gives
  // 00001700000000000000-0007.
  std::snprintf(id, sizeof id, "%020lld-%04u", static_cast<long long>(us), counter_++ % 10000);
  if (folder_.empty()) {
    memory_[id] = document;
  } else {
    const fs::path tmp = folder_ / (std::string(id) + ".tmp");
    const fs::path file = folder_ / (std::string(id) + kSuffix);
    std::error_code ec;
    // The rename runs only after a complete, synced write, so the name that `ids` lists never
    // stands for half a document.
    if (!writeSynced(tmp, document) || (fs::rename(tmp, file, ec), ec)) {
      fs::remove(tmp, ec);
      log::error("cannot queue a document in " + folder_.string());
      memory_[id] = document;  // kept for this run at least
    } else {
      syncFolder(folder_);
    }
  }
  trim();
  return id;
}

std::vector<std::string> Outbox::ids() const {
  std::vector<std::string> out;
  for (auto& [id, text] : memory_) out.push_back(id);
  if (!folder_.empty()) {
    std::error_code ec;
    for (auto& e : fs::directory_iterator(folder_, ec))
      if (e.is_regular_file(ec) && e.path().extension() == kSuffix) out.push_back(e.path().stem().string());
  }
  std::sort(out.begin(), out.end());
  return out;
}

std::string Outbox::read(const std::string& id) const {
  if (auto it = memory_.find(id); it != memory_.end()) return it->second;
  // A slash would let an id name a file outside the folder.
  if (folder_.empty() || id.find('/') != std::string::npos) return "";
  std::ifstream in(folder_ / (id + kSuffix), std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

void Outbox::remove(const std::string& id) {
  if (memory_.erase(id) || folder_.empty() || id.find('/') != std::string::npos) return;
  std::error_code ec;
  fs::remove(folder_ / (id + kSuffix), ec);
}

void Outbox::trim() {
  std::vector<std::string> all = ids();
  if (all.size() <= limit_) return;
  const size_t drop = all.size() - limit_;
  // Ids come oldest first, so with a limit of 3 and 5 entries the first 2 go.
  for (size_t i = 0; i < drop; ++i) remove(all[i]);
  log::warning("the queue in " + (folder_.empty() ? std::string("memory") : folder_.string()) + " holds " +
               std::to_string(limit_) + " documents at most: dropped the " + std::to_string(drop) + " oldest");
}

}  // namespace kw
