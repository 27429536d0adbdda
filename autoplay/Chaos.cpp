/*
 * Each frame first completes an unfinished interruption, then checks the level's start and time
 * limit, and only then may begin a new interruption, once one is due. One that lasts, such as a
 * pause, leaves a pending state that a later frame closes, and no other starts until then. Random
 * choices come from the run's generator, which outlives a launch, as do the counters and failures.
 * Inputs gather in a script per launch, from which a failure writes its scenario.
 */
#include "autoplay/Chaos.h"

#include <cstdio>
#include <fstream>

#include "autoplay/CleanStart.h"
#include "core/Cam.h"
#include "core/Game.h"
#include "core/Map.h"
#include "core/ResourcesManager.h"
#include "data/DataManager.h"
#include "platform/Engine.h"
#include "platform/Log.h"
#include "platform/ui/Button.h"
#include "player/Player.h"
#include "screens/MenuGame.h"
#include "screens/SettingManager.h"
#include "sdk/QVManager.h"
#include "world/DestroyableObject.h"
#include "world/EndDoor.h"
#include "world/Hole.h"
#include "world/PyjamaDependent.h"
#include "world/Whirlwind.h"
#include "world/WoolBall.h"

namespace Quorvel {
namespace {

constexpr int kSecondFinger = 5;
constexpr double kOverdue = 3.0;  // s an interruption waits for an action to cut into

struct Kind {
  const char* name;
  int weight;
};
// The weights add up to 13, so back_play comes up 4 times in 13. interrupt compares these names as
// strings: one without a branch there would do nothing yet be counted as an interruption.
constexpr Kind kKinds[] = {{"back_play", 4},      {"pause_resume", 2}, {"second_finger", 2}, {"drag_cut", 2},
                           {"settings_panel", 1}, {"inventory", 1},    {"relaunch", 1}};

bool pressable(const kw::Ref<kw::Button>& b) { return b && b->gameObject().activeInHierarchy() && b->canPress(); }

std::string num(double v) {
  char text[32];
  std::snprintf(text, sizeof text, "%.4f", v);
  return text;
}

}  // namespace

// Returns the first match, so the order is a priority: a push wins over a ball in flight. An empty
// string means nothing to cut into, or no player, map or character, and makes pollInput hold back
// until the interruption is overdue.
std::string Chaos::actionNow(kw::Engine& engine) const {
  Game* game = QVBehaviour::GAME.get();
  Player* p = QVBehaviour::PLAYER.get();
  Map* map = game ? game->map() : nullptr;
  if (!game || !p || !map || !p->character) return "";
  if (p->moveGrandma) return "pushing Grandma";
  if (p->isFlying) return "flying";
  for (PyjamaDependent* gated : map->gameObject().getComponentsInChildren<PyjamaDependent>()) {
    if (!gated->isActivated()) continue;
    if (dynamic_cast<EndDoor*>(gated)) return "the door's jump";
    if (dynamic_cast<Hole*>(gated)) {
      Cam* rig = QVBehaviour::CAM.get();
      const bool following = rig && rig->PositionConstraint && rig->PositionConstraint->enabled();
      // An activated hole holds the character still in two phases, told apart by the camera's
      // constraint: enabled means the dive, otherwise the camera's flight. While the character can
      // move, the hole does not count and the search goes on.
      if (!p->character->canMove) return following ? "a dive" : "the camera's flight";
    }
    if (dynamic_cast<Whirlwind*>(gated) && !p->character->canMove) return "a whirlwind's spin";
    if (dynamic_cast<DestroyableObject*>(gated) && !p->character->canMove) return "a crate breaking";
  }
  if (Grandma* nana = p->grandma.get(); nana && nana->clothPos && nana->clothPos->childCount() > 0) return "crafting";
  if (MenuGame* menu = game->menuGame.get();
      menu && menu->menuPyjamaInventory && menu->menuPyjamaInventory->activeInHierarchy())
    return "the inventory";
  for (WoolBall* b : map->gameObject().getComponentsInChildren<WoolBall>())
    if (!b->canBeTake()) return "a wool ball in flight";
  (void)engine;
  return "";
}

// Exponential gaps make the moments irregular, and the fixed 0.5 s keeps two from falling
// together. With meanGap 6 the next one comes 6.5 s later on average. meanGap must be above zero,
// as the rate is its inverse.
void Chaos::scheduleNext(double now) {
  std::exponential_distribution<double> gap(1.0 / run_.settings.meanGap);
  next_ = now + 0.5 + gap(run_.rng);
}

// actionJson is the inside of an object, without braces: at 12.5 with "do": "pause" the entry
// becomes {"at": 12.5000, "do": "pause"}.
void Chaos::record(double at, const std::string& actionJson) {
  script_.push_back("{\"at\": " + num(at) + ", " + actionJson + "}");
}

void Chaos::writeScenario(const std::string& file) const {
  std::ofstream out(file, std::ios::trunc);
  out << "{ \"actions\": [\n";
  for (size_t i = 0; i < script_.size(); ++i) out << "  " << script_[i] << (i + 1 < script_.size() ? ",\n" : "\n");
  out << "] }\n";
}

// The file number is taken before the failure is stored, so it starts at 1: with seed 7 the second
// failure goes to chaos-7-2.json. The list lives in the run, so the numbering goes on after a
// relaunch.
void Chaos::fail(kw::Engine& engine, const std::string& what) {
  const std::string folder = run_.settings.failureFolder.empty() ? "." : run_.settings.failureFolder;
  const std::string file = folder + "/chaos-" + std::to_string(run_.settings.seed) + "-" +
                           std::to_string(run_.failures.size() + 1) + ".json";
  writeScenario(file);
  const std::string line = "[Chaos] seed " + std::to_string(run_.settings.seed) + ", level " + std::to_string(level_) +
                           ", launch " + std::to_string(run_.launches) + ", after " + last_ + ": " + what +
                           " (the launch's inputs: " + file + ")";
  kw::log::error(line);
  run_.failures.push_back(line);
  (void)engine;
}

void Chaos::interrupt(kw::Engine& engine, const std::string& during) {
  Game* game = QVBehaviour::GAME.get();
  MenuGame* menu = game ? game->menuGame.get() : nullptr;
  const double now = engine.time().unscaledTime;
  int total = 0;
  for (const Kind& k : kKinds) total += k.weight;
  // A draw from 0 to 12 walks the table, losing each weight it passes: 7 becomes 3 after back_play
  // and 1 after pause_resume, which is below second_finger's 2, so that one is chosen.
  int pick = std::uniform_int_distribution<int>(0, total - 1)(run_.rng);
  const Kind* kind = &kKinds[0];
  for (const Kind& k : kKinds) {
    if (pick < k.weight) {
      kind = &k;
      break;
    }
    pick -= k.weight;
  }
  const std::string name = kind->name;
  std::uniform_real_distribution<double> hold(0.2, 2.0);
  bool done = true;
  if (name == "back_play") {
    done = menu && pressable(menu->bBack) && menu->bBack->press();
    if (done) record(now, "\"do\": \"press\", \"path\": \"" + menu->bBack->gameObject().path() + "\"");
  } else if (name == "pause_resume") {
    engine.setPaused(true);
    record(now, "\"do\": \"pause\"");
    pending_ = Pending::Resume;
    pendingAt_ = now + hold(run_.rng);
  } else if (name == "second_finger") {
    // The touch is not recorded here, since processInput logs the queue's events; doing both would
    // put it in the script twice.
    const glm::vec2 at(
        std::uniform_real_distribution<float>(0.0f, static_cast<float>(engine.screen().width))(run_.rng),
        std::uniform_real_distribution<float>(0.0f, static_cast<float>(engine.screen().height))(run_.rng));
    engine.input().push({kw::PointerEvent::Type::Down, kSecondFinger, at});
    pending_ = Pending::SecondFingerUp;
    pendingAt_ = now + hold(run_.rng);
  } else if (name == "drag_cut") {
    // There is a drag to cut only while finger 0 is down. It is lifted where it is, so the cut
    // adds no movement.
    done = engine.input().fingerDown(0);
    if (done) engine.input().push({kw::PointerEvent::Type::Up, 0, engine.input().fingerPosition(0)});
  } else if (name == "settings_panel") {
    ZezoDuvuz::QVManager* qv = QVBehaviour::QVMANAGER.get();
    ZezoDuvuz::SettingManager* settings = qv ? qv->settingManager.get() : nullptr;
    done = settings != nullptr;
    if (settings) {
      settings->Show();
      pending_ = Pending::CloseSettings;
      pendingAt_ = now + hold(run_.rng);
    }
  } else if (name == "inventory") {
    done = menu && pressable(menu->bPyamasInventory) && menu->bPyamasInventory->press();
    if (done) {
      record(now, "\"do\": \"press\", \"path\": \"" + menu->bPyamasInventory->gameObject().path() + "\"");
      pending_ = Pending::CloseInventory;
      pendingAt_ = now + hold(run_.rng);
    }
  } else if (name == "relaunch") {
    // This flag tells a launch that is to be started again from a finished run, which sets done
    // instead.
    run_.relaunch = true;
    engine.requestQuit();
  }
  if (!done) return;  // not possible now; the next one comes as scheduled
  // The time limit runs from the level's last start: a BACK or a relaunch begins the level
  // again (with what was earned kept), and a level that cannot be won still runs out.
  if (name == "back_play" || name == "relaunch") run_.played[level_] = 0.0;
  ++run_.interruptions;
  ++run_.byKind[name];
  last_ = name + (during.empty() ? std::string(" while walking") : " during " + during);
  kw::log::info("[Chaos] " + num(now) + " s: " + last_);
}

void Chaos::pollInput(kw::Engine& engine) {
  const double now = engine.time().unscaledTime;
  // Taken before any early return, so time spent paused or outside play is dropped instead of
  // being added in one lump to the level's played time.
  const double dt = now - lastFrame_;
  lastFrame_ = now;
  if (run_.launches == 0) run_.launches = 1;
  if (next_ < 0.0) scheduleNext(now);

  switch (pending_) {
    case Pending::None:
      break;
    case Pending::Resume:
      if (now < pendingAt_) return;  // paused: nothing else happens meanwhile
      engine.setPaused(false);
      record(now, "\"do\": \"resume\"");
      pending_ = Pending::None;
      break;
    default:
      // Until the hold is over the checks below still run; only a pause stops them. Afterwards the
      // state is cleared even if the close button cannot be pressed, as otherwise no interruption
      // could ever follow.
      if (now >= pendingAt_) {
        Game* game = QVBehaviour::GAME.get();
        MenuGame* menu = game ? game->menuGame.get() : nullptr;
        if (pending_ == Pending::SecondFingerUp)
          engine.input().push(
              {kw::PointerEvent::Type::Up, kSecondFinger, engine.input().fingerPosition(kSecondFinger)});
        if (pending_ == Pending::CloseSettings) {
          ZezoDuvuz::QVManager* qv = QVBehaviour::QVMANAGER.get();
          if (ZezoDuvuz::SettingManager* s = qv ? qv->settingManager.get() : nullptr; s && pressable(s->bClose)) {
            s->bClose->press();
            record(now, "\"do\": \"press\", \"path\": \"" + s->bClose->gameObject().path() + "\"");
          }
        }
        if (pending_ == Pending::CloseInventory && menu && pressable(menu->bClosePyamasInventory)) {
          menu->bClosePyamasInventory->press();
          record(now, "\"do\": \"press\", \"path\": \"" + menu->bClosePyamasInventory->gameObject().path() + "\"");
        }
        pending_ = Pending::None;
      }
      break;
  }

  Game* game = QVBehaviour::GAME.get();
  DataManager* data = QVBehaviour::DATAMANAGER.get();
  ResourcesManager* resources = QVBehaviour::RESOURCESMANAGER.get();
  if (!game || !data) return;
  level_ = data->GetLevel();
  const int last = run_.settings.levels > 0 ? run_.settings.levels : (resources ? resources->numberMaps : 1);
  // With levels at 3 the run ends once the stored level reads 4.
  if (level_ > last) {
    run_.done = true;
    engine.requestQuit();
    return;
  }
  if (game->state() != Game::States::Playing) return;

  Map* map = game->map();
  // A map object other than the last one checked marks a level start. It is remembered before the
  // check, so the same map is not reported again on the next frame.
  if (map && checkedMap_.get() != &map->gameObject()) {
    checkedMap_ = kw::Ref<kw::GameObject>(&map->gameObject());
    for (const std::string& wrong : uncleanStart(engine)) fail(engine, "unclean level start: " + wrong);
  }
  double& played = run_.played[level_];
  played += dt;
  // Running out of time on one level ends the whole run.
  if (played > run_.settings.levelTimeLimit) {
    fail(engine,
         "level " + std::to_string(level_) + " not won within " + num(run_.settings.levelTimeLimit) + " s of play");
    run_.done = true;
    engine.requestQuit();
    return;
  }
  if (pending_ != Pending::None || now < next_) return;
  const std::string during = actionNow(engine);
  // Due at 20 s, an interruption waits for an action until 23 s, then strikes even while walking.
  if (during.empty() && now < next_ + kOverdue) return;
  interrupt(engine, during);
  // Rescheduled even when interrupt could do nothing, so an impossible choice is not retried every
  // frame.
  scheduleNext(now);
}

// Logs the frame's touches, whoever pushed them, under one time stamp.
void Chaos::processInput(kw::Engine& engine) {
  const double now = engine.time().unscaledTime;
  for (const kw::PointerEvent& e : engine.input().events()) {
    const char* kind = e.type == kw::PointerEvent::Type::Down   ? "finger_down"
                       : e.type == kw::PointerEvent::Type::Move ? "finger_move"
                                                                : "finger_up";
    std::string a = std::string("\"do\": \"") + kind + "\", \"finger\": " + std::to_string(e.finger);
    if (e.type != kw::PointerEvent::Type::Up) a += ", \"x\": " + num(e.position.x) + ", \"y\": " + num(e.position.y);
    record(now, a);
  }
}

}  // namespace Quorvel
