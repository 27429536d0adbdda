#include "platform/render/AnimationController.h"

#include <algorithm>
#include <cmath>
#include <deque>
#include <mutex>
#include <unordered_map>

#include "platform/ComponentRegistry.h"
#include "platform/Engine.h"
#include "platform/SystemRegistry.h"
#include "platform/render/Billboard.h"
#include "platform/render/Camera.h"
#include "platform/render/DirectionalLight.h"
#include "platform/render/MeshFilter.h"
#include "platform/render/MeshRenderer.h"
#include "platform/render/RenderLists.h"

namespace kw {
namespace {

constexpr float kTwoPi = 6.2831853f;
constexpr float kPi = 3.14159265f;
constexpr float kFadeRate = 6.0f;       // 1/s: a fading one-shot takes 1/6 s to come in and go out
constexpr float kShadowDrop = 10.0f;    // m below a figure its shadow may still fall on something
constexpr float kShadowReach = 180.0f;  // m along a nearly level light (the renderer's shadow box)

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

// eulerDegrees, with the turns about unused axes left out.
glm::quat turn(const glm::vec3& degrees) {
  const glm::vec3 r = glm::radians(degrees);
  const bool x = r.x != 0.0f, y = r.y != 0.0f, z = r.z != 0.0f;
  if (!x && !z) return y ? glm::angleAxis(r.y, glm::vec3(0, 1, 0)) : glm::quat(1, 0, 0, 0);
  if (!x && !y) return glm::angleAxis(r.z, glm::vec3(0, 0, 1));
  if (!y && !z) return glm::angleAxis(r.x, glm::vec3(1, 0, 0));
  const glm::quat none(1, 0, 0, 0);
  return (y ? glm::angleAxis(r.y, glm::vec3(0, 1, 0)) : none) * (x ? glm::angleAxis(r.x, glm::vec3(1, 0, 0)) : none) *
         (z ? glm::angleAxis(r.z, glm::vec3(0, 0, 1)) : none);
}

bool oneShot(const AnimationMotion& m) {
  return m.start == AnimationMotion::Start::Trigger || m.start == AnimationMotion::Start::Once;
}

}  // namespace

AnimationParameter::AnimationParameter(std::string_view name) {
  // Names only ever join the table; a deque keeps each where it was.
  static std::mutex mutex;
  static std::deque<std::string> names;
  static std::unordered_map<std::string_view, int> ids;
  std::lock_guard lock(mutex);
  if (auto it = ids.find(name); it != ids.end()) {
    id_ = it->second;
    name_ = &names[static_cast<size_t>(id_)];
    return;
  }
  id_ = static_cast<int>(names.size());
  name_ = &names.emplace_back(name);
  ids.emplace(*name_, id_);
}

int AnimationController::slotOf(std::string_view name) const {
  for (size_t i = 0; i < params_.size(); ++i)
    if (*params_[i].name == name) return static_cast<int>(i);
  return -1;
}
int AnimationController::slotOf(int id) const {
  for (size_t i = 0; i < params_.size(); ++i)
    if (params_[i].id == id) return static_cast<int>(i);
  return -1;
}
int AnimationController::slotFor(const AnimationParameter& p) {
  if (const int slot = slotOf(p.id()); slot >= 0) return slot;
  Param param;
  param.id = p.id();
  param.name = &p.name();
  params_.push_back(param);
  return static_cast<int>(params_.size()) - 1;
}

int AnimationController::slotFor(std::string_view name) {
  // Found by name first: making a parameter's number takes the process-wide table's lock.
  const int slot = slotOf(name);
  return slot >= 0 ? slot : slotFor(AnimationParameter(name));
}

const AnimationController::Param* AnimationController::at(int slot, Param::Kind kind) const {
  if (slot < 0) return nullptr;
  const Param& p = params_[static_cast<size_t>(slot)];
  return p.kind == kind ? &p : nullptr;
}

AnimationController::Param& AnimationController::set(int slot, Param::Kind kind) {
  Param& p = params_[static_cast<size_t>(slot)];
  p.kind = kind;
  return p;
}

void AnimationController::setBool(std::string_view name, bool value) {
  set(slotFor(name), Param::Kind::Bool).b = value;
}
void AnimationController::setBool(const AnimationParameter& parameter, bool value) {
  set(slotFor(parameter), Param::Kind::Bool).b = value;
}
bool AnimationController::getBool(std::string_view name) const { return boolAt(slotOf(name)); }
bool AnimationController::getBool(const AnimationParameter& p) const { return boolAt(slotOf(p.id())); }

void AnimationController::setFloat(std::string_view name, float value) {
  set(slotFor(name), Param::Kind::Float).f = value;
}
void AnimationController::setFloat(const AnimationParameter& parameter, float value) {
  set(slotFor(parameter), Param::Kind::Float).f = value;
}
float AnimationController::getFloat(std::string_view name) const {
  const Param* p = at(slotOf(name), Param::Kind::Float);
  return p ? p->f : 0.0f;
}
float AnimationController::getFloat(const AnimationParameter& parameter) const {
  const Param* p = at(slotOf(parameter.id()), Param::Kind::Float);
  return p ? p->f : 0.0f;
}

void AnimationController::setTrigger(std::string_view name) { set(slotFor(name), Param::Kind::Trigger).b = true; }
void AnimationController::setTrigger(const AnimationParameter& parameter) {
  set(slotFor(parameter), Param::Kind::Trigger).b = true;
}
void AnimationController::resetTrigger(std::string_view name) {
  if (const int slot = slotOf(name); at(slot, Param::Kind::Trigger)) params_[static_cast<size_t>(slot)].b = false;
}
void AnimationController::resetTrigger(const AnimationParameter& parameter) {
  if (const int slot = slotOf(parameter.id()); at(slot, Param::Kind::Trigger))
    params_[static_cast<size_t>(slot)].b = false;
}
bool AnimationController::getTrigger(std::string_view name) const {
  const Param* p = at(slotOf(name), Param::Kind::Trigger);
  return p && p->b;
}
bool AnimationController::getTrigger(const AnimationParameter& parameter) const {
  const Param* p = at(slotOf(parameter.id()), Param::Kind::Trigger);
  return p && p->b;
}
bool AnimationController::hasParameter(std::string_view name) const {
  const int slot = slotOf(name);
  return slot >= 0 && params_[static_cast<size_t>(slot)].kind != Param::Kind::None;
}

bool AnimationController::consumeTrigger(int slot) {
  if (slot < 0) return false;
  Param& p = params_[static_cast<size_t>(slot)];
  if (p.kind != Param::Kind::Trigger || !p.b) return false;
  p.b = false;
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
      return boolAt(m.param);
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
  if (bindDone_) restore();
  parts_.clear();
  motions_.clear();
  bound_ = motions;
  bindDone_ = true;
  posed_ = false;
  culling_ = engine().system<AnimationCulling>();
  if (!motions) {
    cullable_ = false;
    return;
  }
  auto slot = [this](const std::string& name) { return name.empty() ? -1 : slotFor(AnimationParameter(name)); };
  for (const AnimationMotion& def : motions->motions) {
    Motion m;
    m.def = &def;
    if (def.start == AnimationMotion::Start::Bool || def.start == AnimationMotion::Start::Trigger ||
        def.start == AnimationMotion::Start::Latch)
      m.param = slot(def.param);
    for (const AnimationTrack& td : def.tracks) {
      Track tr;
      tr.def = &td;
      tr.phaseParam = slot(td.phaseParam);
      std::vector<Transform*> found;
      if (td.figure) {
        for (Transform* c : transform().children()) found.push_back(c);
      } else {
        findAllBelow(transform(), td.part, found);
      }
      for (Transform* t : found) {
        const int i = partIndex(*t);
        tr.parts.push_back(i);
        if (td.scale != glm::vec3(0.0f)) parts_[i].scaled = true;
      }
      tr.pivot = td.pivot;
      if (!td.pivotPart.empty()) {
        std::vector<Transform*> pivot;
        findAllBelow(transform(), td.pivotPart, pivot);
        if (!pivot.empty()) tr.pivot = pivot.front()->localPosition();
      }
      m.tracks.push_back(std::move(tr));
    }
    motions_.push_back(std::move(m));
  }
  // Damping names motions of the same set, found once all of them are in.
  for (Motion& m : motions_)
    for (Track& tr : m.tracks)
      for (const std::string& other : tr.def->damp)
        for (size_t i = 0; i < motions_.size(); ++i)
          if (motions_[i].def->name == other) {
            tr.damp.push_back(static_cast<int>(i));
            break;
          }
  measure();
}

namespace {

// What may sit in a part that is left unposed while unseen: things that are only drawn.
bool onlyDrawn(const GameObject& o) {
  for (const auto& c : o.components()) {
    Component* p = c.get();
    if (!dynamic_cast<Transform*>(p) && !dynamic_cast<MeshFilter*>(p) && !dynamic_cast<MeshRenderer*>(p) &&
        !dynamic_cast<Billboard*>(p))
      return false;
  }
  return true;
}

float meshReach(const Mesh& mesh) {
  float r = 0.0f;
  for (const auto& v : mesh.vertices) r = std::max(r, glm::length(v.position));
  return r;
}

float largestAxis(const glm::mat4& m) {
  return std::max({glm::length(glm::vec3(m[0])), glm::length(glm::vec3(m[1])), glm::length(glm::vec3(m[2]))});
}

// How far from the figure's origin anything drawn below `t` reaches at rest; false when
// something there is more than drawn, or its size is not known.
bool reachBelow(const Transform& t, const glm::mat4& toFigure, float& reach, bool& shadows) {
  const GameObject& o = t.gameObject();
  if (!onlyDrawn(o)) return false;
  const glm::mat4 m = toFigure * t.localToWorld();
  const float at = glm::length(glm::vec3(m[3])), stretch = largestAxis(m);
  if (const MeshFilter* f = o.getComponent<MeshFilter>()) {
    std::shared_ptr<const Mesh> mesh = f->sharedMesh();
    if (!mesh) return false;
    reach = std::max(reach, at + meshReach(*mesh) * stretch);
  }
  if (const MeshRenderer* r = o.getComponent<MeshRenderer>()) shadows = shadows || r->castShadows;
  if (const Billboard* b = o.getComponent<Billboard>())
    reach = std::max(reach, at + (0.5f * glm::length(b->size) + std::abs(b->towardEye)) * stretch);
  for (const Transform* c : t.children())
    if (!reachBelow(*c, toFigure, reach, shadows)) return false;
  return true;
}

}  // namespace

void AnimationController::measure() {
  // A sphere about the figure's origin that holds every pose: what is drawn below the parts
  // at rest, widened by how far the parts' turns (each about its own origin, which may
  // swing what hangs below it round by twice that origin's distance) and moves can carry it.
  cullable_ = !parts_.empty();
  castsShadows_ = false;
  radius_ = 0.0f;
  float carry = 0.0f, grow = 0.0f;
  for (const Motion& m : motions_)
    for (const Track& tr : m.tracks) {
      const AnimationTrack& td = *tr.def;
      // A figure track turns the whole figure about its pivot; a spun move or scale has no bound.
      if (td.figure || (td.curve == Curve::Spin && (td.move != glm::vec3(0.0f) || td.scale != glm::vec3(0.0f))))
        cullable_ = false;
      carry += glm::length(td.move);
      grow += std::max({std::abs(td.scale.x), std::abs(td.scale.y), std::abs(td.scale.z)});
    }
  if (!cullable_) return;
  const glm::mat4 toFigure = transform().worldToLocal();
  float reach = 0.0f;
  for (const Part& p : parts_) {
    const Transform* t = p.t.get();
    if (!t || !reachBelow(*t, toFigure, reach, castsShadows_)) {
      cullable_ = false;
      return;
    }
    carry += 2.0f * glm::length(glm::vec3(toFigure * t->localToWorld()[3]));
  }
  radius_ = (reach + carry) * (1.0f + grow);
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
  posed_ = false;
  for (Motion& m : motions_) m.weight = 0.0f;
}

void AnimationController::update() {
  if (!bindDone_ || bound_ != motions) bind();
  const float dt = engine().time().deltaTime * std::max(0.0f, speed);
  clock_ += dt;

  // Weights first, so that a track can give way to another motion of this frame.
  for (Motion& m : motions_) {
    const AnimationMotion& d = *m.def;
    switch (d.start) {
      case AnimationMotion::Start::Bool:
        m.weight = approach(m.weight, boolAt(m.param) ? 1.0f : 0.0f, dt, d.blend);
        break;
      case AnimationMotion::Start::Latch:
        // A trigger latches it on; the same name set as a boolean switches it.
        if (consumeTrigger(m.param)) m.latched = true;
        if (m.param >= 0 && params_[m.param].kind == Param::Kind::Bool) m.latched = params_[m.param].b;
        m.weight = approach(m.weight, m.latched ? 1.0f : 0.0f, dt, d.blend);
        break;
      case AnimationMotion::Start::Trigger:
        // Triggering again while it plays restarts it, as a new jab would.
        if (consumeTrigger(m.param)) {
          m.left = d.seconds;
          m.elapsed = 0.0f;
        }
        if (m.left > 0.0f) {
          m.left = std::max(0.0f, m.left - dt);
          m.elapsed = d.seconds - m.left;
          m.weight = d.fade ? std::min(1.0f, std::min(m.left, m.elapsed) * kFadeRate) : 1.0f;
          if (m.left <= 0.0f) m.weight = 0.0f;
        } else {
          m.weight = 0.0f;
        }
        break;
      case AnimationMotion::Start::Once:
        m.elapsed = std::min(d.seconds, m.elapsed + dt);
        m.weight = 1.0f;
        break;
      case AnimationMotion::Start::Always:
        m.weight = 1.0f;
        break;
    }
  }

  // The pose is a function of the clock, the weights and the parameters of this frame, so
  // a frame left out changes nothing that comes after it.
  if (cullable_ && !alwaysAnimate && culling_) {
    const AnimationView& view = culling_->updateView(engine());
    if (!seen(view)) {
      posed_ = false;
      culling_->defer(*this);
      return;
    }
  }
  pose();
}

bool AnimationController::seen(const AnimationView& view) {
  if (view.sights.empty()) return true;  // no camera: nothing is known of what is seen
  Transform& t = transform();
  if (const uint64_t v = t.version(); v != worldVersion_) {
    worldVersion_ = v;
    worldCenter_ = t.position();
    const glm::vec3 s = glm::abs(t.lossyScale());
    worldRadius_ = radius_ * std::max({s.x, s.y, s.z});
  }
  // A shadow falls along the light onto what lies below: swept down to some way under the
  // figure, or far along a light that is nearly level.
  const float down = -view.lightDir.y;
  const float sweep = down > 0.1f ? (2.0f * worldRadius_ + kShadowDrop) / down : kShadowReach;
  const glm::vec3 end = worldCenter_ + view.lightDir * sweep;
  const bool shadows = castsShadows_ && view.light;
  const float r = worldRadius_;
  // One pass over the planes for the sphere and the sweep of its shadow (the capsule is out
  // when both its ends are out of one plane).
  for (const Frustum& f : view.sights) {
    bool sphereOut = false, shadowOut = !shadows;
    for (const glm::vec4& p : f.planes) {
      const glm::vec3 n(p);
      if (glm::dot(n, worldCenter_) + p.w >= -r) continue;
      sphereOut = true;
      if (glm::dot(n, end) + p.w < -r) shadowOut = true;
    }
    if (!sphereOut || !shadowOut) return true;
  }
  return false;
}

void AnimationController::pose() {
  posed_ = true;
  const float t = static_cast<float>(clock_);
  for (Part& p : parts_) p.moveOffset = p.turnOffset = p.scaleOffset = glm::vec3(0);
  glm::vec3 figureTurn(0), figureMove(0), pivot(0);
  bool havePivot = false;

  for (const Motion& m : motions_) {
    if (m.weight <= 0.0f) continue;
    const AnimationMotion& d = *m.def;
    const float u = oneShot(d) ? std::clamp(m.elapsed / d.seconds, 0.0f, 1.0f) : 0.0f;
    for (const Track& tr : m.tracks) {
      const AnimationTrack& td = *tr.def;
      float phase = 0.0f;
      if (tr.phaseParam >= 0 && params_[tr.phaseParam].kind == Param::Kind::Float) phase = params_[tr.phaseParam].f;
      const float cycles = t * td.hz + td.phase + phase;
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
          k = cycles;
          break;
        case Curve::Ramp:
          k = u;
          break;
        case Curve::Ease:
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
      for (int o : tr.damp) damp += motions_[static_cast<size_t>(o)].weight;
      const float w = m.weight * k * (1.0f - std::min(1.0f, damp));
      if (td.figure) {
        figureTurn += td.rotate * w;
        figureMove += td.move * w;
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

  const glm::quat figure = turn(figureTurn);
  const bool figureTurns = figureTurn != glm::vec3(0.0f);
  for (Part& p : parts_) {
    Transform* tr = p.t.get();
    if (!tr) continue;
    // A part no track moves this frame (a limb at rest) keeps its rest pose as it is.
    glm::vec3 pos = p.moveOffset == glm::vec3(0.0f) ? p.restPosition : p.restPosition + p.restRotation * p.moveOffset;
    glm::quat rot = p.turnOffset == glm::vec3(0.0f) ? p.restRotation : p.restRotation * turn(p.turnOffset);
    if (p.figureChild && figureTurns) {
      pos = pivot + figure * (pos - pivot) + figureMove;
      rot = figure * rot;
    } else if (p.figureChild) {
      pos = pivot + (pos - pivot) + figureMove;  // the same sums as turned by no turn
    }
    if (p.scaled)
      tr->setLocalPose(pos, rot, glm::max(glm::vec3(0.0f), p.restScale * (glm::vec3(1.0f) + p.scaleOffset)));
    else
      tr->setLocalPose(pos, rot);
  }
}

const AnimationView& AnimationCulling::updateView(Engine& engine) {
  if (viewFrame_ != engine.time().frameCount) {
    viewFrame_ = engine.time().frameCount;
    deferred_.clear();
    take(engine, atUpdate_);
  }
  return atUpdate_;
}

void AnimationCulling::take(Engine& engine, AnimationView& out) {
  if (!lists_) lists_ = &RenderLists::of(engine);  // a system of the same engine, made before this one
  const RenderLists& lists = *lists_;
  const Screen& screen = engine.screen();
  const float aspect = screen.height > 0 ? static_cast<float>(screen.width) / static_cast<float>(screen.height) : 1.0f;
  out.viewProjs.clear();
  out.sights.clear();
  for (const Camera* c : lists.cameras()) {
    out.viewProjs.push_back(c->projectionMatrix(aspect) * c->viewMatrix());
    out.sights.push_back(Frustum::fromMatrix(out.viewProjs.back()));
  }
  const DirectionalLight* light = DirectionalLight::main(lists);
  out.light = light != nullptr;
  out.lightDir = light ? glm::normalize(light->direction()) : glm::vec3(0.0f, -1.0f, 0.0f);
}

void AnimationCulling::render(Engine& engine) {
  // The cameras have their place for the frame now (they may follow the character in the
  // render phase): what was left unposed against the view of the update phase is asked
  // again if the view or the figure moved since.
  if (!deferred_.empty()) {
    take(engine, atRender_);
    const bool viewMoved = atRender_.viewProjs != atUpdate_.viewProjs || atRender_.lightDir != atUpdate_.lightDir ||
                           atRender_.light != atUpdate_.light;
    for (const Ref<AnimationController>& r : deferred_) {
      AnimationController* c = r.get();
      if (!c || c->posed_ || (!viewMoved && c->transform().version() == c->worldVersion_)) continue;
      if (c->isActiveAndEnabled() && c->seen(atRender_)) c->pose();
    }
  }
  Transform::resolvePoses();
}

void AnimationCulling::poseUnseen(Engine& engine) {
  if (AnimationCulling* self = engine.system<AnimationCulling>()) {
    for (const Ref<AnimationController>& r : self->deferred_)
      if (AnimationController* c = r.get(); c && !c->posed_ && c->isActiveAndEnabled()) c->pose();
  }
  Transform::resolvePoses();
}

KW_REGISTER_SYSTEM(AnimationCulling, -400) { engine.addSystem(std::make_unique<AnimationCulling>()); }

KW_REGISTER_COMPONENT(AnimationController) {
  type.field("speed", &AnimationController::speed)
      .field("motions", &AnimationController::motions)
      .field("alwaysAnimate", &AnimationController::alwaysAnimate);
}

}  // namespace kw
