#pragma once
// A set of motions read from content ("Animations/<Name>.json"): each motion is a list of
// tracks that offset named parts of a figure, weighted by an animation parameter. The engine
// knows no motion by name; the file says which parameter starts which motion and how the
// parts move.
//
//   { "motions": [
//       { "name": "Wave", "bool": "Wave", "blend": 8, "priority": 2,
//         "tracks": [ { "part": "ArmR", "rotate": [0, 0, 120] },
//                     { "part": "ArmR", "rotate": [0, 0, 20], "curve": "sin", "hz": 2 } ] },
//       { "name": "Hop", "trigger": "Hop", "seconds": 0.5,
//         "tracks": [ { "figure": true, "move": [0, 0.4, 0], "curve": "pulse" } ] } ] }
//
// How a motion is started (one key): "bool" (plays while the boolean is true, easing in and
// out at `blend` per second), "trigger" (plays once for `seconds`; triggering again
// restarts it), "latch" (a trigger that keeps the motion on for good; setting the same name
// as a boolean switches it on and off), "once" (plays once from the controller's start and
// holds its last pose), or none of them (always on).
//
// Track: "part" (every object of that name below the figure) or "figure": true (every
// direct child of the figure, turned about `pivot`: a part name or [x, y, z]); channels
// "move" (m, in the part's rest orientation), "rotate" (degrees, Euler), "scale" (added to
// the factor 1 on the rest scale); "curve" shapes the amount over time:
//   looping:  "const" (default), "sin", "abs_sin" (at `hz` cycles per second, plus `phase`
//             cycles and the float parameter named by `phaseParam`), "spin" (the amount once
//             per cycle, growing without end: `rotate` [0, 360, 0] at `hz` turns per second)
//   one-shot: "ramp", "ease", "ease_out", "pulse" (over the motion's `seconds`)
// "damp": motion names whose weights (summed, at most 1) fade this track out, so a motion
// can give way to another. "envelope" of a one-shot motion: "full" (default) or "fade"
// (eases in and out over its first and last sixth of a second).
#include <glm/glm.hpp>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Json.h"
#include "platform/Resources.h"

namespace kw {

struct AnimationTrack {
  enum class Curve { Const, Sin, AbsSin, Spin, Ramp, Ease, EaseOut, Pulse };
  std::string part;  ///< part name; empty with `figure`
  bool figure = false;
  std::string pivotPart;   ///< figure tracks: turn about this part's rest position
  glm::vec3 pivot{0.0f};   ///< m, used without `pivotPart`
  glm::vec3 move{0.0f};    ///< m
  glm::vec3 rotate{0.0f};  ///< degrees
  glm::vec3 scale{0.0f};   ///< added to 1
  Curve curve = Curve::Const;
  float hz = 1.0f;                ///< cycles per second
  float phase = 0.0f;             ///< cycles
  std::string phaseParam;         ///< float parameter added to the phase (cycles)
  std::vector<std::string> damp;  ///< motions that fade this track out
};

struct AnimationMotion {
  enum class Start { Always, Bool, Trigger, Latch, Once };
  std::string name;
  Start start = Start::Always;
  std::string param;     ///< parameter of Bool, Trigger and Latch motions
  float blend = 8.0f;    ///< 1/s, how fast the weight follows a boolean
  float seconds = 1.0f;  ///< s, length of Trigger and Once motions
  bool fade = false;     ///< one-shot envelope eases in and out
  int priority = 0;      ///< state(): the playing motion with the highest priority wins
  std::vector<AnimationTrack> tracks;
};

struct AnimationClips {
  std::string name;
  std::vector<AnimationMotion> motions;
  const AnimationMotion* find(std::string_view motion) const;
};

/// Reads a motion set; on failure returns null and says where in `error`.
std::shared_ptr<AnimationClips> parseAnimationClips(JsonView root, std::string& error);

template <>
struct ResourceTraits<AnimationClips> {
  static std::vector<std::string> extensions() { return {".json", ".jsonc"}; }
  static std::shared_ptr<AnimationClips> load(const std::filesystem::path& file, std::string_view path,
                                              Resources& store, std::string& error);
};

}  // namespace kw
