#pragma once
// Parameters (booleans, floats, triggers) that drive small procedural motions of an
// object's named child parts, in place of authored clips:
//
//   parts:     "Body", "Head", "ArmL", "ArmR", "LegL", "LegR" (characters), "Door" (doors),
//              found by name anywhere below the object; missing parts are simply not moved.
//   booleans:  "Run" (legs and arms swing, body bobs), "Push" (leans in, arms forward),
//              "Climb" (arms and legs reach up in turn), "Fly" (arms flap as wings),
//              "Open" (the door swings open; closes again when cleared).
//   triggers:  "Punch" (right arm jabs), "Flip" (the whole figure somersaults about the
//              body: every part directly below the object turns), "Work" (the arms knit
//              for `workSeconds`), "Open" (the door swings open and stays open).
//
// A part turns about its own origin, so a limb's object sits at the shoulder or hip with its
// mesh as a child hanging below, and a door's object sits on the hinge.
//   floats:    "RandomStart" (0..1: phase of the idle bob, so a row of objects is not in step).
//
// A trigger stays set until the controller starts its motion on the next update, or until
// resetTrigger. Parameters work without any parts and without a window; motions follow
// scaled time. Parts are moved relative to the pose they had when the controller started.
#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Behaviour.h"
#include "platform/Object.h"
#include "platform/Transform.h"

namespace kw {

class AnimationController final : public Behaviour {
 public:
  float speed = 1.0f;        ///< playback rate of every motion
  float idleBob = 0.02f;     ///< m, amplitude of the idle bob of "Body"
  float idleSpin = 0.0f;     ///< degrees/s the "Body" turns about Y while idle (wool balls)
  float workSeconds = 2.5f;  ///< s the "Work" trigger knits
  float openAngle = 100.0f;  ///< degrees the "Door" swings about Y

  void setBool(std::string_view name, bool value);
  bool getBool(std::string_view name) const;
  void setFloat(std::string_view name, float value);
  float getFloat(std::string_view name) const;
  void setTrigger(std::string_view name);
  void resetTrigger(std::string_view name);
  /// True while the trigger is set and not yet consumed.
  bool getTrigger(std::string_view name) const;
  bool hasParameter(std::string_view name) const;

  /// True while the motion runs: "Idle", "Run", "Push", "Climb", "Fly", "Punch", "Flip",
  /// "Work", "Open".
  bool playing(std::string_view motion) const;
  /// The most visible motion now ("Flip" over "Punch" over "Fly", "Climb", "Push", "Run",
  /// "Work", else "Idle"); doors report "Open" while open.
  std::string state() const;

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
    glm::vec3 moveOffset{0};  // m, this frame
    glm::vec3 turnOffset{0};  // degrees, this frame
  };
  enum PartId { Body, Head, ArmL, ArmR, LegL, LegR, Door, PartCount };
  bool consumeTrigger(std::string_view name);
  void findParts();
  void restore();
  Param* find(std::string_view name);
  const Param* find(std::string_view name) const;

  std::map<std::string, Param, std::less<>> params_;
  Part parts_[PartCount];
  bool partsFound_ = false;
  double clock_ = 0.0;  // s of motion time
  // Blend weights of the looping motions, eased towards their parameter.
  float run_ = 0, push_ = 0, climb_ = 0, fly_ = 0, open_ = 0;
  float punchLeft_ = 0, flipLeft_ = 0, workLeft_ = 0;  // s remaining of one-shot motions
  bool doorOpen_ = false;
};

}  // namespace kw
