/*
 * Replays a timed JSON script of input and engine actions, and writes the engine's state out as
 * JSON. Parsing turns the script into a list with absolute times. Polling then runs the entries
 * that are due as pointer events, engine calls or registered handlers, with next_ marking how far
 * it has got. The dump mixes two moments: scene and audio come from a snapshot the caller took
 * earlier, the rest is read from the engine when the dump is built.
 */
#include "platform/Scenario.h"

#include <fstream>
#include <sstream>

#include "platform/Engine.h"
#include "platform/Log.h"
#include "platform/audio/AudioSource.h"
#include "platform/audio/AudioSystem.h"
#include "platform/haptics/HapticsSystem.h"
#include "platform/services/OutsideServices.h"
#include "platform/ui/Button.h"

namespace kw {

bool Scenario::load(const std::string& file, std::string& error) {
  std::ifstream in(file, std::ios::binary);
  if (!in) {
    error = "cannot read the scenario " + file;
    return false;
  }
  std::ostringstream ss;
  ss << in.rdbuf();
  if (!parse(ss.str(), error)) {
    error = file + ": " + error;
    return false;
  }
  return true;
}

bool Scenario::parse(std::string_view text, std::string& error) {
  JsonDocument doc = JsonDocument::parse(text);
  if (!doc.ok()) {
    error = "not valid JSON: " + doc.error();
    return false;
  }
  // A bare array is accepted as well as an object holding it under "actions".
  JsonView list = doc.root().isArray() ? doc.root() : doc.root().get("actions");
  if (!list.isArray()) {
    error = "a scenario is {\"actions\": [ ... ]}";
    return false;
  }
  static const char* kinds[] = {"finger_down", "finger_move", "finger_up", "press",      "pause", "resume",
                                "quit",        "internet",    "wait",      "screenshot", "log"};
  // Time carried from action to action, so "at" may be left out. A press at 2, a wait of 1.5
  // seconds and a finger_up without "at" get the times 2, 3.5 and 3.5.
  double cursor = 0.0;
  actions_.clear();
  for (size_t i = 0; i < list.size(); ++i) {
    JsonView a = list[i];
    std::string where = "action " + std::to_string(i);
    ScenarioAction act;
    act.kind = a.get("do").asString();
    bool known = false;
    for (const char* k : kinds) known |= act.kind == k;
    // Handler kinds are checked here, so a handler must be registered before the script that uses
    // it is parsed.
    if (!known && !handlers_.count(act.kind)) {
      error = where + ": unknown action \"" + act.kind + "\"";
      return false;
    }
    if (a.has("at")) {
      if (!a.get("at").isNumber() || a.get("at").asNumber() < 0) {
        error = where + ": \"at\" must be seconds >= 0";
        return false;
      }
      cursor = a.get("at").asNumber();
    }
    if (act.kind == "wait") {
      // The fallback of -1 makes a missing "seconds" fail the same test as a negative one.
      double s = a.get("seconds").asNumber(-1);
      if (s < 0) {
        error = where + ": wait needs \"seconds\" >= 0";
        return false;
      }
      cursor += s;
    }
    act.at = cursor;
    act.finger = static_cast<int>(a.get("finger").asInt(0));
    // The rfind call is a starts-with test, so a handler's own kind beginning with "finger_" needs
    // coordinates too. finger_up is exempt because run() takes the finger's current position from
    // the input.
    if (act.kind.rfind("finger_", 0) == 0 && act.kind != "finger_up") {
      if (!a.get("x").isNumber() || !a.get("y").isNumber()) {
        error = where + ": " + act.kind + " needs \"x\" and \"y\" in pixels";
        return false;
      }
    }
    act.position = {a.get("x").asNumber(0), a.get("y").asNumber(0)};
    // One field serves both spellings; "path" wins when both are given.
    act.path = a.has("path") ? a.get("path").asString() : a.get("file").asString();
    act.flag = a.get("reachable").asBool(true);
    if ((act.kind == "press" || act.kind == "screenshot") && act.path.empty()) {
      error = where + ": " + act.kind + (act.kind == "press" ? " needs \"path\"" : " needs \"file\"");
      return false;
    }
    actions_.push_back(std::move(act));
  }
  next_ = 0;
  return true;
}

void Scenario::pollInput(Engine& engine) {
  // Actions run strictly in list order: one with an earlier time than its predecessor still waits
  // for it, and several due ones run in the same call. The small tolerance lets an action at 1 run
  // when the clock reads 0.9999999999999999.
  while (next_ < actions_.size() && actions_[next_].at <= engine.time().unscaledTime + 1e-9) {
    // Copied, and next_ advanced, before running: a handler that parses a new script into this
    // object would replace actions_ and reset next_ under a reference.
    const ScenarioAction a = actions_[next_++];
    run(engine, a);
  }
}

void Scenario::run(Engine& engine, const ScenarioAction& a) {
  // Handlers come first, so one registered under a built-in name replaces the built-in action.
  if (auto it = handlers_.find(a.kind); it != handlers_.end()) {
    it->second(engine, a);
    return;
  }
  using T = PointerEvent::Type;
  // "wait" matches no branch below, since parse() has already added its seconds to the later
  // times.
  if (a.kind == "finger_down")
    engine.input().push({T::Down, a.finger, a.position});
  else if (a.kind == "finger_move")
    engine.input().push({T::Move, a.finger, a.position});
  else if (a.kind == "finger_up")
    engine.input().push({T::Up, a.finger, engine.input().fingerPosition(a.finger)});
  else if (a.kind == "pause")
    engine.setPaused(true);
  else if (a.kind == "resume")
    engine.setPaused(false);
  else if (a.kind == "quit")
    engine.requestQuit();
  else if (a.kind == "internet")
    engine.app().internetReachability = a.flag ? Reachability::ViaLocalArea : Reachability::NotReachable;
  else if (a.kind == "press") {
    // Calls the button directly, without pointer events. findPath also returns inactive objects,
    // so a hidden button gets the warning rather than the error; either way the script goes on.
    GameObject* obj = engine.scene().findPath(a.path);
    Button* b = obj ? obj->getComponent<Button>() : nullptr;
    if (!b)
      log::error("scenario: no button at \"" + a.path + "\"");
    else if (!b->press())
      log::warning("scenario: the button at \"" + a.path + "\" is hidden or not interactable");
  } else if (a.kind == "screenshot") {
    log::warning("scenario: screenshots need a window; skipped " + a.path);
  }
}

// -- state dump --------------------------------------------------------------------------

namespace {

// The array is flat: hierarchy shows only in each path, so siblings sharing a name share a path
// too.
std::string sceneTreeJson(Engine& engine) {
  JsonWriter w;
  w.beginArray();
  for (GameObject* root : engine.scene().roots()) {
    root->visit(true, [&](const GameObject& o) {
      w.beginObject();
      w.key("path");
      w.string(o.path());
      // The two flags differ when an ancestor is off: the object then has activeSelf true but
      // active false.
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

std::string audioJson(Engine& engine) {
  JsonWriter w;
  w.beginArray();
  // Without an audio system the result is still a valid empty array.
  if (AudioSystem* audio = engine.system<AudioSystem>()) {
    for (const PlayingSound& p : audio->playing()) {
      w.beginObject();
      w.key("object");
      w.string(p.source ? p.source->gameObject().path() : std::string());
      w.key("clip");
      w.string(p.clip);
      w.key("time");
      w.number(p.time);
      w.key("gain");
      w.number(p.gain);
      w.key("oneShot");
      w.boolean(p.oneShot);
      w.endObject();
    }
  }
  w.endArray();
  return w.str();
}

// Writes into the caller's open document, whereas the scene and audio lists are returned as
// strings so that a snapshot can keep them.
void writeHaptics(Engine& engine, JsonWriter& w) {
  w.beginArray();
  if (HapticsSystem* haptics = engine.system<HapticsSystem>()) {
    for (const HapticPlay& h : haptics->played()) {
      w.beginObject();
      w.key("preset");
      w.string(hapticPattern(h.preset).name);
      w.key("time");
      w.number(h.time);
      w.key("frame");
      w.integer(static_cast<int64_t>(h.frame));
      w.endObject();
    }
  }
  w.endArray();
}

void writeServices(Engine& engine, JsonWriter& w) {
  w.beginArray();
  if (OutsideServices* services = engine.system<OutsideServices>()) {
    for (const ServiceCall& c : services->calls()) {
      w.beginObject();
      w.key("service");
      w.string(c.service);
      w.key("call");
      w.string(c.call);
      w.key("detail");
      w.string(c.detail);
      w.key("frame");
      w.integer(static_cast<int64_t>(c.frame));
      w.endObject();
    }
  }
  w.endArray();
}

}  // namespace

// Call this while the scene's objects still exist; after Scene::destroyAll there are no roots left
// to list.
RunSnapshot snapshotBeforeQuit(Engine& engine) { return {sceneTreeJson(engine), audioJson(engine)}; }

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
  // raw() inserts text that is already JSON. An empty snapshot would leave the key without a
  // value, hence the empty array.
  w.raw(snapshot.scene.empty() ? std::string("[]") : snapshot.scene);
  w.key("audio");
  w.raw(snapshot.audio.empty() ? std::string("[]") : snapshot.audio);
  w.key("haptics");
  writeHaptics(engine, w);
  w.key("services");
  writeServices(engine, w);
  w.key("preferences");
  w.beginObject();
  for (const auto& [k, v] : engine.preferences().entries()) {
    w.key(k);
    // The last branch assumes a string: std::get throws if the variant holds another type, so a
    // new preference type needs its own branch.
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
    w.endObject();
  }
  w.endArray();
  w.endObject();
  return w.str();
}

bool writeStateDump(Engine& engine, const RunSnapshot& snapshot, const std::string& file, std::string& error) {
  std::string json = stateDumpJson(engine, snapshot);
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out << json << "\n";
  // A failed open makes the write above do nothing, so this single test covers that case as well.
  if (!out) {
    error = "cannot write the state dump " + file;
    return false;
  }
  return true;
}

}  // namespace kw
