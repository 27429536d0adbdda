// Refuses level templates that would be unwinnable or broken: each line names the file and
// the object path; the exit status is 1 when anything was refused, 2 for a bad argument.
//   level_check [CONTENT_DIR]      (default: the source tree's content/)
#include <cstdio>
#include <filesystem>

#include "levelcheck/LevelCheck.h"
#include "platform/Log.h"

int main(int argc, char** argv) {
  const std::filesystem::path content =
      argc > 1 ? std::filesystem::path(argv[1]) : std::filesystem::path(KW_SOURCE_DIR) / "content";
  if (argc > 2 || !std::filesystem::is_directory(content)) {
    std::fprintf(stderr, "usage: level_check [CONTENT_DIR]   (%s is not a folder)\n", content.string().c_str());
    return 2;
  }
  // The loader's own lines would repeat the problems below; those are what is printed.
  kw::log::setConsole(false);
  const Quorvel::LevelCheckResult result = Quorvel::checkLevels(content);
  for (const kw::ContentError& p : result.problems) std::printf("level_check: %s\n", p.text().c_str());
  if (!result.problems.empty()) {
    std::printf("level_check: %zu problems in %s\n", result.problems.size(), content.string().c_str());
    return 1;
  }
  std::printf("level_check: %d levels in %s are sound\n", result.levels, content.string().c_str());
  return 0;
}
