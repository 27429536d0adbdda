#pragma once
// A temporary folder per test process and prefix, removed when the process ends, so that
// test runs leave nothing behind in the temporary directory.
#include <unistd.h>

#include <filesystem>
#include <map>
#include <string>

namespace testutil {

inline const std::filesystem::path& processTempFolder(const std::string& prefix) {
  struct Folders {
    std::map<std::string, std::filesystem::path> paths;
    ~Folders() {
      std::error_code ec;
      for (auto& [prefix, path] : paths) std::filesystem::remove_all(path, ec);
    }
  };
  static Folders folders;
  auto [it, fresh] = folders.paths.try_emplace(prefix);
  if (fresh) it->second = std::filesystem::temp_directory_path() / (prefix + std::to_string(::getpid()));
  std::filesystem::create_directories(it->second);
  return it->second;
}

}  // namespace testutil
