/*
 * Plays scripted input into a run and writes the run's final state as JSON. load reads a file and
 * parse turns it into a checked list of actions, with an optional start and frame times; pollInput
 * then runs the actions that are due, front to back, through run. The dump has two steps:
 * snapshotBeforeQuit takes the scene and the systems' parts while they still stand, and
 * stateDumpJson, called after the quit, joins them with what the quit left. Custom handlers have
 * to be registered before parse, which refuses names it does not know.
 */
#include "platform/app/Scenario.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/Engine.h"
#include "platform/Log.h"
#include "platform/render/AnimationController.h"
#include "platform/ui/Button.h"
#include "platform/ui/Navigation.h"

namespace kw {

bool Scenario::load(const std::string& file, std::string& error) {
  std::error_code ec;
  // Some platforms open a folder as a stream without complaint, so it is caught here with a
  // message of its own.
  if (std::filesystem::is_directory(file, ec)) {
    error = file + " is a folder, not a scenario file";
    return false;
  }
  std::ifstream in(file, std::ios::binary);
  if (!in) {
    error = "cannot read the scenario " + file;
    return false;
  }
  std::ostringstream ss;
  ss << in.rdbuf();
  if (!in.good() && !in.eof()) {
    error = "cannot read the scenario " + file;
    return false;
  }
  if (!parse(ss.str(), error)) {
    // parse knows only the text, so the file's name is put in front here.
    error = file + ": " + error;
    return false;
  }
  return true;
}

namespace {

// The members each action reads besides "do" and "at"; anything else is a slip of the pen
// and gets a warning naming it.
const std::map<std::string, std::vector<std::string>>& actionKeys() {
  // Built once, on the first call. A new built-in action needs its entry here as well as a branch
  // in run; without the entry parse refuses it as unknown.
  static const std::map<std::string, std::vector<std::string>> keys = {
      {"finger_down", {"finger", "x", "y"}},
      {"finger_move", {"finger", "x", "y"}},
      {"finger_up", {"finger", "x", "y"}},
      {"press", {"path"}},
      {"pause", {}},
      {"resume", {}},
      {"quit", {}},
      {"internet", {"reachable"}},
      {"wait", {"seconds"}},
      {"screenshot", {"file"}},
      {"log", {"text"}},
      {"screen", {"width", "height"}},
      {"key", {"key"}},
  };
  return keys;
}

// Screen pixels far past any display; beyond them a position is a typo, not a place.
constexpr double kMaxPixels = 1.0e6;
// Touches are numbered from 0; the keys' and gamepads' steering finger is 1000.
constexpr int kMaxFinger = 1023;
constexpr int kMaxScreen = 1 << 16;             // px
constexpr size_t kMaxFrames = size_t(1) << 31;  // what a frame count can hold

// The run's start, as a recording writes it (docs/scenarios.md).
bool parseStart(JsonView v, ScenarioStart& start, std::string& error) {
  // Each refusal passes through here, so the message names the part of the scenario and the caller
  // can return the result directly.
  auto fail = [&](const std::string& why) {
    error = "start: " + why;
    return false;
  };
  if (!v.isObject()) return fail(std::string("expected an object, found ") + v.typeName());
  for (const auto& [key, value] : v.members()) {
    if (key == "seed") {
      // Read as 64 bits, so that a negative or too large seed is refused instead of wrapping round
      // in the cast to 32 bits.
      int64_t n = -1;
      if (!value.intValue(n) || n < 0 || n > 0xffffffffLL)
        return fail("\"seed\" must be a whole number from 0 to 4294967295");
      start.seed = static_cast<uint32_t>(n);
    } else if (key == "screen") {
      int64_t w = 0, h = 0;
      if (!value.isArray() || value.size() != 2 || !value[0].intValue(w) || !value[1].intValue(h) || w < 1 || h < 1 ||
          w > kMaxScreen || h > kMaxScreen)
        return fail("\"screen\" must be [width, height] in whole pixels");
      start.screen = glm::ivec2(static_cast<int>(w), static_cast<int>(h));
    } else if (key == "content") {
      if (!value.isString()) return fail("\"content\" must be a string");
      start.content = value.asString();
    } else if (key == "preferences") {
      if (!value.isObject()) return fail("\"preferences\" must be an object");
      // Set even for an empty object: a run recorded with no preferences differs from a scenario
      // that says nothing about them.
      start.hasPreferences = true;
      for (const auto& [name, pv] : value.members()) {
        // The JSON type decides the stored type: 3 is an int, {"float": 3} a float, "3" a string.
        // A bare 3.5 is refused, and so is a whole number that does not fit an int.
        int64_t i = 0;
        if (pv.isString())
          start.preferences.emplace_back(name, pv.asString());
        else if (pv.isInteger() && pv.intValue(i) && i >= INT_MIN && i <= INT_MAX)
          start.preferences.emplace_back(name, static_cast<int>(i));
        else if (pv.isObject() && pv.size() == 1 && pv.get("float").isNumber())
          start.preferences.emplace_back(name, static_cast<float>(pv.get("float").asNumber()));
        else
          return fail("preference \"" + name + "\" must be a string, a whole number or {\"float\": number}");
      }
    } else if (key == "device") {
      if (!value.isObject()) return fail("\"device\" must be an object");
      for (const auto& [name, dv] : value.members()) {
        // Points at the member to fill; an unknown name gives null and is refused below.
        std::string* field = name == "id"              ? &start.deviceId
                             : name == "advertisingId" ? &start.advertisingId
                             : name == "language"      ? &start.language
                                                       : nullptr;
        if (!field || !dv.isString()) return fail("device \"" + name + "\" is unknown or not a string");
        *field = dv.asString();
      }
    } else if (key == "options") {
      if (!value.isObject()) return fail("\"options\" must be an object");
      for (const auto& [name, ov] : value.members()) {
        if (name == "extensions" && ov.isArray()) {
          for (size_t i = 0; i < ov.size(); ++i) {
            if (!ov[i].isString()) return fail("\"extensions\" must list flags");
            start.extensions.push_back(ov[i].asString());
          }
        } else if (name == "devBuild" && ov.isBool()) {
          start.devBuild = ov.asBool();
        } else if (name == "config" && ov.isObject()) {
          // Kept as JSON text, the form in which Recorder::json writes it back raw.
          start.config = ov.dump();
        } else if (name != "quality" && name != "windowed") {
          // A known option with a value of the wrong type also ends up here. "quality" and
          // "windowed" are accepted and not used.
          return fail("option \"" + name + "\" is unknown or of the wrong type");
        }
      }
    } else {
      // An unknown key at this level only warns, while an unknown option or device member stops
      // the load.
      log::warning("scenario: start: unknown key \"" + key + "\" ignored");
    }
  }
  return true;
}

// Frame times: numbers, or [seconds, count] for a run of equal ones.
bool parseFrameTimes(JsonView v, std::vector<float>& out, std::string& error) {
  if (!v.isArray()) {
    error = "\"dt\" must be a list of seconds";
    return false;
  }
  for (size_t i = 0; i < v.size(); ++i) {
    JsonView e = v[i];
    // Starts out of range, so an entry that sets no time cannot pass the check below.
    double dt = -1;
    int64_t count = 1;
    if (e.isNumber()) {
      dt = e.asNumber();
    } else if (e.isArray() && e.size() == 2 && e[0].isNumber() && e[1].intValue(count)) {
      dt = e[0].asNumber();
    } else {
      count = 0;
    }
    // Written as a negated range so that NaN fails too. The count is tested for < 1 before the
    // cast, where a negative one would turn huge, and the total is limited before insert takes the
    // memory.
    if (!(dt >= 0 && dt <= 1e6) || count < 1 || out.size() + static_cast<size_t>(count) > kMaxFrames) {
      error = "dt " + std::to_string(i) + ": a frame's seconds (>= 0), or [seconds, count >= 1]";
      return false;
    }
    // [0.02, 3] adds three entries of 0.02, so the list ends up with one entry per frame.
    out.insert(out.end(), static_cast<size_t>(count), static_cast<float>(dt));
  }
  return true;
}

}  // namespace

// Works on local lists and hands them over only at the end, so a refused text leaves the scenario
// loaded before as it was. `error` names the part or the action at fault, with actions counted
// from 0.
bool Scenario::parse(std::string_view text, std::string& error) {
  JsonDocument doc = JsonDocument::parse(text);
  if (!doc.ok()) {
    error = "not valid JSON: " + doc.error();
    return false;
  }
  // A bare list of actions is accepted as well; it has no place for "start" or "dt".
  JsonView list = doc.root().isArray() ? doc.root() : doc.root().get("actions");
  if (!list.isArray()) {
    error = "a scenario is {\"actions\": [ ... ]}";
    return false;
  }
  std::optional<ScenarioStart> start;
  std::vector<float> frameTimes;
  if (doc.root().isObject())
    for (const std::string& k : doc.root().keys()) {
      if (k == "start") {
        // Makes the start present even if its object is empty, which is not the same as no start.
        start.emplace();
        if (!parseStart(doc.root().get(k), *start, error)) return false;
      } else if (k == "dt") {
        if (!parseFrameTimes(doc.root().get(k), frameTimes, error)) return false;
      } else if (k != "actions" && k != "recorded") {
        log::warning("scenario: unknown key \"" + k + "\" ignored");
      }
    }
  // The time given to an action without its own "at". After {"at": 1} a wait of 2 seconds moves it
  // to 3, and the actions that follow get 3 until another "at" sets it anew.
  double cursor = 0.0;
  std::vector<ScenarioAction> actions;
  for (size_t i = 0; i < list.size(); ++i) {
    JsonView a = list[i];
    std::string where = "action " + std::to_string(i);
    auto fail = [&](const std::string& why) {
      error = where + ": " + why;
      return false;
    };
    if (!a.isObject()) return fail(std::string("expected an object, found ") + a.typeName());
    ScenarioAction act;
    if (!a.get("do").isString()) return fail("needs \"do\", the action's name");
    act.kind = a.get("do").asString();
    auto known = actionKeys().find(act.kind);
    if (known == actionKeys().end() && !handlers_.count(act.kind)) return fail("unknown action \"" + act.kind + "\"");
    for (const std::string& k : a.keys()) {
      if (k == "do" || k == "at" || k == "frame") continue;
      bool expected = false;
      // A built-in action is checked against its own members. For a custom one any member of any
      // built-in passes without a warning, since its handler is given the same ScenarioAction and
      // may read those.
      for (const auto& [kind, keys] : actionKeys())
        if (kind == act.kind || known == actionKeys().end())
          expected |= std::find(keys.begin(), keys.end(), k) != keys.end();
      if (!expected)
        log::warning("scenario: " + where + ": unknown key \"" + k + "\" for \"" + act.kind + "\" ignored");
    }
    // Each member is read by its type; a wrong one is an error, never a silent default.
    auto number = [&](const char* key, double lo, double hi, double& out) {
      // A missing member counts as success and leaves `out` at its default, so members an action
      // cannot do without are checked separately further down.
      JsonView v = a.get(key);
      if (!v.exists()) return true;
      if (!v.isNumber() || !(v.asNumber() >= lo && v.asNumber() <= hi))
        return fail("\"" + std::string(key) + "\" must be a number from " + std::to_string(static_cast<int64_t>(lo)) +
                    " to " + std::to_string(static_cast<int64_t>(hi)));
      out = v.asNumber();
      return true;
    };
    auto string = [&](const char* key, std::string& out) {
      JsonView v = a.get(key);
      if (!v.exists()) return true;
      if (!v.isString()) return fail("\"" + std::string(key) + "\" must be a string, not " + v.typeName());
      out = v.asString();
      return true;
    };
    constexpr double kMaxTime = 1.0e9;  // s; about 30 years of simulated time
    // -1 marks "at" and "seconds" as not given, since 0 is a valid value for both.
    double at = -1, seconds = -1, x = 0, y = 0, finger = 0, width = 0, height = 0;
    std::string file;
    if (!number("at", 0, kMaxTime, at) || !number("seconds", 0, kMaxTime, seconds) ||
        !number("x", -kMaxPixels, kMaxPixels, x) || !number("y", -kMaxPixels, kMaxPixels, y) ||
        !number("width", 1, kMaxScreen, width) || !number("height", 1, kMaxScreen, height) ||
        !string("path", act.path) || !string("file", file) || !string("text", act.text))
      return false;
    // Read as an integer and not through number, so that 1.5 is refused instead of cut to 1.
    if (a.has("finger")) {
      int64_t f = -1;
      if (!a.get("finger").intValue(f) || f < 0 || f > kMaxFinger)
        return fail("\"finger\" must be a whole number from 0 to " + std::to_string(kMaxFinger));
      finger = static_cast<double>(f);
    }
    if (a.has("reachable")) {
      if (!a.get("reachable").isBool())
        return fail(std::string("\"reachable\" must be true or false, not ") + a.get("reachable").typeName());
      act.flag = a.get("reachable").asBool();
    } else {
      // "internet" without "reachable" means the connection is there.
      act.flag = true;
    }
    if (a.has("frame")) {
      int64_t f = -1;
      if (!a.get("frame").intValue(f) || f < 0 || f >= static_cast<int64_t>(kMaxFrames))
        return fail("\"frame\" must be a whole number >= 0");
      // An action with a frame is played by frame count and its time is ignored; recordings use
      // this to hit the same frame again.
      act.frame = f;
    }
    // Setting, not adding: an "at" earlier than the cursor moves it back.
    if (at >= 0) cursor = at;
    if (act.kind == "wait") {
      if (seconds < 0) return fail("wait needs \"seconds\" >= 0");
      // Added before `at` is stored, so the wait itself falls due at its end. In run it matches no
      // branch; all its effect is on the times after it.
      cursor += seconds;
    }
    act.at = cursor;
    act.finger = static_cast<int>(finger);
    // "finger_up" may leave the position out, in which case run lifts the finger where it last
    // was. Down and move have nothing to fall back on.
    if (act.kind.rfind("finger_", 0) == 0 && act.kind != "finger_up" && (!a.has("x") || !a.has("y")))
      return fail(act.kind + " needs \"x\" and \"y\" in pixels");
    act.position = {x, y};
    act.hasPosition = a.has("x") && a.has("y");
    if (act.kind == "key") {
      JsonView k = a.get("key");
      if (!k.isString() || (k.asString() != "main" && k.asString() != "back"))
        return fail("key needs \"key\": \"main\" or \"back\"");
      // `path` does several jobs: here it holds the command, for "press" the button, and for
      // "screenshot" the file.
      act.path = k.asString();
    }
    if (act.kind == "screen") {
      if (!a.has("width") || !a.has("height")) return fail("screen needs \"width\" and \"height\" in pixels");
      // Whole pixels: 800.7 becomes 800. The lower limit of 1 on both keeps the result from
      // reaching 0.
      act.position = {std::floor(width), std::floor(height)};
    }
    // "file" counts only when "path" is missing or empty.
    if (act.path.empty()) act.path = file;
    if ((act.kind == "press" || act.kind == "screenshot") && act.path.empty())
      return fail(act.kind + (act.kind == "press" ? " needs \"path\"" : " needs \"file\""));
    actions.push_back(std::move(act));
  }
  actions_ = std::move(actions);
  start_ = std::move(start);
  frameTimes_ = std::move(frameTimes);
  // Play starts again from the first action.
  next_ = 0;
  return true;
}

// Plays all that is due in this frame, so several actions can share one. It stops at the first
// that is not due: with "at" 5 followed by "at" 2, both run at 5.
void Scenario::pollInput(Engine& engine) {
  auto due = [&](const ScenarioAction& a) {
    // "<=" and not "==", so an action whose frame has already passed is still played.
    if (a.frame >= 0) return static_cast<uint64_t>(a.frame) <= engine.time().frameCount;
    // The margin covers rounding in the summed clock: ten steps of 0.1 add up to
    // 0.9999999999999999, and an action at 1 still runs in that frame.
    return a.at <= engine.time().unscaledTime + 1e-9;
  };
  while (next_ < actions_.size() && due(actions_[next_])) {
    // Copied out, with next_ moved on before it runs, so `a` stays valid if a handler changes the
    // list and a nested poll does not play it twice.
    const ScenarioAction a = actions_[next_++];
    run(engine, a);
    // Only these two are reported. A press and a log line go to the game directly, while fingers,
    // screen, pause and the like show in the engine's state, where Recorder sees them itself;
    // reporting them too would record them twice.
    if (onRun_ && (a.kind == "press" || a.kind == "log")) onRun_(engine, a);
  }
}

void Scenario::run(Engine& engine, const ScenarioAction& a) {
  // Handlers come first, so one registered under a built-in name replaces the built-in action.
  if (auto it = handlers_.find(a.kind); it != handlers_.end()) {
    it->second(engine, a);
    return;
  }
  using T = PointerEvent::Type;
  if (a.kind == "finger_down")
    engine.input().push({T::Down, a.finger, a.position});
  else if (a.kind == "finger_move")
    engine.input().push({T::Move, a.finger, a.position});
  else if (a.kind == "finger_up")
    engine.input().push({T::Up, a.finger, a.hasPosition ? a.position : engine.input().fingerPosition(a.finger)});
  else if (a.kind == "key") {
    // parse lets only "main" and "back" through, so whatever is not "main" is "back". Without a
    // Navigation the key does nothing.
    if (Navigation* nav = Navigation::of(engine)) a.path == "main" ? nav->pressMain() : nav->escape();
  } else if (a.kind == "screen") {
    // Only the numbers are set here; Recorder compares them in processInput and records the
    // change.
    engine.screen().width = static_cast<int>(a.position.x);
    engine.screen().height = static_cast<int>(a.position.y);
  } else if (a.kind == "pause")
    engine.setPaused(true);
  else if (a.kind == "resume")
    engine.setPaused(false);
  else if (a.kind == "quit")
    engine.requestQuit();
  else if (a.kind == "internet")
    engine.app().internetReachability = a.flag ? Reachability::ViaLocalArea : Reachability::NotReachable;
  else if (a.kind == "press") {
    // A missing object and an object without a Button end in the same error. Neither that nor a
    // refused press stops the scenario.
    GameObject* obj = engine.scene().findPath(a.path);
    Button* b = obj ? obj->getComponent<Button>() : nullptr;
    if (!b)
      log::error("scenario: no button at \"" + a.path + "\"");
    else if (!b->press())
      log::warning("scenario: the button at \"" + a.path + "\" is hidden or not interactable");
  } else if (a.kind == "screenshot") {
    // Reached only when no handler for "screenshot" is registered.
    log::warning("scenario: screenshots need a window; skipped " + a.path);
  } else if (a.kind == "log") {
    log::info("scenario: " + a.text);
  }
}

// -- state dump --------------------------------------------------------------------------

namespace {

// The tree comes out as a flat list: one entry for each object visited, with its place in the
// hierarchy told only by its path.
std::string sceneTreeJson(Engine& engine) {
  JsonWriter w;
  w.beginArray();
  for (GameObject* root : engine.scene().roots()) {
    root->visit(true, [&](const GameObject& o) {
      w.beginObject();
      w.key("path");
      w.string(o.path());
      w.key("activeSelf");
      w.boolean(o.activeSelf());
      w.key("active");
      w.boolean(o.activeInHierarchy());
      w.key("position");
      writeJson(w, o.transform().position());
      w.endObject();
      return true;
    });
  }
  w.endArray();
  return w.str();
}

}  // namespace

// Call it before the quit. The poses have to be brought up to date first, as both parts of the
// snapshot are read from the scene and systems after that; the braces fix the order, scene first
// and then the systems.
RunSnapshot snapshotBeforeQuit(Engine& engine) {
  AnimationCulling::poseUnseen(engine);  // the dump holds every part where its motions put it
  return {sceneTreeJson(engine), engine.stateParts(DumpMoment::BeforeQuit)};
}

// Call it after the quit. Frame count, times, preferences and log are read from the engine now,
// while the scene comes from the snapshot.
std::string stateDumpJson(Engine& engine, const RunSnapshot& snapshot) {
  JsonWriter w;
  w.beginObject();
  w.key("frames");
  w.integer(static_cast<int64_t>(engine.time().frameCount));
  w.key("time");
  w.number(engine.time().time);
  w.key("unscaledTime");
  w.number(engine.time().unscaledTime);
  w.key("timeScale");
  w.number(engine.time().timeScale);
  w.key("scene");
  // raw puts text in unchecked, so an empty snapshot needs a valid value here or the whole dump
  // would not parse.
  w.raw(snapshot.scene.empty() ? std::string("[]") : snapshot.scene);
  // Each system's own part, as it was before the quit, then as the quit left it.
  for (const auto& parts : {snapshot.systems, engine.stateParts(DumpMoment::AfterQuit)})
    for (const auto& [key, json] : parts) {
      w.key(key);
      w.raw(json);
    }
  w.key("preferences");
  w.beginObject();
  // A float is written as a plain number here, unlike in a recording, so a dump's preferences
  // cannot stand in for those of a scenario's start.
  for (const auto& [k, v] : engine.preferences().entries()) {
    w.key(k);
    if (auto* i = std::get_if<int>(&v))
      w.integer(*i);
    else if (auto* f = std::get_if<float>(&v))
      w.number(*f);
    else
      w.string(std::get<std::string>(v));
  }
  w.endObject();
  w.key("log");
  w.beginArray();
  for (const log::Line& l : log::lines()) {
    w.beginObject();
    w.key("level");
    w.string(log::levelName(l.level));
    w.key("text");
    w.string(l.text);
    // Most of the members are fixed; "object" appears only on log lines that name one.
    if (!l.object.empty()) {
      w.key("object");
      w.string(l.object);
    }
    w.endObject();
  }
  w.endArray();
  w.endObject();
  return w.str();
}

bool writeStateDump(Engine& engine, const RunSnapshot& snapshot, const std::string& file, std::string& error) {
  // The text is complete before the file is opened, since opening empties an existing dump.
  std::string json = stateDumpJson(engine, snapshot);
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out << json << "\n";
  if (!out) {
    error = "cannot write the state dump " + file;
    return false;
  }
  return true;
}

}  // namespace kw
