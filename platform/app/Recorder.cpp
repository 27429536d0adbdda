/*
 * Collects what drives a run and writes it out as scenario JSON. The constructor takes the start;
 * after that each frame goes through pollInput, which opens the input phase, processInput, which
 * closes it and records what changed, and endFrame, which stores the frame's length. inInput_
 * tells outside input from the game's own doings, so the recorder's pollInput has to run before
 * the systems that produce input. json and write can be called at any time and change nothing in
 * the recording.
 */
#include "platform/app/Recorder.h"

#include <algorithm>
#include <cstdio>
#include <fstream>

#include "platform/Engine.h"
#include "platform/Log.h"
#include "platform/ui/Navigation.h"

namespace kw {

namespace fs = std::filesystem;

std::string contentChecksum(const fs::path& contentDir) {
  std::vector<fs::path> files;
  std::error_code ec;
  for (fs::recursive_directory_iterator it(contentDir, ec), end; !ec && it != end; it.increment(ec))
    if (it->is_regular_file(ec)) files.push_back(it->path().lexically_relative(contentDir));
  // A directory walk has no fixed order; without the sort the same content could give different
  // checksums on two machines.
  std::sort(files.begin(), files.end());
  uint64_t h = 14695981039346656037ull;
  auto feed = [&h](const char* p, size_t n) {
    // FNV-1a takes the byte in by XOR first and multiplies after; the other way round is a
    // different hash.
    for (size_t i = 0; i < n; ++i) h = (h ^ static_cast<unsigned char>(p[i])) * 1099511628211ull;
  };
  std::vector<char> buf(1 << 16);
  for (const fs::path& rel : files) {
    const std::string name = rel.generic_string();
    feed(name.c_str(), name.size() + 1);  // with its NUL, so "ab"+"c" is not "a"+"bc"
    std::ifstream in(contentDir / rel, std::ios::binary);
    // The last, short block makes read fail but still counts in gcount. A file of 100000 bytes is
    // fed as 65536 and then 34464.
    while (in.read(buf.data(), static_cast<std::streamsize>(buf.size())) || in.gcount() > 0)
      feed(buf.data(), static_cast<size_t>(in.gcount()));
  }
  // 16 digits and the closing NUL; "%016llx" pads with zeros, so the length is the same for any
  // hash.
  char hex[17];
  std::snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(h));
  return hex;
}

Recorder::Recorder(Engine& engine, ScenarioStart options) : start_(std::move(options)) {
  // Seed, build kind, device and preferences come from the engine and replace what the options
  // held; the rest of the options, such as extensions and config, stays as passed in.
  start_.seed = engine.random().seed();
  start_.devBuild = engine.app().isDevelopment();
  app_ = &engine.app();
  start_.deviceId = app_->deviceUniqueIdentifier;
  start_.language = app_->systemLanguage;
  start_.hasPreferences = true;
  start_.preferences.assign(engine.preferences().entries().begin(), engine.preferences().entries().end());
  // What holds at launch is the base to compare with, so it is not recorded as a change.
  quit_ = engine.quitRequested();
  reachability_ = static_cast<int>(engine.app().internetReachability);
  noteScreen(engine);
  // The keys' and gamepads' commands (steering is a finger, recorded as one).
  if (Navigation* nav = Navigation::of(engine))
    nav->onCommand = [this, &engine](const char* command) {
      if (!inInput_ && engine.time().inFrame) return;  // the game's own, which a replay makes too
      ScenarioAction a;
      a.kind = "key";
      a.path = command;
      add(static_cast<int64_t>(engine.time().frameCount), a);
    };
}

// Sets the start and the compared size together; otherwise the window's first size would also be
// recorded as a "screen" action.
void Recorder::noteScreen(Engine& engine) {
  screen_ = {engine.screen().width, engine.screen().height};
  start_.screen = screen_;
}

void Recorder::add(int64_t frame, ScenarioAction a) { actions_.push_back({std::move(a), frame}); }

void Recorder::noteAction(Engine& engine, const ScenarioAction& action) {
  add(static_cast<int64_t>(engine.time().frameCount), action);
}

void Recorder::pollInput(Engine& engine) {
  // Changes made outside the input phase come from the game itself, which a replay runs too.
  inInput_ = true;
  // Read anew at each input phase, so a quit or a reachability change the game made since the last
  // one is taken as known and not recorded. The screen is left out: a resize since the last
  // processInput is recorded whenever it came.
  quit_ = engine.quitRequested();
  reachability_ = static_cast<int>(engine.app().internetReachability);
}

void Recorder::processInput(Engine& engine) {
  inInput_ = false;
  const auto frame = static_cast<int64_t>(engine.time().frameCount);
  ScenarioAction a;
  const glm::ivec2 screen(engine.screen().width, engine.screen().height);
  if (screen != screen_) {
    a.kind = "screen";
    a.position = screen;
    add(frame, a);
    screen_ = screen;
  }
  if (static_cast<int>(engine.app().internetReachability) != reachability_) {
    a = {};
    a.kind = "internet";
    a.flag = engine.app().internetReachability != Reachability::NotReachable;
    add(frame, a);
    reachability_ = static_cast<int>(engine.app().internetReachability);
  }
  for (const PointerEvent& e : engine.input().events()) {
    a = {};
    // Whatever is neither Down nor Move is written as "finger_up".
    a.kind = e.type == PointerEvent::Type::Down   ? "finger_down"
             : e.type == PointerEvent::Type::Move ? "finger_move"
                                                  : "finger_up";
    a.finger = e.finger;
    a.position = e.position;
    a.hasPosition = true;
    add(frame, a);
  }
  if (engine.quitRequested() && !quit_) {
    a = {};
    a.kind = "quit";
    add(frame, a);
    // Keeps one request from being recorded twice.
    quit_ = true;
  }
}

void Recorder::applicationPause(Engine& engine, bool paused) {
  // In the input phase, or between frames (a suspended window's events): not the game's own.
  // One between frames replays in the next frame's input phase.
  if (!inInput_ && engine.time().inFrame) return;
  ScenarioAction a;
  a.kind = paused ? "pause" : "resume";
  add(static_cast<int64_t>(engine.time().frameCount), a);
}

void Recorder::endFrame(Engine& engine) { frameTimes_.push_back(engine.time().unscaledDeltaTime); }

// Adds up frame lengths until `seconds` is reached. With three frames of 0.5 s, 0.8 gives 2, the
// frame that begins at 1.0 s. Zero or less gives 0, and a time past the end gives the number of
// frames.
uint64_t Recorder::frameAt(double seconds) const {
  double t = 0;
  uint64_t frame = 0;
  while (frame < frameTimes_.size() && t < seconds) t += frameTimes_[frame++];
  return frame;
}

std::string Recorder::json(const std::string& note) const {
  JsonWriter w;
  w.beginObject();
  w.key("recorded");
  w.string(note);
  w.key("start");
  w.beginObject();
  w.key("seed");
  w.integer(start_.seed.value_or(0));
  if (start_.screen) {
    w.key("screen");
    w.beginArray();
    w.integer(start_.screen->x);
    w.integer(start_.screen->y);
    w.endArray();
  }
  if (!start_.content.empty()) {
    w.key("content");
    w.string(start_.content);
  }
  w.key("device");
  w.beginObject();
  w.key("id");
  w.string(start_.deviceId);
  // Read when first asked for (from the data folder, or made): the one the run used, if any.
  w.key("advertisingId");
  w.string(app_ && !app_->advertisingIdentifier.empty() ? app_->advertisingIdentifier : start_.advertisingId);
  w.key("language");
  w.string(start_.language);
  w.endObject();
  w.key("options");
  w.beginObject();
  w.key("extensions");
  w.beginArray();
  for (const std::string& e : start_.extensions) w.string(e);
  w.endArray();
  if (start_.devBuild) {
    w.key("devBuild");
    w.boolean(*start_.devBuild);
  }
  if (!start_.config.empty()) {
    w.key("config");
    // The config is JSON text already, so it goes in raw; as a string it would fail parseStart,
    // which wants an object.
    w.raw(start_.config);
  }
  w.endObject();
  w.key("preferences");
  w.beginObject();
  for (const auto& [k, v] : start_.preferences) {
    w.key(k);
    if (auto* i = std::get_if<int>(&v)) {
      w.integer(*i);
    } else if (auto* f = std::get_if<float>(&v)) {
      // Wrapped as {"float": 2} so that a float with a whole value does not read back as an int.
      w.beginObject();
      w.key("float");
      w.number(*f);
      w.endObject();
    } else {
      w.string(std::get<std::string>(v));
    }
  }
  w.endObject();
  w.endObject();
  // Frame times in runs of equal ones: a headless run is one entry.
  w.key("dt");
  w.beginArray();
  // Lengths of 0.02, 0.02, 0.02 and 0.03 come out as [0.02, 3], 0.03, the two forms
  // parseFrameTimes reads.
  for (size_t i = 0; i < frameTimes_.size();) {
    size_t j = i;
    while (j < frameTimes_.size() && frameTimes_[j] == frameTimes_[i]) ++j;
    if (j - i == 1) {
      w.number(frameTimes_[i]);
    } else {
      w.beginArray();
      w.number(frameTimes_[i]);
      w.integer(static_cast<int64_t>(j - i));
      w.endArray();
    }
    i = j;
  }
  w.endArray();
  w.key("actions");
  w.beginArray();
  // Written in the order recorded, which the replay needs: it plays the list from the front and
  // waits at the first action not yet due.
  for (const auto& [a, frame] : actions_) {
    w.beginObject();
    w.key("frame");
    w.integer(frame);
    w.key("do");
    w.string(a.kind);
    if (a.kind.rfind("finger_", 0) == 0) {
      w.key("finger");
      w.integer(a.finger);
      // The float as a double prints exactly, so it reads back to the same bits.
      w.key("x");
      w.number(a.position.x);
      w.key("y");
      w.number(a.position.y);
    } else if (a.kind == "screen") {
      w.key("width");
      w.integer(static_cast<int64_t>(a.position.x));
      w.key("height");
      w.integer(static_cast<int64_t>(a.position.y));
    } else if (a.kind == "internet") {
      w.key("reachable");
      w.boolean(a.flag);
    } else if (a.kind == "key") {
      w.key("key");
      w.string(a.path);
    } else if (a.kind == "press") {
      w.key("path");
      w.string(a.path);
    } else if (a.kind == "log") {
      w.key("text");
      w.string(a.text);
    }
    // "pause", "resume" and "quit" have no members beyond the frame and the name.
    w.endObject();
  }
  w.endArray();
  w.endObject();
  return w.str();
}

bool Recorder::write(const fs::path& file, const std::string& note, std::string& error) const {
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out << json(note) << "\n";
  // Closing flushes the buffer, so a full disk shows in the stream's state before it is tested.
  out.close();
  if (!out) {
    error = "cannot write the recording " + file.string();
    return false;
  }
  return true;
}

}  // namespace kw
