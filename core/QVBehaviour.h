#pragma once
// Base of every game script: the registry of the main singletons, delayed callbacks owned
// by the script, show/hide of its own object, screen scale, development-only log lines,
// the on-screen keyboard and a destruction hook that is skipped while the application quits.
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "platform/Behaviour.h"
#include "platform/Keyboard.h"
#include "platform/Object.h"

namespace Quorvel {

class Game;
class DataManager;
class ResourcesManager;
class Player;
class Cam;
namespace ZezoDuvuz {
class QVManager;
}

class QVBehaviour : public kw::Behaviour {
 public:
  // Process-wide; the last object of a role to be created wins. Refs, so that a destroyed
  // singleton reads as null instead of dangling.
  static inline kw::Ref<Game> GAME;
  static inline kw::Ref<DataManager> DATAMANAGER;
  static inline kw::Ref<ResourcesManager> RESOURCESMANAGER;
  static inline kw::Ref<ZezoDuvuz::QVManager> QVMANAGER;
  static inline kw::Ref<Player> PLAYER;
  static inline kw::Ref<Cam> CAM;

  bool isQuitting = false;

  Game* game() const { return GAME.get(); }
  DataManager* dataManager() const { return DATAMANAGER.get(); }
  ResourcesManager* resourcesManager() const { return RESOURCESMANAGER.get(); }
  ZezoDuvuz::QVManager* qvManager() const { return QVMANAGER.get(); }
  Player* player() const { return PLAYER.get(); }
  Cam* cam() const { return CAM.get(); }

  virtual void Display();
  virtual void Hide();

  /// Runs `lambda` once after `delay` seconds (real time with `unscaleTIme`); never inside
  /// this call, at the earliest on the next frame.
  kw::RoutineId InvokeCallback(float delay, std::function<void()> lambda, bool unscaleTIme = false);
  /// Runs `lambda` after `delay`, then every `repeatRate` seconds until the owner stops it,
  /// is deactivated or destroyed.
  kw::RoutineId InvokeCallbackRepeating(float delay, float repeatRate, std::function<void()> lambda,
                                        bool unscaleTIme = false);

  float ScreenScaleW() const;  ///< screen width / 1248 px
  float ScreenScaleH() const;  ///< screen height / 2688 px

  // Development builds and the authoring tool only; store builds print nothing.
  static void DebugLog(std::string_view message, const kw::Object* context = nullptr);
  static void DebugLogWarning(std::string_view message, const kw::Object* context = nullptr);
  static void DebugLogError(std::string_view message, const kw::Object* context = nullptr);

  /// Opens the on-screen keyboard; `action` receives the text when the user confirms.
  /// Without a keyboard on this platform nothing happens and `action` never runs.
  void OpenKeyboard(std::function<void(const std::string&)> action, const std::string& text, int keyboardType = 0,
                    bool autocorrection = true, bool multiline = false, bool secure = false, bool alert = false,
                    const std::string& textPlaceholder = "", int characterLimit = 0);

 protected:
  /// Creation hook: fills QVMANAGER from the orchestrator when the slot is empty. Derived
  /// classes that override it call this first.
  void awake() override;
  void onApplicationQuit() override;
  void onDestroy() override;
  /// Clean-up that must not run while the application quits.
  virtual void OnDestroyNotQuitting() {}

  void setGame(Game* g);
  void setDataManager(DataManager* d);
  void setResourcesManager(ResourcesManager* r);
  void setPlayer(Player* p);
  void setCam(Cam* c);

 private:
  static bool IsTestBuild();
  void WaitKeyboardDone();

  std::shared_ptr<kw::ScreenKeyboard> _keyboard;
  std::function<void(const std::string&)> _keyboardAction;
  kw::RoutineId _keyboardWait = 0;
};

}  // namespace Quorvel
