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
//
// Parameter names are resolved once: the motions' when the set is bound, a caller's through
// AnimationParameter. The by-name calls stay for callers that set a parameter now and then.
//
// A figure whose parts hold nothing but meshes and billboards is not posed while no camera
// sees it nor any of its shadows could fall in view (with no camera at all, every figure is
// posed). Its parameters, weights and triggers still follow every frame, so it takes the
// right pose in the frame it comes into view, after the cameras took their place for that
// frame. A part that holds a collider, a script or anything else is posed every frame. What
// the parts hold is looked at when the set is bound (at the start, and when it changes).
#include <cstdint>
#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Behaviour.h"
#include "platform/EngineSystem.h"
#include "platform/Object.h"
#include "platform/Transform.h"
#include "platform/render/AnimationClips.h"
#include "platform/render/Frustum.h"

namespace kw {

/// A parameter name resolved to a number once for the process: the same in every
/// controller and across reloads of a motion set, so a caller keeps it in a static.
class AnimationParameter {
 public:
  explicit AnimationParameter(std::string_view name);
  int id() const { return id_; }
  const std::string& name() const { return *name_; }

 private:
  int id_;
  const std::string* name_;  ///< kept by the process-wide table
};

class AnimationController;
class RenderLists;

/// The cameras' views and the light of one moment of a frame.
struct AnimationView {
  std::vector<glm::mat4> viewProjs;
  std::vector<Frustum> sights;
  bool light = false;
  glm::vec3 lightDir{0.0f, -1.0f, 0.0f};
};

/// Takes the view once a frame for the controllers' updates, and in the render phase (after
/// the cameras took their place, before drawing) poses what came into view meanwhile; then
/// resolves the frame's poses. It resolves them before each physics step too (it runs before
/// the physics), so that a collider below a pose written between frames is seen moved.
class AnimationCulling final : public EngineSystem {
 public:
  const AnimationView& updateView(Engine& engine);
  void defer(AnimationController& c) { deferred_.emplace_back(&c); }
  void fixedStep(Engine&, float) override { Transform::resolvePoses(); }
  void render(Engine& engine) override;
  /// Poses the figures left unposed this frame, for a reader that wants every part where its
  /// motions put it (the state dump): what is seen never depends on what is not.
  static void poseUnseen(Engine& engine);

 private:
  void take(Engine& engine, AnimationView& out);
  const RenderLists* lists_ = nullptr;
  uint64_t viewFrame_ = UINT64_MAX;
  AnimationView atUpdate_, atRender_;
  std::vector<Ref<AnimationController>> deferred_;  ///< unposed at the update, kept to the next one
};

class AnimationController final : public Behaviour {
 public:
  float speed = 1.0f;                       ///< playback rate of every motion
  std::shared_ptr<AnimationClips> motions;  ///< the figure's motion set; null: none
  /// Pose every frame even when nothing sees the figure (a script reads its parts).
  bool alwaysAnimate = false;

  void setBool(const AnimationParameter& p, bool value);
  bool getBool(const AnimationParameter& p) const;
  void setFloat(const AnimationParameter& p, float value);
  float getFloat(const AnimationParameter& p) const;
  void setTrigger(const AnimationParameter& p);
  void resetTrigger(const AnimationParameter& p);
  bool getTrigger(const AnimationParameter& p) const;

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
  /// Whether the parts were posed for this frame (false while culled).
  bool posed() const { return posed_; }
  /// Whether the figure may go unposed while unseen (its parts hold only meshes and
  /// billboards, and no motion moves it without bound); known once it started.
  bool cullable() const { return cullable_; }

 protected:
  void start() override;
  void update() override;
  void onDisable() override;

 private:
  struct Param {
    enum class Kind : uint8_t { None, Bool, Float, Trigger } kind = Kind::None;  // None: named, never set
    bool b = false;
    float f = 0.0f;
    int id = -1;  // AnimationParameter
    const std::string* name = nullptr;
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
    std::vector<int> damp;   // indices into motions_
    int phaseParam = -1;     // index into params_
    glm::vec3 pivot{0};
  };
  struct Motion {
    const AnimationMotion* def = nullptr;
    int param = -1;  // index into params_ of Bool, Trigger and Latch motions
    float weight = 0.0f;
    float left = 0.0f;     // s of a one-shot still to play
    float elapsed = 0.0f;  // s since a one-shot began
    bool latched = false;
    std::vector<Track> tracks;
  };

  friend class AnimationCulling;
  bool consumeTrigger(int slot);
  void bind();
  void measure();
  void restore();
  void pose();
  bool seen(const AnimationView& view);
  int partIndex(Transform& t);
  bool motionPlays(const Motion& m) const;
  /// The parameter in `slot` when it is of `kind`, else null.
  const Param* at(int slot, Param::Kind kind) const;
  bool boolAt(int slot) const {
    const Param* p = at(slot, Param::Kind::Bool);
    return p && p->b;
  }
  /// The parameter in `slot`, made of `kind`.
  Param& set(int slot, Param::Kind kind);
  const Motion* findMotion(std::string_view name) const;
  int slotOf(std::string_view name) const;
  int slotOf(int id) const;
  int slotFor(const AnimationParameter& p);
  /// The slot of `name`, added when it has none.
  int slotFor(std::string_view name);

  std::vector<Param> params_;  // only ever added to, so a slot once found stays
  std::vector<Part> parts_;
  std::vector<Motion> motions_;
  std::shared_ptr<AnimationClips> bound_;  // the set the parts were found for
  bool bindDone_ = false;
  bool posed_ = false;
  bool cullable_ = false;
  bool castsShadows_ = false;
  float radius_ = 0.0f;          // m, about the figure's origin in its own space
  uint64_t worldVersion_ = 0;    // the figure's, when the sphere below was taken
  glm::vec3 worldCenter_{0.0f};  // the sphere every pose stays within, in the world
  float worldRadius_ = 0.0f;
  AnimationCulling* culling_ = nullptr;
  double clock_ = 0.0;  // s of motion time
};

}  // namespace kw
