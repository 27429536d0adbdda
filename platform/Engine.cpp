/*
 * Builds the engine, advances it one frame at a time and takes it down. A frame turns clock
 * seconds into scaled game time, then runs fixed steps, input, posted functions, starts, updates,
 * delayed callbacks, tweens, late updates, rendering, destruction and the preferences flush, in
 * that order. Behaviours and systems are called in turn through shared lists, and a profile, when
 * present, is told as each phase ends. While suspended, a frame only runs the systems' idle hooks,
 * and after shutdown it does nothing.
 */
#include "platform/Engine.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "platform/Behaviour.h"
#include "platform/Log.h"
#include "platform/SystemRegistry.h"
#include "platform/TypeName.h"

namespace kw {
namespace {
Engine* g_current = nullptr;
}

Engine* Engine::current() { return g_current; }

// The engine becomes current before its scene and systems are built, so code they run can already
// reach it through current(). Systems are installed last because they receive an engine whose
// scene, preferences and device data are ready.
Engine::Engine(EngineSettings settings) : settings_(std::move(settings)), resources_(settings_.contentDir) {
  previous_ = g_current;
  g_current = this;
  random_.setSeed(settings_.seed);
  screen_.width = settings_.screenWidth;
  screen_.height = settings_.screenHeight;
  scheduler_.time_ = &time_;
  // Headless, the audio system has no output (AudioSystem), so the music's samples wait for
  // a reader instead of a worker decoding them beside the start.
  resources_.setDecodeSoundsOnDemand(settings_.headless);
  std::string idFile;
  if (!settings_.dataDir.empty()) {
    preferences_.open(settings_.dataDir / "preferences.sqlite");
    idFile = (settings_.dataDir / "device-id").string();
  }
  readDeviceInfo(app_, idFile);
  if (settings_.devBuild) app_.installMode = *settings_.devBuild ? InstallMode::DeveloperBuild : InstallMode::Store;
  scene_ = std::make_unique<Scene>(*this);
  installRegisteredSystems(*this);
}

// Shutdown comes first because its quit hooks need both scene and systems. The scene is then freed
// while the systems still exist.
Engine::~Engine() {
  shutdown();
  scene_.reset();
  systems_.clear();
  if (g_current == this) g_current = previous_;
}

// Rounds up to whole frames: at 1/60 s, 0.51 s is 30.6 frames, so 31 run. Subtracting 1e-9 keeps a
// quotient just above 30 through rounding error from costing an extra frame.
void Engine::runSeconds(double seconds) {
  const double len = settings_.frameLength > 0 ? settings_.frameLength : 1.0 / 60.0;
  const int frames = static_cast<int>(std::ceil(seconds / len - 1e-9));
  runFrames(frames);
}

void Engine::runPosted() {
  if (posted_.empty()) return;
  // Swapping first means a function that posts another one adds to the other list, so it waits for
  // the next frame and cannot disturb this loop.
  runningPosted_.swap(posted_);
  for (auto& fn : runningPosted_)
    if (fn) fn();
  runningPosted_.clear();
}

StateParts Engine::stateParts(DumpMoment moment) {
  StateParts parts;
  for (auto& s : systems_) s->dumpState(*this, moment, parts);
  return parts;
}

void Engine::setProfiling(bool on) {
  if (!on) {
    profile_.reset();
    return;
  }
  if (profile_) return;
  profile_ = std::make_unique<FrameProfile>();
  for (size_t i = 0; i < systems_.size(); ++i) nameSystem(i);
}

void Engine::nameSystem(size_t index) {
  const EngineSystem& s = *systems_[index];
  const char* mangled = typeid(s).name();
  std::string name = demangledTypeName(mangled);
  if (name.rfind("kw::", 0) == 0) name.erase(0, 4);
  if (auto anon = name.find("(anonymous namespace)::"); anon != std::string::npos) name.erase(anon, 23);
  profile_->setSystemName(index, std::move(name));
}

void Engine::frame(double realSeconds) {
  if (shutDown_) return;
  if (suspended_) {
    const auto t0 = std::chrono::steady_clock::now();
    for (size_t i = 0; i < systems_.size(); ++i) systems_[i]->idle(*this);
    // On a real clock the caller's next frame length spans this wait too.
    if (settings_.frameLength <= 0)
      suspendedSeconds_ = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    return;
  }
  if (suspendedSeconds_ > 0) {
    // Takes out the last idle wait, so resuming does not advance the game by time spent hidden.
    realSeconds = std::max(0.0, realSeconds - suspendedSeconds_);
    suspendedSeconds_ = 0.0;
  }
  FrameProfile* prof = profile_.get();
  if (prof) prof->beginFrame();
  time_.inFrame = true;
  const float unscaled = static_cast<float>(std::max(0.0, realSeconds));
  const float clamped = std::min(unscaled, time_.maximumDeltaTime);
  const float scale = std::max(0.0f, time_.timeScale);
  time_.unscaledDeltaTime = unscaled;
  time_.unscaledTime += unscaled;
  time_.deltaTime = clamped * scale;
  time_.time += time_.deltaTime;

  auto& behaviours = scene_->behaviours();

  // Fixed steps due: scaled time only, so a time scale of 0 stops physics too.
  fixedAccumulator_ += time_.deltaTime;
  const float step = time_.fixedDeltaTime;
  int steps = 0;
  // The 1e-7 tolerance lets a step run when rounding leaves the accumulator a hair short. With a
  // 0.02 s step, 0.05 s accumulated gives two steps and carries 0.01 s over.
  while (step > 0.0f && fixedAccumulator_ + 1e-7 >= step && steps < settings_.maxFixedStepsPerFrame) {
    fixedAccumulator_ -= step;
    ++steps;
    time_.inFixedStep = true;
    const float frameDelta = time_.deltaTime;
    time_.deltaTime = step;
    // The count is taken before the loop, so behaviours appended by a hook wait for a later pass.
    // Indexing stays valid if the list grows, and empty slots are skipped.
    for (size_t i = 0, n = behaviours.size(); i < n; ++i)
      if (Behaviour* b = behaviours[i]; b && b->started_ && b->isActiveAndEnabled()) b->fixedUpdate();
    eachSystem([&](EngineSystem& s) { s.fixedStep(*this, step); });
    time_.fixedTime += step;
    time_.deltaTime = frameDelta;
    time_.inFixedStep = false;
  }
  // At the step limit at most one step stays owed: with 8 steps of 0.02 s and 0.3 s accumulated,
  // the remaining 0.14 s is cut to 0.02 s.
  if (steps == settings_.maxFixedStepsPerFrame) fixedAccumulator_ = std::min<double>(fixedAccumulator_, step);
  if (prof) prof->endPhase(FrameProfile::FixedSteps);

  // Input.
  eachSystem([&](EngineSystem& s) { s.pollInput(*this); });
  input_.commit();
  eachSystem([&](EngineSystem& s) { s.processInput(*this); });
  runPosted();
  if (prof) prof->endPhase(FrameProfile::Input);

  scene_->runPendingStarts();
  for (size_t i = 0, n = behaviours.size(); i < n; ++i)
    if (Behaviour* b = behaviours[i]; b && b->started_ && b->isActiveAndEnabled()) b->update();
  if (prof) prof->endPhase(FrameProfile::Update);
  scheduler_.run(time_);
  if (prof) prof->endPhase(FrameProfile::Callbacks);
  tweens_.update(time_);
  if (prof) prof->endPhase(FrameProfile::Tweens);
  for (size_t i = 0, n = behaviours.size(); i < n; ++i)
    if (Behaviour* b = behaviours[i]; b && b->started_ && b->isActiveAndEnabled()) b->lateUpdate();
  if (prof) prof->endPhase(FrameProfile::LateUpdate);

  eachSystem([&](EngineSystem& s) { s.render(*this); });
  if (prof) prof->endPhase(FrameProfile::Render);

  scene_->flushDestroyed();
  scene_->compactBehaviours();
  if (prof) prof->endPhase(FrameProfile::Destruction);
  eachSystem([&](EngineSystem& s) { s.endFrame(*this); });
  if (prof) prof->endPhase(FrameProfile::EndFrame);
  preferences_.flush();
  if (prof) {
    prof->endPhase(FrameProfile::Save);
    prof->endFrame();
  }
  if (time_.frameCount == 0) firstFrameEnd_ = std::chrono::steady_clock::now();
  ++time_.frameCount;
  time_.inFrame = false;
}

void Engine::setPaused(bool paused) {
  if (paused_ == paused || shutDown_) return;
  paused_ = paused;
  auto& behaviours = scene_->behaviours();
  for (size_t i = 0, n = behaviours.size(); i < n; ++i)
    if (Behaviour* b = behaviours[i]; b && b->isActiveAndEnabled()) b->onApplicationPause(paused);
  for (auto& s : systems_) s->applicationPause(*this, paused);
  if (paused) preferences_.save();
}

void Engine::setSuspended(bool suspended) {
  if (suspended_ == suspended || shutDown_) return;
  suspended_ = suspended;
  setPaused(suspended);
}

// The flag is set before any hook runs, so a hook that calls shutdown again returns at once.
void Engine::shutdown() {
  if (shutDown_) return;
  shutDown_ = true;
  // Every awakened behaviour hears of the quit, active or not, so that none of them takes
  // its destruction during the quit for an ordinary one.
  auto& behaviours = scene_->behaviours();
  for (size_t i = 0, n = behaviours.size(); i < n; ++i)
    if (Behaviour* b = behaviours[i]) b->onApplicationQuit();
  for (auto& s : systems_) s->applicationQuit(*this);
  scene_->destroyAll();
  // One save for the quit, after the last script has written: the quit hooks' and the
  // destruction's changes go in one transaction, then the file is made durable and closed.
  preferences_.close();
}

}  // namespace kw
