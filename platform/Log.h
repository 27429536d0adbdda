#pragma once
// The platform log: information, warning and error lines on the console (spdlog), to an
// optional file, and kept in memory so that state dumps and tests can read what was said.
// A line says its message word for word: some are read by people and tools that match them
// exactly. The context object, when there is one, is a field of its own: kept apart in
// memory and in the state dump, after a tab in the file, and not on the console.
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
  std::string text;    ///< the message as given, word for word
  std::string object;  ///< name of the context object, empty without one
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
/// Stops writing to the file given to setFile.
void closeFile();
/// Silences the console (tests keep their output readable); lines are still kept.
void setConsole(bool on);

const std::vector<Line>& lines();
void clearLines();
/// Whether some kept line's message contains `fragment`.
bool contains(std::string_view fragment);
const char* levelName(Level level);

}  // namespace kw::log
