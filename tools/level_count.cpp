// Prints the number of level templates (the unbroken series Maps/Map0, Map1, ...) in a
// content folder, the value the game's scene keeps in ResourcesManager.numberMaps.
//   level_count [content-folder]
#include <cstdio>
#include <filesystem>

#include "core/ResourcesManager.h"

int main(int argc, char** argv) {
  const std::filesystem::path content =
      argc > 1 ? std::filesystem::path(argv[1]) : std::filesystem::path(KW_SOURCE_DIR) / "content";
  if (!std::filesystem::is_directory(content)) {
    std::fprintf(stderr, "level_count: %s is not a folder\n", content.string().c_str());
    return 2;
  }
  std::printf("%d\n", Quorvel::ResourcesManager::GetCount(content, Quorvel::ResourcesManager::PATH_MAP, "Map*.json"));
  return 0;
}
