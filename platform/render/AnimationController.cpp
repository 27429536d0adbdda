#include "platform/render/AnimationController.h"

#include <algorithm>
#include <cmath>

#include "platform/ComponentRegistry.h"
#include "platform/Engine.h"

namespace kw {
namespace {

constexpr float kTwoPi = 6.2831853f;
constexpr float kPunchSeconds = 0.35f;
constexpr float kFlipSeconds = 0.7f;
const char* kPartNames[] = {"Body", "Head", "ArmL", "ArmR", "LegL", "LegR", "Door"};

Transform* findBelow(Transform& t, std::string_view name) {
  for (Transform* c : t.children()) {
    if (c->gameObject().name() == name) return c;
    if (Transform* d = findBelow(*c, name)) return d;
  }
  return nullptr;
}

float approach(float value, float target, float dt, float rate = 8.0f) {
  return value + (target - value) * std::min(1.0f, dt * rate);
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

bool AnimationController::consumeTrigger(std::string_view name) {
  Param* p = find(name);
  if (!p || p->kind != Param::Kind::Trigger || !p->b) return false;
  p->b = false;
  return true;
}

bool AnimationController::playing(std::string_view m) const {
  if (m == "Punch") return punchLeft_ > 0;
  if (m == "Flip") return flipLeft_ > 0;
  if (m == "Work") return workLeft_ > 0;
  if (m == "Run") return getBool("Run");
  if (m == "Push") return getBool("Push");
  if (m == "Climb") return getBool("Climb");
  if (m == "Fly") return getBool("Fly");
  if (m == "Open") return doorOpen_;
  if (m == "Idle") return state() == "Idle";
  return false;
}

std::string AnimationController::state() const {
  for (const char* m : {"Flip", "Punch", "Fly", "Climb", "Push", "Run", "Work", "Open"})
    if (playing(m)) return m;
  return "Idle";
}

void AnimationController::findParts() {
  for (int i = 0; i < PartCount; ++i) {
    Part& p = parts_[i];
    p = Part{};
    if (Transform* t = findBelow(transform(), kPartNames[i])) {
      p.t = t;
      p.restPosition = t->localPosition();
      p.restRotation = t->localRotation();
    }
  }
  partsFound_ = true;
}

void AnimationController::restore() {
  for (Part& p : parts_)
    if (Transform* t = p.t.get()) {
      t->setLocalPosition(p.restPosition);
      t->setLocalRotation(p.restRotation);
    }
}

void AnimationController::start() { findParts(); }

void AnimationController::onDisable() {
  if (partsFound_) restore();
}

void AnimationController::update() {
  if (!partsFound_) findParts();
  const float dt = engine().time().deltaTime * std::max(0.0f, speed);
  clock_ += dt;
  const float t = static_cast<float>(clock_);

  // One-shot motions start from their triggers; a trigger set while its motion runs
  // restarts it, as a new jab or somersault would.
  if (consumeTrigger("Punch")) punchLeft_ = kPunchSeconds;
  if (consumeTrigger("Flip")) flipLeft_ = kFlipSeconds;
  if (consumeTrigger("Work")) workLeft_ = workSeconds;
  if (consumeTrigger("Open")) doorOpen_ = true;
  if (const Param* p = find("Open"); p && p->kind == Param::Kind::Bool) doorOpen_ = p->b;

  run_ = approach(run_, getBool("Run") ? 1.0f : 0.0f, dt);
  push_ = approach(push_, getBool("Push") ? 1.0f : 0.0f, dt);
  climb_ = approach(climb_, getBool("Climb") ? 1.0f : 0.0f, dt);
  fly_ = approach(fly_, getBool("Fly") ? 1.0f : 0.0f, dt);
  open_ = approach(open_, doorOpen_ ? 1.0f : 0.0f, dt, 4.0f);

  for (Part& p : parts_) p.moveOffset = p.turnOffset = glm::vec3(0);
  Part& body = parts_[Body];
  Part& head = parts_[Head];
  Part& armL = parts_[ArmL];
  Part& armR = parts_[ArmR];
  Part& legL = parts_[LegL];
  Part& legR = parts_[LegR];

  // Idle: a slow breath, phase-shifted by "RandomStart"; wool balls may also spin.
  const float phase = getFloat("RandomStart") * kTwoPi;
  const float busy = std::min(1.0f, run_ + push_ + climb_ + fly_);
  body.moveOffset.y += idleBob * (1.0f - busy) * std::sin(t * kTwoPi * 0.5f + phase);
  body.turnOffset.y += idleSpin * t + phase * 57.2958f * (idleSpin != 0.0f ? 1.0f : 0.0f);

  // Run: legs and arms swing in opposition, the body bobs twice a stride.
  {
    const float s = std::sin(t * kTwoPi * 2.2f);
    legL.turnOffset.x += run_ * 35.0f * s;
    legR.turnOffset.x -= run_ * 35.0f * s;
    armL.turnOffset.x -= run_ * 30.0f * s * (1.0f - push_);
    armR.turnOffset.x += run_ * 30.0f * s * (1.0f - push_);
    body.moveOffset.y += run_ * 0.06f * std::abs(s);
    body.turnOffset.x += run_ * 6.0f;
  }
  // Push: lean into it with both arms forward.
  body.turnOffset.x += push_ * 18.0f;
  armL.turnOffset.x -= push_ * 80.0f;
  armR.turnOffset.x -= push_ * 80.0f;
  // Climb: hands reach up in turn, legs step.
  {
    const float s = std::sin(t * kTwoPi * 1.6f);
    armL.turnOffset.x -= climb_ * (150.0f + 25.0f * s);
    armR.turnOffset.x -= climb_ * (150.0f - 25.0f * s);
    legL.turnOffset.x -= climb_ * (30.0f + 25.0f * s);
    legR.turnOffset.x -= climb_ * (30.0f - 25.0f * s);
    body.moveOffset.y += climb_ * 0.05f * s;
  }
  // Fly: arms flap as wings, body tilted forward and floating.
  {
    const float s = std::sin(t * kTwoPi * 3.0f);
    // Rolling about Z by a negative angle takes a hanging left arm out to -X.
    armL.turnOffset.z -= fly_ * (70.0f + 35.0f * s);
    armR.turnOffset.z += fly_ * (70.0f + 35.0f * s);
    body.turnOffset.x += fly_ * 15.0f;
    body.moveOffset.y += fly_ * (0.1f + 0.05f * s);
  }
  // Work: both arms held forward, knitting in alternation; the head nods along.
  if (workLeft_ > 0) {
    workLeft_ = std::max(0.0f, workLeft_ - dt);
    const float w = std::min(1.0f, std::min(workLeft_, workSeconds - workLeft_) * 6.0f);
    const float s = std::sin(t * kTwoPi * 4.0f);
    armL.turnOffset.x -= w * (55.0f + 15.0f * s);
    armR.turnOffset.x -= w * (55.0f - 15.0f * s);
    head.turnOffset.x += w * (10.0f + 4.0f * s);
  }
  // Punch: the right arm jabs forward and back.
  if (punchLeft_ > 0) {
    punchLeft_ = std::max(0.0f, punchLeft_ - dt);
    const float k = std::sin((1.0f - punchLeft_ / kPunchSeconds) * 3.14159265f);
    armR.turnOffset.x -= k * 90.0f;
    armR.moveOffset.z += k * 0.15f;
    body.turnOffset.y -= k * 15.0f;
  }
  // Flip: one backward somersault with a hop, of the whole figure: every part hanging
  // directly below this object turns about the body's rest position.
  glm::quat flip(1, 0, 0, 0);
  glm::vec3 hop(0);
  if (flipLeft_ > 0) {
    flipLeft_ = std::max(0.0f, flipLeft_ - dt);
    const float u = 1.0f - flipLeft_ / kFlipSeconds;
    const float eased = u * u * (3.0f - 2.0f * u);
    flip = eulerDegrees({-360.0f * eased, 0, 0});
    hop.y = 0.5f * std::sin(u * 3.14159265f);
  }
  const glm::vec3 pivot = body.t ? body.restPosition : glm::vec3(0, 0.75f, 0);
  // Door: swings about its hinge (the part's own Y axis).
  parts_[Door].turnOffset.y += open_ * openAngle;

  for (Part& p : parts_) {
    Transform* tr = p.t.get();
    if (!tr) continue;
    glm::vec3 pos = p.restPosition + p.restRotation * p.moveOffset;
    glm::quat rot = p.restRotation * eulerDegrees(p.turnOffset);
    if (tr->parent() == &transform()) {
      pos = pivot + flip * (pos - pivot) + hop;
      rot = flip * rot;
    }
    tr->setLocalPosition(pos);
    tr->setLocalRotation(rot);
  }
}

KW_REGISTER_COMPONENT(AnimationController) {
  type.field("speed", &AnimationController::speed)
      .field("idleBob", &AnimationController::idleBob)
      .field("idleSpin", &AnimationController::idleSpin)
      .field("workSeconds", &AnimationController::workSeconds)
      .field("openAngle", &AnimationController::openAngle);
}

}  // namespace kw
