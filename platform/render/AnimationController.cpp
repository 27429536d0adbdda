/*
 * Animates a figure by writing the local transforms of its parts. Binding resolves the part names
 * of the motion set and records rest poses; each update then turns parameters into motion weights,
 * sums the weighted track offsets per part, and rebuilds each pose from its rest pose, so offsets
 * do not pile up over frames. Callers steer it through named parameters, which are only stored
 * until an update reads them.
 */
#include "platform/render/AnimationController.h"

#include <algorithm>
#include <cmath>

#include "platform/ComponentRegistry.h"
#include "platform/Engine.h"

namespace kw {
namespace {

constexpr float kTwoPi = 6.2831853f;
constexpr float kPi = 3.14159265f;
constexpr float kFadeRate = 6.0f;  // 1/s: a fading one-shot takes 1/6 s to come in and go out

using Curve = AnimationTrack::Curve;

// Depth first, parents before their children, and the search goes on below a match. `t` itself is
// not tested.
void findAllBelow(Transform& t, std::string_view name, std::vector<Transform*>& out) {
  for (Transform* c : t.children()) {
    if (c->gameObject().name() == name) out.push_back(c);
    findAllBelow(*c, name, out);
  }
}

// Closes a share of the remaining gap: at rate 8 and dt 0.016 that is 12.8 %. The cap at 1 stops a
// long frame from overshooting: dt 0.2 would give 1.6 and lands on the target instead.
float approach(float value, float target, float dt, float rate) {
  return value + (target - value) * std::min(1.0f, dt * std::max(0.0f, rate));
}

bool oneShot(const AnimationMotion& m) {
  return m.start == AnimationMotion::Start::Trigger || m.start == AnimationMotion::Start::Once;
}

}  // namespace

AnimationController::Param* AnimationController::find(std::string_view name) {
  auto it = params_.find(name);
  return it == params_.end() ? nullptr : &it->second;
}
const AnimationController::Param* AnimationController::find(std::string_view name) const {
  auto it = params_.find(name);
  return it == params_.end() ? nullptr : &it->second;
}

void AnimationController::setBool(std::string_view name, bool value) {
  Param& p = params_[std::string(name)];
  // A name holds one kind at a time, so this turns a trigger of that name into a boolean. Latch
  // motions rely on it.
  p.kind = Param::Kind::Bool;
  p.b = value;
}
bool AnimationController::getBool(std::string_view name) const {
  const Param* p = find(name);
  return p && p->kind == Param::Kind::Bool && p->b;
}
void AnimationController::setFloat(std::string_view name, float value) {
  Param& p = params_[std::string(name)];
  p.kind = Param::Kind::Float;
  p.f = value;
}
float AnimationController::getFloat(std::string_view name) const {
  const Param* p = find(name);
  return p && p->kind == Param::Kind::Float ? p->f : 0.0f;
}
void AnimationController::setTrigger(std::string_view name) {
  Param& p = params_[std::string(name)];
  p.kind = Param::Kind::Trigger;
  p.b = true;
}
void AnimationController::resetTrigger(std::string_view name) {
  if (Param* p = find(name); p && p->kind == Param::Kind::Trigger) p->b = false;
}
bool AnimationController::getTrigger(std::string_view name) const {
  const Param* p = find(name);
  return p && p->kind == Param::Kind::Trigger && p->b;
}
bool AnimationController::hasParameter(std::string_view name) const { return find(name) != nullptr; }

// Testing and clearing go together, so one setTrigger starts one motion. If two motions share the
// name, the earlier in the set takes it.
bool AnimationController::consumeTrigger(std::string_view name) {
  Param* p = find(name);
  if (!p || p->kind != Param::Kind::Trigger || !p->b) return false;
  p->b = false;
  return true;
}

const AnimationController::Motion* AnimationController::findMotion(std::string_view name) const {
  for (const Motion& m : motions_)
    if (m.def->name == name) return &m;
  return nullptr;
}

bool AnimationController::motionPlays(const Motion& m) const {
  switch (m.def->start) {
    case AnimationMotion::Start::Bool:
      // Answers from the parameter, not the weight: true as soon as it is set and false while the
      // motion is still easing out. Trigger and Latch motions change only once an update has
      // consumed the trigger.
      return getBool(m.def->param);
    case AnimationMotion::Start::Trigger:
      return m.left > 0.0f;
    case AnimationMotion::Start::Latch:
      return m.latched;
    case AnimationMotion::Start::Once:
      return m.elapsed < m.def->seconds;
    case AnimationMotion::Start::Always:
      return true;
  }
  return false;
}

bool AnimationController::playing(std::string_view motion) const {
  if (const Motion* m = findMotion(motion)) return motionPlays(*m);
  // "Idle" is also the name of the state in which nothing plays, so it is answered even when the
  // set has no such motion.
  return motion == "Idle" && state() == "Idle";
}

std::string AnimationController::state() const {
  const Motion* best = nullptr;
  for (const Motion& m : motions_) {
    const auto s = m.def->start;
    if (s == AnimationMotion::Start::Always || s == AnimationMotion::Start::Once || !motionPlays(m)) continue;
    // The strict comparison lets the earlier motion win when priorities are equal.
    if (!best || m.def->priority > best->def->priority) best = &m;
  }
  return best ? best->def->name : "Idle";
}

float AnimationController::weight(std::string_view motion) const {
  const Motion* m = findMotion(motion);
  return m ? m->weight : 0.0f;
}

// Gives each transform one entry shared by all tracks that move it, so their offsets add up. The
// pose found at the first call becomes the rest pose, so the figure must be at rest by then.
int AnimationController::partIndex(Transform& t) {
  for (size_t i = 0; i < parts_.size(); ++i)
    if (parts_[i].t.get() == &t) return static_cast<int>(i);
  Part p;
  p.t = &t;
  p.restPosition = t.localPosition();
  p.restRotation = t.localRotation();
  p.restScale = t.localScale();
  p.figureChild = t.parent() == &transform();
  parts_.push_back(p);
  return static_cast<int>(parts_.size()) - 1;
}

void AnimationController::bind() {
  // Must come before the parts are cleared and collected again, or the current animated pose would
  // be recorded as the rest pose.
  if (bindDone_) restore();
  parts_.clear();
  motions_.clear();
  bound_ = motions;
  // Set before the early return, so a controller without motions does not bind again at each
  // update.
  bindDone_ = true;
  if (!motions) return;
  for (const AnimationMotion& def : motions->motions) {
    Motion m;
    // Points into the set, as do the tracks below, so the set's vectors must not be resized while
    // it is bound.
    m.def = &def;
    for (const AnimationTrack& td : def.tracks) {
      Track tr;
      tr.def = &td;
      std::vector<Transform*> found;
      if (td.figure) {
        // Listing the direct children here puts them in parts_, which is how the figure's turn and
        // move reach them at the end of update().
        for (Transform* c : transform().children()) found.push_back(c);
      } else {
        findAllBelow(transform(), td.part, found);
      }
      for (Transform* t : found) {
        const int i = partIndex(*t);
        tr.parts.push_back(i);
        // Scale is written only for parts that some track scales; the others keep whatever scale
        // different code gives them.
        if (td.scale != glm::vec3(0.0f)) parts_[i].scaled = true;
      }
      tr.pivot = td.pivot;
      if (!td.pivotPart.empty()) {
        std::vector<Transform*> pivot;
        findAllBelow(transform(), td.pivotPart, pivot);
        // The first match in depth-first order is used. If no part has that name, the pivot stays
        // at the track's coordinates.
        if (!pivot.empty()) tr.pivot = pivot.front()->localPosition();
      }
      m.tracks.push_back(std::move(tr));
    }
    motions_.push_back(std::move(m));
  }
}

void AnimationController::restore() {
  for (Part& p : parts_)
    if (Transform* t = p.t.get()) {
      t->setLocalPosition(p.restPosition);
      t->setLocalRotation(p.restRotation);
      if (p.scaled) t->setLocalScale(p.restScale);
    }
}

void AnimationController::start() { bind(); }

void AnimationController::onDisable() {
  if (bindDone_) restore();
  // Boolean and latch motions thus ease in from nothing after enabling again. The time left of a
  // triggered motion is kept.
  for (Motion& m : motions_) m.weight = 0.0f;
}

void AnimationController::update() {
  // Also catches a motion set swapped at run time, and an update that comes before start().
  if (!bindDone_ || bound_ != motions) bind();
  // A negative speed counts as 0 and freezes the motions; it does not play them backwards.
  const float dt = engine().time().deltaTime * std::max(0.0f, speed);
  clock_ += dt;
  const float t = static_cast<float>(clock_);

  // Weights first, so that a track can give way to another motion of this frame.
  for (Motion& m : motions_) {
    const AnimationMotion& d = *m.def;
    switch (d.start) {
      case AnimationMotion::Start::Bool:
        m.weight = approach(m.weight, getBool(d.param) ? 1.0f : 0.0f, dt, d.blend);
        break;
      case AnimationMotion::Start::Latch:
        // A trigger latches it on; the same name set as a boolean switches it.
        if (consumeTrigger(d.param)) m.latched = true;
        // A name has a single kind, so only one of these two lines can act in a frame; a consumed
        // trigger leaves the latch on.
        if (const Param* p = find(d.param); p && p->kind == Param::Kind::Bool) m.latched = p->b;
        m.weight = approach(m.weight, m.latched ? 1.0f : 0.0f, dt, d.blend);
        break;
      case AnimationMotion::Start::Trigger:
        // Triggering again while it plays restarts it, as a new jab would.
        if (consumeTrigger(d.param)) {
          m.left = d.seconds;
          m.elapsed = 0.0f;
        }
        if (m.left > 0.0f) {
          // The starting frame already counts: with 0.5 s and dt 0.1, `left` becomes 0.4 and
          // `elapsed` 0.1.
          m.left = std::max(0.0f, m.left - dt);
          m.elapsed = d.seconds - m.left;
          // The nearer end decides: 0.1 s from either one gives 0.6. A motion shorter than 1/3 s
          // does not reach full weight; one of 0.2 s peaks at 0.6.
          m.weight = d.fade ? std::min(1.0f, std::min(m.left, m.elapsed) * kFadeRate) : 1.0f;
          // Without this the "full" envelope would show its end pose for one more frame.
          if (m.left <= 0.0f) m.weight = 0.0f;
        } else {
          m.weight = 0.0f;
        }
        break;
      case AnimationMotion::Start::Once:
        // Capping the time keeps the progress at 1, and with the weight fixed at 1 the last pose
        // holds.
        m.elapsed = std::min(d.seconds, m.elapsed + dt);
        m.weight = 1.0f;
        break;
      case AnimationMotion::Start::Always:
        m.weight = 1.0f;
        break;
    }
  }

  for (Part& p : parts_) p.moveOffset = p.turnOffset = p.scaleOffset = glm::vec3(0);
  glm::vec3 figureTurn(0), figureMove(0), pivot(0);
  bool havePivot = false;

  for (const Motion& m : motions_) {
    if (m.weight <= 0.0f) continue;
    const AnimationMotion& d = *m.def;
    // Progress exists only for one-shots. In other motions it is 0, at which ramp, ease, ease_out
    // and pulse all give 0.
    const float u = oneShot(d) ? std::clamp(m.elapsed / d.seconds, 0.0f, 1.0f) : 0.0f;
    for (const Track& tr : m.tracks) {
      const AnimationTrack& td = *tr.def;
      // Loops share the controller's clock, so a motion joins mid-cycle instead of starting at 0.
      // At 1.5 s with hz 2 and phase 0.25 this is 3.25 cycles, where the sine is at its peak.
      const float cycles = t * td.hz + td.phase + (td.phaseParam.empty() ? 0.0f : getFloat(td.phaseParam));
      float k = 1.0f;
      switch (td.curve) {
        case Curve::Const:
          k = 1.0f;
          break;
        case Curve::Sin:
          k = std::sin(cycles * kTwoPi);
          break;
        case Curve::AbsSin:
          k = std::abs(std::sin(cycles * kTwoPi));
          break;
        // Steadily on: the amount per cycle, so `hz` turns per second.
        case Curve::Spin:
          // After 1.25 cycles a `rotate` of 360 yields 450 degrees.
          k = cycles;
          break;
        case Curve::Ramp:
          k = u;
          break;
        case Curve::Ease:
          // Slow at both ends: u = 0.25 gives about 0.16, where ease_out below gives about 0.44.
          k = u * u * (3.0f - 2.0f * u);
          break;
        case Curve::EaseOut:
          k = 1.0f - (1.0f - u) * (1.0f - u);
          break;
        case Curve::Pulse:
          k = std::sin(u * kPi);
          break;
      }
      float damp = 0.0f;
      for (const std::string& other : td.damp)
        if (const Motion* o = findMotion(other)) damp += o->weight;
      // Weights of 0.7 and 0.6 sum to 1.3 and are capped at 1, so the track falls silent instead
      // of reversing. Unknown names add nothing.
      const float w = m.weight * k * (1.0f - std::min(1.0f, damp));
      if (td.figure) {
        figureTurn += td.rotate * w;
        figureMove += td.move * w;
        // All figure turns are summed into one rotation, which can have only one pivot: that of
        // the first figure track with a playing motion.
        if (!havePivot) {
          pivot = tr.pivot;
          havePivot = true;
        }
        continue;
      }
      for (int i : tr.parts) {
        Part& p = parts_[static_cast<size_t>(i)];
        p.moveOffset += td.move * w;
        p.turnOffset += td.rotate * w;
        p.scaleOffset += td.scale * w;
      }
    }
  }

  const glm::quat figure = eulerDegrees(figureTurn);
  for (Part& p : parts_) {
    Transform* tr = p.t.get();
    if (!tr) continue;
    // Turning the offset by the rest rotation makes `move` follow the part's own rest axes, not
    // its parent's.
    glm::vec3 pos = p.restPosition + p.restRotation * p.moveOffset;
    glm::quat rot = p.restRotation * eulerDegrees(p.turnOffset);
    if (p.figureChild) {
      // Position and rotation both turn, so the direct children move as one rigid group. With
      // pivot (0, 1, 0) and 90 degrees about z, a part at (0, 2, 0) goes to (-1, 1, 0) before
      // figureMove is added.
      pos = pivot + figure * (pos - pivot) + figureMove;
      rot = figure * rot;
    }
    tr->setLocalPosition(pos);
    tr->setLocalRotation(rot);
    // The floor at 0 keeps a large negative offset from mirroring the part: -1.5 would give the
    // factor -0.5. An offset of 0.5 on a rest scale of 2 gives 3.
    if (p.scaled) tr->setLocalScale(glm::max(glm::vec3(0.0f), p.restScale * (glm::vec3(1.0f) + p.scaleOffset)));
  }
}

KW_REGISTER_COMPONENT(AnimationController) {
  type.field("speed", &AnimationController::speed).field("motions", &AnimationController::motions);
}

}  // namespace kw
