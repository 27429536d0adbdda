#pragma once
// Parameters (booleans, floats, triggers) that drive the motions of a figure's named parts.
// Which motions exist, which parameter starts each and how the parts move is content: the
// `motions` field names a motion set (AnimationClips.h). Without one the controller keeps
// its parameters and moves nothing.
//
// A part turns about its own origin, so a limb's object sits at the shoulder or hip with
// its mesh as a child hanging below, and a door's object sits on the hinge. Parts are found
// by name anywhere below the figure when the controller starts (missing parts are not
// moved) and are moved relative to the pose they had then.
//
// A trigger stays set until a motion it starts consumes it on the next update, or until
// resetTrigger; a trigger no motion uses stays set. Motions follow scaled time and work
// without a window.
#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Behaviour.h"
#include "platform/Object.h"
#include "platform/Transform.h"
#include "platform/render/AnimationClips.h"

namespace kw {

class AnimationController final : public Behaviour {
 public:
  float speed = 1.0f;                       ///< playback rate of every motion
  std::shared_ptr<AnimationClips> motions;  ///< the figure's motion set; null: none

  void setBool(std::string_view name, bool value);
  bool getBool(std::string_view name) const;
  void setFloat(std::string_view name, float value);
  float getFloat(std::string_view name) const;
  void setTrigger(std::string_view name);
  void resetTrigger(std::string_view name);
  /// True while the trigger is set and not yet consumed.
  bool getTrigger(std::string_view name) const;
  bool hasParameter(std::string_view name) const;

  /// True while the named motion of the set plays. "Idle": no started motion plays.
  bool playing(std::string_view motion) const;
  /// The playing started motion (bool, trigger, latch) of the highest priority, or "Idle".
  std::string state() const;
  /// Weight 0..1 the motion has this frame.
  float weight(std::string_view motion) const;

 protected:
  void start() override;
  void update() override;
  void onDisable() override;

 private:
  struct Param {
    enum class Kind { Bool, Float, Trigger } kind = Kind::Bool;
    bool b = false;
    float f = 0.0f;
  };
  struct Part {
    Ref<Transform> t;
    glm::vec3 restPosition{0};
    glm::quat restRotation{1, 0, 0, 0};
    glm::vec3 restScale{1};
    bool scaled = false;       // a track scales it: only then is its scale written
    bool figureChild = false;  // a direct child, turned by figure tracks
    glm::vec3 moveOffset{0};   // m, this frame
    glm::vec3 turnOffset{0};   // degrees, this frame
    glm::vec3 scaleOffset{0};  // added to 1, this frame
  };
  struct Track {
    const AnimationTrack* def = nullptr;
    std::vector<int> parts;  // indices into parts_
    glm::vec3 pivot{0};
  };
  struct Motion {
    const AnimationMotion* def = nullptr;
    float weight = 0.0f;
    float left = 0.0f;     // s of a one-shot still to play
    float elapsed = 0.0f;  // s since a one-shot began
    bool latched = false;
    std::vector<Track> tracks;
  };

  bool consumeTrigger(std::string_view name);
  void bind();
  void restore();
  int partIndex(Transform& t);
  bool motionPlays(const Motion& m) const;
  const Motion* findMotion(std::string_view name) const;
  Param* find(std::string_view name);
  const Param* find(std::string_view name) const;

  std::map<std::string, Param, std::less<>> params_;
  std::vector<Part> parts_;
  std::vector<Motion> motions_;
  std::shared_ptr<AnimationClips> bound_;  // the set the parts were found for
  bool bindDone_ = false;
  double clock_ = 0.0;  // s of motion time
};

}  // namespace kw
