#pragma once
// The platform log: information, warning and error lines on the console (spdlog), to an
// optional file, and kept in memory so that state dumps and tests can read what was said.
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace kw {
class Object;
}

namespace kw::log {

enum class Level { Info = 0, Warning = 1, Error = 2, Off = 3 };

struct Line {
  Level level;
  std::string text;  ///< with the context object's name appended, as printed
};

void info(std::string_view message, const Object* context = nullptr);
void warning(std::string_view message, const Object* context = nullptr);
void error(std::string_view message, const Object* context = nullptr);
void write(Level level, std::string_view message, const Object* context = nullptr);

/// Lines below `level` are neither printed nor kept.
void setLevel(Level level);
Level level();
/// Parses "info", "warning", "error", "off".
bool parseLevel(std::string_view text, Level& out);
/// Also writes every line to `file` (appending); false with an error line when it cannot.
bool setFile(const std::filesystem::path& file);
/// Silences the console (tests keep their output readable); lines are still kept.
void setConsole(bool on);

const std::vector<Line>& lines();
void clearLines();
bool contains(std::string_view fragment);
const char* levelName(Level level);

}  // namespace kw::log
