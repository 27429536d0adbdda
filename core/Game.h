#pragma once
// The owner of the game's flow: a five-state machine that switches the four screens, tells
// the SDK orchestrator when a level starts and ends, advances the saved level and replaces
// the level instance whenever the home screen is entered.
#include <vector>

#include "core/QVBehaviour.h"
#include "platform/ComponentRegistry.h"
#include "platform/Event.h"

namespace Quorvel {

class MenuHome;
class MenuGame;
class MenuLose;
class MenuWin;
class Map;

class Game : public QVBehaviour {
 public:
  enum class States { None = 0, Home = 1, Playing = 2, Lose = 3, Win = 4 };
  /// Indexes every per-costume table; also the pyjama id.
  enum class Costumes { none = -1, bear = 0, cat = 1, rabbit = 2, frog = 3, mouse = 4, bird = 5 };

  /// Every listener receives the new state, before that state's actions run.
  kw::Event<States> onStateChange;

  kw::Ref<MenuHome> menuHome;
  kw::Ref<MenuGame> menuGame;
  kw::Ref<MenuLose> menuLose;
  kw::Ref<MenuWin> menuWin;

  States state() const { return _state; }
  /// The state machine; setting the current state again does nothing.
  void setState(States v);

  Map* map() const { return _map.get(); }
  void setMap(Map* m);

  /// Replaces the level instance by a fresh copy of the template chosen for the saved level.
  void Reset();
  /// The content errors of the last Reset's level build.
  const std::vector<kw::ContentError>& buildErrors() const { return _buildErrors; }
  /// Ends the level as won; only while Playing.
  void Win();
  /// Ends the level as lost; only while Playing.
  void Lose();

 protected:
  void awake() override;
  void start() override;
  void update() override;

 private:
  void HideAllMenus();
  States _state = States::None;
  bool _storeOpen = false;  ///< the preferences file was open at the last frame
  kw::Ref<Map> _map;
  std::vector<kw::ContentError> _buildErrors;
};

}  // namespace Quorvel
