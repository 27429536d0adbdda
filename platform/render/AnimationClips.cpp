/*
 * Turns a JSON motion file into an AnimationClips set, or into null and a message at the first
 * error, so a half-read set is not handed out. Control runs from the loader through the root to
 * each motion and each of its tracks. The place is spelled out on the way down, giving messages
 * such as "motions[2] (Wave).tracks[0].move: expected numbers". Keys left out keep their defaults.
 */
#include "platform/render/AnimationClips.h"

namespace kw {
namespace {

using Curve = AnimationTrack::Curve;

// An absent value counts as success and leaves `out` alone, so the default stands. On failure
// `out` may be partly written: [1, "a", 3] sets x before it fails. Callers must then drop the
// result, as they do here.
bool readVec3(JsonView v, glm::vec3& out, std::string& error, const std::string& where) {
  if (!v.exists()) return true;
  if (!v.isArray() || v.size() != 3) {
    error = where + ": expected [x, y, z]";
    return false;
  }
  for (size_t i = 0; i < 3; ++i) {
    if (!v[i].isNumber()) {
      error = where + ": expected numbers";
      return false;
    }
    out[static_cast<int>(i)] = static_cast<float>(v[i].asNumber());
  }
  return true;
}

// The match is exact and case-sensitive; for an unknown name `out` keeps its value.
bool readCurve(const std::string& name, Curve& out) {
  static const std::pair<const char*, Curve> kCurves[] = {
      {"const", Curve::Const}, {"sin", Curve::Sin},   {"abs_sin", Curve::AbsSin},   {"spin", Curve::Spin},
      {"ramp", Curve::Ramp},   {"ease", Curve::Ease}, {"ease_out", Curve::EaseOut}, {"pulse", Curve::Pulse}};
  for (const auto& [n, c] : kCurves)
    if (name == n) {
      out = c;
      return true;
    }
  return false;
}

bool readTrack(JsonView t, AnimationTrack& track, std::string& error, const std::string& where) {
  if (!t.isObject()) {
    error = where + ": expected an object";
    return false;
  }
  static const char* kKeys[] = {"part",  "figure", "pivot", "move",       "rotate", "scale",
                                "curve", "hz",     "phase", "phaseParam", "damp"};
  // Refusing unknown keys makes a misspelling such as "rotation" fail the load instead of leaving
  // a track that silently does not turn.
  for (const std::string& k : t.keys()) {
    bool known = false;
    for (const char* n : kKeys) known = known || k == n;
    if (!known) {
      error = where + ": unknown key \"" + k + "\"";
      return false;
    }
  }
  track.part = t.get("part").asString();
  track.figure = t.get("figure").asBool(false);
  // The two sides are equal in just the wrong cases: neither given (true == true) or both given
  // (false == false).
  if (track.part.empty() == !track.figure) {
    error = where + ": give either \"part\" or \"figure\": true";
    return false;
  }
  // A string names a part, which is looked up only when a controller binds the set. Anything else
  // must be absent or three numbers.
  if (JsonView p = t.get("pivot"); p.isString()) {
    track.pivotPart = p.asString();
  } else if (!readVec3(p, track.pivot, error, where + ".pivot")) {
    return false;
  }
  if (!readVec3(t.get("move"), track.move, error, where + ".move") ||
      !readVec3(t.get("rotate"), track.rotate, error, where + ".rotate") ||
      !readVec3(t.get("scale"), track.scale, error, where + ".scale"))
    return false;
  if (JsonView c = t.get("curve"); c.exists() && !readCurve(c.asString(), track.curve)) {
    error = where + ": unknown curve \"" + c.asString() + "\"";
    return false;
  }
  track.hz = static_cast<float>(t.get("hz").asNumber(1.0));
  track.phase = static_cast<float>(t.get("phase").asNumber(0.0));
  track.phaseParam = t.get("phaseParam").asString();
  if (JsonView d = t.get("damp"); d.exists()) {
    if (!d.isArray()) {
      error = where + ".damp: expected an array of motion names";
      return false;
    }
    for (size_t i = 0; i < d.size(); ++i) track.damp.push_back(d[i].asString());
  }
  return true;
}

bool readMotion(JsonView m, AnimationMotion& motion, std::string& error, const std::string& where) {
  if (!m.isObject()) {
    error = where + ": expected an object";
    return false;
  }
  motion.name = m.get("name").asString();
  if (motion.name.empty()) {
    error = where + ": a motion needs a \"name\"";
    return false;
  }
  const std::string at = where + " (" + motion.name + ")";
  int starts = 0;
  // A later key overwrites an earlier one, but `starts` counts them and more than one is refused
  // below, so the overwritten values are not used. With no key the motion stays Always.
  for (auto [key, kind] :
       {std::pair{"bool", AnimationMotion::Start::Bool}, std::pair{"trigger", AnimationMotion::Start::Trigger},
        std::pair{"latch", AnimationMotion::Start::Latch}})
    if (JsonView p = m.get(key); p.exists()) {
      motion.start = kind;
      motion.param = p.asString();
      ++starts;
    }
  // "once": false counts as not given, so it may stand beside another start key.
  if (m.get("once").asBool(false)) {
    motion.start = AnimationMotion::Start::Once;
    ++starts;
  }
  if (starts > 1) {
    error = at + ": give one of \"bool\", \"trigger\", \"latch\", \"once\"";
    return false;
  }
  motion.blend = static_cast<float>(m.get("blend").asNumber(8.0));
  motion.seconds = static_cast<float>(m.get("seconds").asNumber(1.0));
  // Written as a negated comparison so that NaN fails too. The controller divides by this length,
  // so zero must not get through; the rule holds for looping motions as well.
  if (!(motion.seconds > 0.0f)) {
    error = at + ": \"seconds\" must be above 0";
    return false;
  }
  const std::string envelope = m.get("envelope").asString("full");
  if (envelope != "full" && envelope != "fade") {
    error = at + ": unknown envelope \"" + envelope + "\"";
    return false;
  }
  motion.fade = envelope == "fade";
  motion.priority = static_cast<int>(m.get("priority").asInt(0));
  JsonView tracks = m.get("tracks");
  // Tracks may be left out: such a motion moves nothing, yet it still has a weight that can damp
  // other tracks, and it can be the reported state.
  if (tracks.exists() && !tracks.isArray()) {
    error = at + ".tracks: expected an array";
    return false;
  }
  for (size_t i = 0; i < tracks.size(); ++i) {
    AnimationTrack track;
    if (!readTrack(tracks[i], track, error, at + ".tracks[" + std::to_string(i) + "]")) return false;
    motion.tracks.push_back(std::move(track));
  }
  return true;
}

}  // namespace

// With duplicate names the first in file order wins. The pointer goes into the vector, so it is
// good only until `motions` is changed or destroyed.
const AnimationMotion* AnimationClips::find(std::string_view motion) const {
  for (const AnimationMotion& m : motions)
    if (m.name == motion) return &m;
  return nullptr;
}

std::shared_ptr<AnimationClips> parseAnimationClips(JsonView root, std::string& error) {
  JsonView list = root.get("motions");
  if (!root.isObject() || !list.isArray()) {
    error = "expected { \"motions\": [ ... ] }";
    return nullptr;
  }
  auto clips = std::make_shared<AnimationClips>();
  for (size_t i = 0; i < list.size(); ++i) {
    AnimationMotion motion;
    if (!readMotion(list[i], motion, error, "motions[" + std::to_string(i) + "]")) return nullptr;
    clips->motions.push_back(std::move(motion));
  }
  return clips;
}

std::shared_ptr<AnimationClips> ResourceTraits<AnimationClips>::load(const std::filesystem::path& file,
                                                                     std::string_view, Resources&, std::string& error) {
  std::vector<uint8_t> bytes;
  if (!Resources::readBytes(file, bytes)) {
    error = "cannot read the file";
    return nullptr;
  }
  // The view borrows `bytes`, which is declared before `doc` and so outlives it.
  JsonDocument doc = JsonDocument::parse(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
  if (!doc.ok()) {
    error = doc.error();
    return nullptr;
  }
  auto clips = parseAnimationClips(doc.root(), error);
  // The set is named after its file, not by its content: "Animations/Hero.json" gives "Hero".
  if (clips) clips->name = file.stem().string();
  return clips;
}

}  // namespace kw
