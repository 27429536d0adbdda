#include "core/Game.h"

#include <string>

#include "core/Map.h"
#include "core/ResourcesManager.h"
#include "data/DataManager.h"
#include "platform/ComponentRegistry.h"
#include "platform/Content.h"
#include "platform/Engine.h"
#include "platform/Log.h"
#include "screens/MenuGame.h"
#include "screens/MenuHome.h"
#include "screens/MenuLose.h"
#include "screens/MenuWin.h"
#include "sdk/QVManager.h"

namespace Quorvel {

namespace {
template <class M>
void display(const kw::Ref<M>& menu) {
  if (M* m = menu.get()) m->Display();
}
template <class M>
void hide(const kw::Ref<M>& menu) {
  if (M* m = menu.get()) m->Hide();
}
}  // namespace

void Game::awake() {
  QVBehaviour::awake();
  setGame(this);
}

void Game::start() {
  _storeOpen = engine().preferences().isOpen();
  setState(States::Home);
}

void Game::update() {
  const bool open = engine().preferences().isOpen();
  if (open && !_storeOpen && (_state == States::Playing || _state == States::Home)) {
    // The file's values were merged into the session's under a level built from the
    // session's alone: the level, the stock and the taken wool may no longer agree. The
    // level is built again from what the store now holds, its template chosen anew.
    kw::log::warning("Game: the preferences file opened during the level; the level is built again from it", this);
    if (ResourcesManager* r = resourcesManager()) r->setMapLast(nullptr);
    if (_state == States::Playing)
      setState(States::Home);
    else
      Reset();
  }
  _storeOpen = open;
}

void Game::setMap(Map* m) { _map = m; }

void Game::HideAllMenus() {
  hide(menuHome);
  hide(menuGame);
  hide(menuLose);
  hide(menuWin);
}

void Game::setState(States v) {
  if (v == _state) return;
  // Stored before the event fires, so a listener that reads state() sees the new value, and one
  // that asks for the same state again returns at once.
  _state = v;
  onStateChange.invoke(v);
  ZezoDuvuz::QVManager* qv = qvManager();
  switch (v) {
    case States::Home:
      HideAllMenus();
      display(menuHome);
      Reset();
      break;
    case States::Playing: {
      DataManager* data = dataManager();
      const int level = data ? data->GetLevel() : DataManager::DEFAULT_LEVEL;
      // Written in every build: the one line that tells a level started.
      kw::log::info("POUET " + std::to_string(level));
      if (qv) qv->OnGameStarted(data ? data->GetLevel() : level);
      HideAllMenus();
      display(menuGame);
      break;
    }
    case States::Lose:
      if (qv) qv->OnGameFinished(false, 0.0f);
      HideAllMenus();
      display(menuLose);
      break;
    case States::Win:
      if (ResourcesManager* r = resourcesManager()) r->setMapLast(nullptr);
      // Reported before NextLevel, while the saved level is still the one just won.
      if (qv) qv->OnGameFinished(true, 0.0f);
      if (DataManager* data = dataManager()) data->NextLevel();
      HideAllMenus();
      display(menuWin);
      break;
    case States::None:
      break;
  }
}

void Game::Reset() {
  if (Map* old = _map.get()) {
    // Inactive at once: its delayed callbacks stop, and nothing of it acts on the new level
    // in the frames before the destruction completes.
    old->gameObject().setActive(false);
    engine().scene().destroy(&old->gameObject());
  }
  _map = nullptr;
  _buildErrors.clear();
  ResourcesManager* resources = resourcesManager();
  std::shared_ptr<kw::Template> tmpl = resources ? resources->GetMap() : nullptr;
  if (!tmpl) {
    kw::log::error("Game: no level template for level " + std::to_string(dataManager() ? dataManager()->GetLevel() : 0),
                   this);
  } else {
    kw::InstantiateResult made = kw::instantiate(engine().scene(), engine().resources(), *tmpl, &transform());
    _buildErrors = std::move(made.errors);
    if (made.root) _map = made.root->getComponent<Map>();
    if (!_map) kw::log::error("Game: the level template " + tmpl->path + " has no Map on its root", this);
  }
  if (resources) resources->UnloadUnusedAssets();
}

void Game::Win() {
  if (_state != States::Playing) return;
  if (DataManager* data = dataManager()) {
    data->RemoveAllBalls();
    data->LockAllPyjamas();
  }
  // Redrawn after the balls are removed, so that the panel does not keep the old stock.
  if (menuGame && menuGame->woolPanel) menuGame->woolPanel->RefreshUI();
  setState(States::Win);
}

void Game::Lose() {
  if (_state != States::Playing) return;
  setState(States::Lose);
}

// Created before Player, whose creation hook reaches the joystick through GAME.
KW_REGISTER_COMPONENT(Game) {
  type.order(-10)
      .field("menuHome", &Game::menuHome)
      .field("menuGame", &Game::menuGame)
      .field("menuLose", &Game::menuLose)
      .field("menuWin", &Game::menuWin);
}

}  // namespace Quorvel
