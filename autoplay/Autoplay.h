#pragma once
// Plays the game by itself through the same inputs as a person: a finger dragged on the
// joystick and taps on buttons where they are drawn. It reads the scene (screens, the
// level's objects, where the character stands) to decide, and never moves the character,
// writes the store or calls game code. Decisions go to the log at info level.
//
// As a guide it decides the same way but touches nothing: what its fingers would do is kept
// for a driver outside the program (a browser test), which performs it as real touches.
#include <cstdint>
#include <glm/glm.hpp>
#include <optional>
#include <string>
#include <vector>

#include "platform/EngineSystem.h"
#include "platform/GameObject.h"
#include "platform/Input.h"
#include "platform/Object.h"

namespace kw {
class Button;
}

namespace Quorvel {

class AutoplayStep;
class Game;
class Map;
class Player;

/// One level played: its number, the simulated seconds from the play press to the win.
struct AutoplayLevel {
  int level = 0;
  double seconds = 0.0;
};

class Autoplay final : public kw::EngineSystem {
 public:
  struct Settings {
    int levels = 0;                 ///< quit after winning this many levels; 0: play on; -1: every template once
    double levelTimeLimit = 600.0;  ///< s of simulated time before a level is given up (quits)
    double stuckSeconds = 4.0;      ///< s without progress before a sidestep
    bool guide = false;             ///< keep the fingers' events for takeGuided() instead of sending them
  };
  Autoplay() = default;
  explicit Autoplay(Settings s) : settings_(s) {}

  void pollInput(kw::Engine& engine) override;

  const std::vector<AutoplayLevel>& won() const { return won_; }
  bool gaveUp() const { return gaveUp_; }
  /// As a guide: the fingers' events since the last call, in order (finger 0 steers, 1 taps).
  std::vector<kw::PointerEvent> takeGuided();
  /// The level being played (1 for the first), 0 before the first play.
  int level() const { return levelNumber_; }
  /// "home", "playing", "won" or "" before the game shows a screen.
  const char* phase() const;

  /// A step of the plan, resolved from the level's hints or made by the default plan.
  struct Step {
    std::string action;
    kw::Ref<kw::GameObject> place;
    int costume = -1;
    float radius = 6.0f;     ///< m
    float tolerance = 0.6f;  ///< m
    float seconds = 1.0f;    ///< s
    std::string label;       ///< for the log
  };

 private:
  enum class Phase { Idle, Home, Playing, Won };

  /// Into the input, or kept for the driver as a guide.
  void send(kw::Engine& engine, const kw::PointerEvent& e);
  void planLevel(Map& map);
  void playStep(kw::Engine& engine, Game& game, Player& player);
  void nextStep(kw::Engine& engine, const std::string& why);
  /// Steers the joystick towards `target` (world); true once within `tolerance`.
  bool walkTo(kw::Engine& engine, Player& player, glm::vec3 target, float tolerance);
  void releaseFinger(kw::Engine& engine);
  /// Taps the button where it is drawn; false while it is hidden, shrunk or covered.
  bool tap(kw::Engine& engine, kw::Button* button);
  /// The Grandma part of craft and equip, one decision per frame; true when done.
  bool atGrandma(kw::Engine& engine, Game& game, Player& player, bool equip, int costume);
  glm::vec2 joystickHome(kw::Engine& engine);

  Settings settings_;
  Phase phase_ = Phase::Idle;
  kw::Ref<kw::GameObject> map_;
  std::vector<Step> steps_;
  size_t step_ = 0;
  double stepStart_ = 0.0;        ///< s, unscaled
  double levelStart_ = 0.0;       ///< s, unscaled, at the play tap
  double waitUntil_ = 0.0;        ///< s, unscaled: no decisions before
  int stage_ = 0;                 ///< progress inside the current step
  double actedAt_ = 0.0;          ///< s, unscaled: when a use step's object acted, or a craft was tapped
  kw::Ref<kw::GameObject> goal_;  ///< current wool ball or object
  // The joystick finger.
  bool fingerDown_ = false;
  glm::vec2 fingerBase_{0.0f};  ///< px where it went down
  glm::vec2 fingerAt_{0.0f};    ///< px where it was last sent
  std::vector<kw::PointerEvent> guided_;
  // A tap in progress: the release follows on the next frame.
  std::optional<glm::vec2> tapUp_;
  kw::Ref<kw::GameObject> blocked_;  ///< the last button a tap could not reach
  // Progress watch for sidesteps.
  glm::vec3 lastPos_{0.0f};
  double lastProgress_ = 0.0;
  double sidestepUntil_ = 0.0;
  float sidestepSign_ = 1.0f;
  double climbSeen_ = -1e9;  ///< s, unscaled: last frame the character climbed
  std::vector<AutoplayLevel> won_;
  bool gaveUp_ = false;
  int levelNumber_ = 0;
};

}  // namespace Quorvel
