/*
 * Runs a small decision machine, one step per pollInput call, and turns its decisions into pointer
 * events. pollInput picks the branch from the game's state: menus are tapped through, and while
 * playing, playStep works through the steps that planLevel built for the map. playStep steers with
 * walkTo and visits Grandma through atGrandma; their touches end in send, which feeds the engine's
 * input or, for a guide, a list. A tap spans two calls, and waitUntil_ holds back decisions while
 * a screen settles.
 */
#include "autoplay/Autoplay.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

#include "autoplay/AutoplayStep.h"
#include "core/Game.h"
#include "core/Map.h"
#include "core/QVBehaviour.h"
#include "core/ResourcesManager.h"
#include "data/DataManager.h"
#include "platform/Engine.h"
#include "platform/Input.h"
#include "platform/Log.h"
#include "platform/ui/Button.h"
#include "platform/ui/RectTransform.h"
#include "platform/ui/UiSystem.h"
#include "player/Player.h"
#include "player/UiJoystick.h"
#include "screens/MenuGame.h"
#include "screens/MenuHome.h"
#include "screens/MenuLose.h"
#include "screens/MenuWin.h"
#include "screens/UIPyjama.h"
#include "world/EndDoor.h"
#include "world/PyjamaDependent.h"
#include "world/WoolBall.h"

namespace Quorvel {
namespace {

constexpr int kFinger = 0;
constexpr double kSettleSeconds = 0.4;    // s a screen is left to appear before a tap
constexpr double kCostumeTimeout = 10.0;  // s from a craft tap to the costume on the body
constexpr double kUseTimeout = 20.0;      // s to reach a gated object and see it act
constexpr double kTakeSeconds = 1.0;      // s after acting within which an object takes the character
constexpr double kClimbLeanAfter = 0.6;   // s the finger stays leaning after a climb ends
constexpr float kGrandmaReach = 1.6f;     // m from Grandma at which her buttons are in reach
constexpr float kIconShown = 0.95f;       // scale of a Grandma button's icon counted as drawn
constexpr size_t kGuidedKept = 4096;      // a guide's events kept for a driver

// The order must match the numbers playStep casts to Game::Costumes, or the log would name the
// wrong costume.
const char* costumeName(int c) {
  static const char* names[] = {"bear", "cat", "rabbit", "frog", "mouse", "bird"};
  return c >= 0 && c < 6 ? names[c] : "none";
}

void say(const std::string& text) {
  char at[32];
  const kw::Engine* e = kw::Engine::current();
  std::snprintf(at, sizeof at, "%.2f s: ", e ? e->time().unscaledTime : 0.0);
  kw::log::info(std::string("[Autoplay] ") + at + text);
}

bool shown(const kw::GameObject* o) { return o && o->activeInHierarchy(); }

// Drops the height, so a target on a ledge can count as reached from the ground below it.
glm::vec2 flat(glm::vec3 v) { return {v.x, v.z}; }

Character* body(Player& p) { return p.character.get(); }

}  // namespace

glm::vec2 Autoplay::joystickHome(kw::Engine& engine) {
  // Low in the middle of the screen, where a thumb rests and no button is drawn.
  const glm::vec2 size(engine.screen().width, engine.screen().height);
  kw::UiSystem* ui = engine.system<kw::UiSystem>();
  // Height varies slowest: all three spots at 30% of the height are tried, middle first, before
  // any at 40%.
  for (float y : {0.3f, 0.4f, 0.5f, 0.22f})
    for (float x : {0.5f, 0.35f, 0.65f}) {
      const glm::vec2 p(size.x * x, size.y * y);
      if (!ui || !ui->hitTest(p)) return p;
    }
  return {size.x * 0.5f, size.y * 0.3f};
}

// Merging applies only to two moves of the same finger in a row, so a press or release between
// them keeps its place. Once 4096 events wait, new ones are dropped, though a move may still
// replace a trailing move.
void Autoplay::send(kw::Engine& engine, const kw::PointerEvent& e) {
  // Kept in both modes, because releaseFinger needs the last position as a guide, when the input
  // never saw the finger.
  if (e.finger == kFinger) fingerAt_ = e.position;
  if (!settings_.guide) {
    engine.input().push(e);
    return;
  }
  // Only where a moving finger ends up matters to a driver that comes by now and then; and
  // a driver that stopped coming leaves a bounded list.
  if (e.type == kw::PointerEvent::Type::Move && !guided_.empty() &&
      guided_.back().type == kw::PointerEvent::Type::Move && guided_.back().finger == e.finger)
    guided_.back() = e;
  else if (guided_.size() < kGuidedKept)
    guided_.push_back(e);
}

std::vector<kw::PointerEvent> Autoplay::takeGuided() { return std::exchange(guided_, {}); }

// Losing sets no phase, so this goes on reading "playing" after a lost level.
const char* Autoplay::phase() const {
  switch (phase_) {
    case Phase::Home:
      return "home";
    case Phase::Playing:
      return "playing";
    case Phase::Won:
      return "won";
    default:
      return "";
  }
}

void Autoplay::releaseFinger(kw::Engine& engine) {
  if (!fingerDown_) return;
  const glm::vec2 at = settings_.guide ? fingerAt_ : engine.input().fingerPosition(kFinger);
  send(engine, {kw::PointerEvent::Type::Up, kFinger, at});
  fingerDown_ = false;
}

// Sends only the press; pollInput sends the release from tapUp_ on its next call. The button must
// be pressable and must itself be the UI's hit at its centre, so one under a popup gives false and
// the caller can try again on a later frame.
bool Autoplay::tap(kw::Engine& engine, kw::Button* button) {
  if (!button || !button->canPress()) return false;
  auto* rect = button->gameObject().getComponent<kw::RectTransform>();
  kw::UiSystem* ui = engine.system<kw::UiSystem>();
  if (!rect || !ui) return false;
  const glm::vec2 p = rect->screenRect().center();
  if (kw::Selectable* hit = ui->hitTest(p); hit != button) {
    // Covered, or not laid out yet; said once per button in a row.
    if (blocked_.get() != &button->gameObject()) {
      blocked_ = kw::Ref<kw::GameObject>(&button->gameObject());
      say("cannot tap " + button->gameObject().path() +
          " yet: " + (hit ? "covered by " + hit->gameObject().path() : std::string("nothing there takes a tap")));
    }
    return false;
  }
  blocked_ = {};
  releaseFinger(engine);
  send(engine, {kw::PointerEvent::Type::Down, kFinger + 1, p});
  tapUp_ = p;
  say("tap " + button->gameObject().path());
  return true;
}

// Gives one frame's steering, so it must be called on each frame until it returns true. Arrival is
// measured on the ground plane and lets go of the joystick.
bool Autoplay::walkTo(kw::Engine& engine, Player& player, glm::vec3 target, float tolerance) {
  Character* chara = body(player);
  if (!chara) return false;
  const double now = engine.time().unscaledTime;
  const glm::vec3 pos = chara->transform().position();
  glm::vec2 d = flat(target) - flat(pos);
  const float dist = glm::length(d);
  if (dist <= tolerance) {
    releaseFinger(engine);
    return true;
  }
  if (!chara->canMove) {
    // A world object has the character (a dive, a launch, a punch): keep still.
    lastProgress_ = now;
    // Resetting both keeps the held time from counting as being stuck once the character is free.
    lastPos_ = pos;
    return false;
  }
  glm::vec2 dir = d / dist;
  if (player._isClimbing) climbSeen_ = now;
  if (now - climbSeen_ < kClimbLeanAfter) {
    // Straight up a wall the climb does not move (it scales with the finger's sideways
    // part): lean the finger by 37 degrees, and keep leaning a moment past the top, where
    // running square at the edge catches the body under it.
    const float c = 0.8f, sn = 0.6f;
    // With the target straight ahead, dir (0, 1) becomes (-0.6, 0.8), still of length 1.
    dir = glm::vec2(c * dir.x - sn * dir.y, sn * dir.x + c * dir.y);
  }
  // Progress means being more than 0.3 m from the last noted spot, in three dimensions, so
  // climbing counts while trembling in place does not.
  if (glm::distance(pos, lastPos_) > 0.3f) {
    lastPos_ = pos;
    lastProgress_ = now;
  } else if (now - lastProgress_ > settings_.stuckSeconds && now > sidestepUntil_) {
    // The side flips on each attempt, so a way blocked on one side is next tried on the other.
    // Restarting the stuck clock leaves time for a fresh run at the target before the next
    // sidestep.
    sidestepSign_ = -sidestepSign_;
    // For dir (0, 1) and a sign of -1 the slant below is (0.5, -0.8), which normalizes to about
    // (0.53, -0.85).
    sidestepUntil_ = now + 0.8;
    lastProgress_ = now;
    char line[160];
    std::snprintf(line, sizeof line, "no progress towards (%.1f, %.1f) from (%.1f, %.1f, %.1f)%s: back off and slant",
                  target.x, target.z, pos.x, pos.y, pos.z, player._isClimbing ? " climbing" : "");
    say(line);
  }
  // Backing off a little and coming again at a slant frees the body from an edge or corner,
  // and a new touch of a wall starts a climb afresh.
  if (now < sidestepUntil_) dir = glm::normalize(glm::vec2(-dir.y, dir.x) * sidestepSign_ * 0.5f - dir * 0.8f);

  auto* joystick =
      QVBehaviour::GAME && QVBehaviour::GAME->menuGame ? QVBehaviour::GAME->menuGame->uiJoystick.get() : nullptr;
  // Scales the full stick throw to the screen: at a height of 1344 px it is half of MAX_DISTANCE.
  const float radius = UiJoystick::MAX_DISTANCE * static_cast<float>(engine.screen().height) / 2688.0f;
  // A finger lifted by something else (a drag cut short) goes down again. A guide's finger
  // is the driver's, which it cannot tell from another.
  if (fingerDown_ && !settings_.guide && !engine.input().fingerDown(kFinger)) fingerDown_ = false;
  // The press gets a call of its own; the drag starts on a later one, so the joystick can have
  // taken the touch first.
  if (!fingerDown_) {
    fingerBase_ = joystickHome(engine);
    send(engine, {kw::PointerEvent::Type::Down, kFinger, fingerBase_});
    fingerDown_ = true;
    return false;
  }
  // The drag is measured from the joystick's own start while it is panning, as that may differ
  // from the point pressed.
  const glm::vec2 base = joystick && joystick->isPan() ? joystick->startPos() : fingerBase_;
  send(engine, {kw::PointerEvent::Type::Move, kFinger, base + dir * radius});
  return false;
}

// Builds the step list from the level's hints in the order the search returns them, or a default
// plan if there are none. A hint without a target stands for its own position.
void Autoplay::planLevel(Map& map) {
  steps_.clear();
  step_ = 0;
  stage_ = 0;
  for (AutoplayStep* s : map.gameObject().getComponentsInChildren<AutoplayStep>(true)) {
    Step st;
    st.action = s->action;
    st.place = s->target ? s->target : kw::Ref<kw::GameObject>(&s->gameObject());
    st.costume = static_cast<int>(s->costume);
    st.radius = s->radius;
    st.tolerance = s->tolerance;
    st.seconds = s->seconds;
    st.label = s->gameObject().name();
    steps_.push_back(st);
  }
  if (steps_.empty()) {
    // No hints: every ball, then the pyjama the door wants, then the door.
    EndDoor* door = map.gameObject().getComponentInChildren<EndDoor>(true);
    steps_.push_back({"collect", kw::Ref<kw::GameObject>(&map.gameObject()), -1, 1e6f, 0.6f, 1.0f, "all wool"});
    if (door) {
      steps_.push_back({"craft", {}, static_cast<int>(door->dependence), 0, 0.6f, 1.0f, "door's pyjama"});
      steps_.push_back({"door", kw::Ref<kw::GameObject>(&door->gameObject()), -1, 0, 0.6f, 1.0f, "end door"});
    }
  }
  DataManager* data = QVBehaviour::DATAMANAGER.get();
  levelNumber_ = data ? data->GetLevel() : 0;
  std::string plan;
  for (const Step& s : steps_)
    plan += " " + s.action + (s.costume >= 0 ? std::string(":") + costumeName(s.costume) : "") + "(" + s.label + ")";
  say("level " + std::to_string(levelNumber_) + " (" + map.gameObject().name() + "): plan" + plan);
}

// The one way from a step to the next: it clears stage_ and goal_ and restarts the step and stuck
// clocks, so these do not carry over. Past the end of the plan it logs nothing.
void Autoplay::nextStep(kw::Engine& engine, const std::string& why) {
  if (step_ < steps_.size()) say("step " + std::to_string(step_ + 1) + " " + steps_[step_].action + " done: " + why);
  ++step_;
  stage_ = 0;
  goal_ = {};
  stepStart_ = engine.time().unscaledTime;
  lastProgress_ = stepStart_;
}

// Takes one decision per call towards opening the inventory and pressing the costume's button.
// True means giving up: a missing menu or Grandma, no entry, or a button not offered. A successful
// press returns false with stage_ at 2, and playStep then watches for the costume itself.
bool Autoplay::atGrandma(kw::Engine& engine, Game& game, Player& player, bool equip, int costume) {
  MenuGame* menu = game.menuGame.get();
  Grandma* nana = player.grandma.get();
  if (!menu || !nana) return true;
  const double now = engine.time().unscaledTime;
  auto iconShown = [](const kw::Ref<kw::Transform>& icon) { return icon && icon->localScale().x >= kIconShown; };

  // Tutorial: her inventory button shows only after a push and a let-go.
  if (player.moveGrandma) {
    releaseFinger(engine);
    if (tap(engine, menu->bCancelPushGrandma.get())) waitUntil_ = now + kSettleSeconds;
    return false;
  }
  if (shown(menu->menuPyjamaInventory.get())) {
    for (UIPyjama* entry : menu->menuPyjamaInventory->getComponentsInChildren<UIPyjama>(true)) {
      if (entry->pyjamaID != costume) continue;
      kw::Button* b = equip ? entry->bEquip.get() : entry->bCraft.get();
      // Knitted on an earlier attempt (a relaunch or BACK after the craft): wear it instead.
      if (!equip && (!b || !b->canPress()) && entry->bEquip && entry->bEquip->canPress() &&
          entry->bEquip->gameObject().activeInHierarchy())
        b = entry->bEquip.get();
      if (!b || !b->canPress()) {
        say(std::string("cannot ") + (equip ? "equip" : "craft") + " the " + costumeName(costume) +
            " pyjama: its button is not offered; closing the inventory");
        tap(engine, menu->bClosePyamasInventory.get());
        return true;
      }
      if (tap(engine, b)) {
        say(std::string(equip ? "equip" : "craft") + " the " + costumeName(costume) + " pyjama");
        stage_ = 2;
        actedAt_ = now;
        waitUntil_ = now + kSettleSeconds;
      }
      return false;
    }
    say(std::string("no inventory entry for the ") + costumeName(costume) + " pyjama");
    return true;
  }
  if (stage_ == 2) return false;  // knitting: the caller waits for the costume
  const glm::vec3 nanaPos = nana->transform().position();
  // Walking goes on until an icon has grown to 0.95 and the character is within 2.6 m. walkTo
  // itself stops at 1.6 m, so the extra metre keeps small drifts from sending the character off
  // again.
  if (!(iconShown(menu->_iButtonPush) || iconShown(menu->_iButtonPyjama)) ||
      glm::distance(flat(nanaPos), flat(body(player)->transform().position())) > kGrandmaReach + 1.0f) {
    walkTo(engine, player, nanaPos, kGrandmaReach);
    return false;
  }
  releaseFinger(engine);
  kw::Button* inventory = menu->bPyamasInventory.get();
  if (inventory && shown(&inventory->gameObject()) && iconShown(menu->_iButtonPyjama)) {
    if (tap(engine, inventory)) waitUntil_ = now + kSettleSeconds;
  } else if (iconShown(menu->_iButtonPush)) {
    // Pushing is only a detour: about a second later the moveGrandma branch above lets go again,
    // after which the inventory button may be offered.
    if (tap(engine, menu->bPushGrandma.get())) {
      say("push Grandma: her inventory button is not offered yet");
      waitUntil_ = now + 1.0;
    }
  }
  return false;
}

void Autoplay::playStep(kw::Engine& engine, Game& game, Player& player) {
  const double now = engine.time().unscaledTime;
  if (step_ >= steps_.size()) {
    // Plan done without a win: the door may still be playing out.
    releaseFinger(engine);
    return;
  }
  Step& s = steps_[step_];
  Character* chara = body(player);
  if (!chara) return;
  const glm::vec3 here = chara->transform().position();
  const glm::vec3 place = s.place ? s.place->transform().position() : here;

  if (s.action == "walk") {
    if (walkTo(engine, player, place, s.tolerance)) nextStep(engine, "reached " + s.label);
  } else if (s.action == "collect") {
    // The chosen ball is kept while it can be taken, so the character does not turn back and forth
    // between two balls at similar distances.
    WoolBall* best = goal_ ? goal_->getComponent<WoolBall>() : nullptr;
    if (!best || !best->canBeTake()) {
      best = nullptr;
      float bestD = std::numeric_limits<float>::max();
      kw::GameObject* level = game.map() ? &game.map()->gameObject() : nullptr;
      if (level)
        for (WoolBall* b : level->getComponentsInChildren<WoolBall>()) {
          // The radius is measured on the ground from the step's place, but the nearest ball is
          // picked by full distance from the character, so height counts there.
          if (!b->canBeTake() || glm::distance(flat(b->transform().position()), flat(place)) > s.radius) continue;
          const float d = glm::distance(b->transform().position(), here);
          if (d < bestD) {
            bestD = d;
            best = b;
          }
        }
    }
    if (!best) {
      nextStep(engine, "no wool left near " + s.label);
      return;
    }
    if (goal_.get() != &best->gameObject()) {
      goal_ = kw::Ref<kw::GameObject>(&best->gameObject());
      say("wool " + best->gameObject().name());
    }
    walkTo(engine, player, best->transform().position(), 0.2f);
  } else if (s.action == "craft" || s.action == "equip") {
    if (player.currentCostume == static_cast<Game::Costumes>(s.costume)) {
      nextStep(engine, std::string("wearing the ") + costumeName(s.costume) + " pyjama");
      return;
    }
    if (stage_ == 2 && now - actedAt_ > kCostumeTimeout) {
      nextStep(engine, "gave up waiting for the costume");
      return;
    }
    // At stage 2 a true result does not skip the step: the inventory may still be open with its
    // button spent while the costume is on its way.
    if (atGrandma(engine, game, player, s.action == "equip", s.costume) && stage_ != 2) nextStep(engine, "skipped");
  } else if (s.action == "push" || s.action == "release") {
    MenuGame* menu = game.menuGame.get();
    const bool want = s.action == "push";
    if (player.moveGrandma == want) {
      nextStep(engine, want ? "pushing Grandma" : "let go of Grandma");
      return;
    }
    if (!menu) return;
    if (want) {
      Grandma* nana = player.grandma.get();
      if (nana && !(menu->_iButtonPush && menu->_iButtonPush->localScale().x >= kIconShown)) {
        walkTo(engine, player, nana->transform().position(), kGrandmaReach);
        return;
      }
      releaseFinger(engine);
      if (tap(engine, menu->bPushGrandma.get())) waitUntil_ = now + 1.0;
    } else {
      releaseFinger(engine);
      if (tap(engine, menu->bCancelPushGrandma.get())) waitUntil_ = now + kSettleSeconds;
    }
  } else if (s.action == "use") {
    auto* gated = s.place ? s.place->getComponent<PyjamaDependent>() : nullptr;
    if (!gated) {
      nextStep(engine, "no gated object at " + s.label);
      return;
    }
    // Stage 0 walks in until the object acts, stage 1 waits up to 1 s for it to take the
    // character, and stage 2 lasts until the character can move again.
    if (stage_ == 0) {
      if (gated->isActivated()) {
        stage_ = 1;
        actedAt_ = now;
        releaseFinger(engine);
        say(s.label + " acts");
        return;
      }
      if (now - stepStart_ > kUseTimeout) {
        nextStep(engine, s.label + " did not act in time");
        return;
      }
      walkTo(engine, player, place, 0.05f);
    } else if (stage_ == 1) {
      // A whirlwind takes the character only a moment after it acts.
      if (!chara->canMove)
        stage_ = 2;
      else if (now - actedAt_ > kTakeSeconds)
        nextStep(engine, s.label + " left the character free");
    } else if (chara->canMove) {
      nextStep(engine, "the character is free again after " + s.label);
    }
  } else if (s.action == "door") {
    // No nextStep here: the walk goes on until the game leaves the playing state or the level's
    // time runs out.
    walkTo(engine, player, place, 0.05f);
  } else if (s.action == "wait") {
    releaseFinger(engine);
    if (now - stepStart_ >= s.seconds) nextStep(engine, "waited");
  } else {
    nextStep(engine, "unknown action \"" + s.action + "\"");
  }
}

void Autoplay::pollInput(kw::Engine& engine) {
  // The release comes before all other checks, so it is still sent when the press itself changed
  // the screen, and no new decision shares its frame.
  if (tapUp_) {
    send(engine, {kw::PointerEvent::Type::Up, kFinger + 1, *tapUp_});
    tapUp_.reset();
    return;
  }
  Game* game = QVBehaviour::GAME.get();
  Player* player = QVBehaviour::PLAYER.get();
  if (!game || !player) return;
  const double now = engine.time().unscaledTime;
  // Only decisions pause; a joystick finger that is down stays where it was last sent.
  if (now < waitUntil_) return;

  switch (game->state()) {
    case Game::States::Home: {
      releaseFinger(engine);
      if (phase_ != Phase::Home) {
        phase_ = Phase::Home;
        waitUntil_ = now + kSettleSeconds;
        return;
      }
      if (game->menuHome && tap(engine, game->menuHome->bPlay.get())) {
        // The level's clock starts only here, so a lost try and its retry share one time limit
        // unless the home screen's play button is tapped again.
        levelStart_ = now;
        waitUntil_ = now + kSettleSeconds;
      }
      return;
    }
    case Game::States::Playing: {
      Map* map = game->map();
      if (!map) return;
      // A new map object means a new plan. The Lose branch leaves phase_ alone, so a retry on the
      // same object carries on with the current step.
      if (phase_ != Phase::Playing || map_.get() != &map->gameObject()) {
        phase_ = Phase::Playing;
        map_ = kw::Ref<kw::GameObject>(&map->gameObject());
        planLevel(*map);
        stepStart_ = now;
        lastProgress_ = now;
      }
      if (now - levelStart_ > settings_.levelTimeLimit) {
        kw::log::error("[Autoplay] level " + std::to_string(levelNumber_) + " not won within " +
                       std::to_string(settings_.levelTimeLimit) + " s; giving up");
        gaveUp_ = true;
        releaseFinger(engine);
        engine.requestQuit();
        return;
      }
      playStep(engine, *game, *player);
      return;
    }
    case Game::States::Win: {
      releaseFinger(engine);
      // This state lasts many frames; the phase check records the win on the first one only.
      if (phase_ != Phase::Won) {
        phase_ = Phase::Won;
        won_.push_back({levelNumber_, now - levelStart_});
        char line[160];
        std::snprintf(line, sizeof line, "level %d won in %.1f s of unscaled game time", levelNumber_,
                      now - levelStart_);
        say(line);
        // With 3 the run quits on the third win, with 0 it goes on, and with -1 the count is
        // numberMaps, or 1 without a resources manager.
        int goal = settings_.levels;
        if (goal < 0) goal = QVBehaviour::RESOURCESMANAGER ? QVBehaviour::RESOURCESMANAGER->numberMaps : 1;
        if (goal > 0 && static_cast<int>(won_.size()) >= goal) {
          say("played " + std::to_string(won_.size()) + " levels; quitting");
          engine.requestQuit();
          return;
        }
        waitUntil_ = now + kSettleSeconds;
        return;
      }
      if (game->menuWin && tap(engine, game->menuWin->bNext.get())) waitUntil_ = now + kSettleSeconds;
      return;
    }
    case Game::States::Lose:
      releaseFinger(engine);
      if (game->menuLose && tap(engine, game->menuLose->bRetry.get())) waitUntil_ = now + kSettleSeconds;
      return;
    default:
      return;
  }
}

}  // namespace Quorvel
