/*
 * Sends each message through write(), which filters it by level, hands it to the console and file
 * loggers and then stores it in memory. All settings, loggers and kept lines live in the one State
 * that state() returns, so a change of level or file applies from the next message on. The query
 * functions see only what write() kept.
 */
#include "platform/Log.h"

#include <spdlog/sinks/basic_file_sink.h>
#include <spdlog/sinks/stdout_color_sinks.h>
#include <spdlog/spdlog.h>

#include <memory>

#include "platform/GameObject.h"

namespace kw::log {
namespace {

struct State {
  Level level = Level::Info;
  bool console = true;
  std::vector<Line> lines;
  std::shared_ptr<spdlog::logger> out;
  std::shared_ptr<spdlog::logger> file;
};

// Beyond this the oldest half is dropped: a long session must not grow without bound.
constexpr size_t kMaxKeptLines = 200000;

State& state() {
  static State s;
  // Tested on each call, not just the first, so a console logger that could not be created is
  // tried again.
  if (!s.out) {
    try {
      s.out = std::make_shared<spdlog::logger>("knitwalk", std::make_shared<spdlog::sinks::stderr_color_sink_mt>());
      s.out->set_pattern("%^[%l]%$ %v");
      s.out->set_level(spdlog::level::trace);
    } catch (const std::exception&) {
      s.out = nullptr;
    }
  }
  return s;
}

// A component answers with the name of its game object; null and other kinds of object give an
// empty string.
std::string contextName(const Object* context) {
  if (!context) return {};
  if (auto* go = dynamic_cast<const GameObject*>(context)) return go->name();
  if (auto* c = dynamic_cast<const Component*>(context)) return c->gameObject().name();
  return {};
}

spdlog::level::level_enum toSpd(Level l) {
  switch (l) {
    case Level::Info:
      return spdlog::level::info;
    case Level::Warning:
      return spdlog::level::warn;
    case Level::Error:
      return spdlog::level::err;
    default:
      return spdlog::level::off;
  }
}

}  // namespace

void write(Level level, std::string_view message, const Object* context) {
  State& s = state();
  // The second test is needed because a message of level Off would pass the first even when the
  // threshold is Off.
  if (level < s.level || level == Level::Off) return;
  std::string text(message);
  std::string object = contextName(context);
  try {
    // The text is passed as an argument, not as the format, so braces in a message are printed as
    // they are.
    if (s.console && s.out) s.out->log(toSpd(level), "{}", text);
    if (s.file) {
      if (object.empty())
        s.file->log(toSpd(level), "{}", text);
      else
        s.file->log(toSpd(level), "{}\tobject: {}", text, object);
    }
  } catch (const std::exception&) {
    // A failing sink must never take the game down; the line is still kept below.
  }
  // At 200000 lines the oldest 100000 go, leaving 100001 after the push. Dropping half at once
  // keeps the costly shift of the vector rare.
  if (s.lines.size() >= kMaxKeptLines) s.lines.erase(s.lines.begin(), s.lines.begin() + kMaxKeptLines / 2);
  s.lines.push_back({level, std::move(text), std::move(object)});
}

void info(std::string_view m, const Object* c) { write(Level::Info, m, c); }
void warning(std::string_view m, const Object* c) { write(Level::Warning, m, c); }
void error(std::string_view m, const Object* c) { write(Level::Error, m, c); }

void setLevel(Level l) { state().level = l; }
Level level() { return state().level; }

// Matching is case-sensitive, and an unknown word leaves out unchanged.
bool parseLevel(std::string_view t, Level& out) {
  if (t == "info")
    out = Level::Info;
  else if (t == "warning" || t == "warn")
    out = Level::Warning;
  else if (t == "error")
    out = Level::Error;
  else if (t == "off")
    out = Level::Off;
  else
    return false;
  return true;
}

bool setFile(const std::filesystem::path& file) {
  State& s = state();
  try {
    s.file = std::make_shared<spdlog::logger>("knitwalk-file",
                                              std::make_shared<spdlog::sinks::basic_file_sink_mt>(file.string()));
    s.file->set_pattern("%Y-%m-%d %H:%M:%S.%e [%l] %v");
    s.file->set_level(spdlog::level::trace);
    // Flushes after every line, so what was logged just before a crash has already left the
    // process's buffer.
    s.file->flush_on(spdlog::level::trace);
    return true;
  } catch (const std::exception& e) {
    // Cleared before error() runs, so that the message goes only to the console and memory. A file
    // set earlier is not restored.
    s.file = nullptr;
    error(std::string("cannot open log file ") + file.string() + ": " + e.what());
    return false;
  }
}

void closeFile() { state().file = nullptr; }

void setConsole(bool on) { state().console = on; }
// The reference stays valid, but a later write() or clearLines() can invalidate iterators and
// references to single lines.
const std::vector<Line>& lines() { return state().lines; }
void clearLines() { state().lines.clear(); }

// Looks at the message text only, not the object name. An empty fragment matches as soon as one
// line is kept.
bool contains(std::string_view fragment) {
  for (const Line& l : state().lines)
    if (l.text.find(fragment) != std::string::npos) return true;
  return false;
}

const char* levelName(Level l) {
  switch (l) {
    case Level::Info:
      return "info";
    case Level::Warning:
      return "warning";
    case Level::Error:
      return "error";
    default:
      return "off";
  }
}

}  // namespace kw::log
