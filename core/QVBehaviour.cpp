/*
 * Gives game scripts their shared services: role registration, callbacks, screen scale, log lines
 * and the on-screen keyboard. The role slots are static, so a singleton that registers itself in
 * awake can be reached from every other script. The keyboard works by polling: OpenKeyboard stores
 * the action and starts a repeating routine, and WaitKeyboardDone ends that routine and delivers
 * the text once the keyboard is no longer active.
 */
#include "core/QVBehaviour.h"

#include "core/Cam.h"
#include "core/Game.h"
#include "core/ResourcesManager.h"
#include "data/DataManager.h"
#include "platform/Engine.h"
#include "platform/GameObject.h"
#include "platform/Log.h"
#include "platform/services/KeyboardService.h"
#include "player/Player.h"
#include "sdk/QVManager.h"

namespace Quorvel {

void QVBehaviour::awake() {
  // The orchestrator is created first (execution order); a script created before it
  // leaves the slot empty and a later one fills it.
  if (!QVMANAGER) QVMANAGER = ZezoDuvuz::QVManager::instance;
}

void QVBehaviour::onApplicationQuit() { isQuitting = true; }

// Relies on onApplicationQuit having set the flag first; a destruction while the game goes on
// still runs the clean-up hook.
void QVBehaviour::onDestroy() {
  if (!isQuitting) OnDestroyNotQuitting();
}

void QVBehaviour::Display() { gameObject().setActive(true); }
void QVBehaviour::Hide() { gameObject().setActive(false); }

// The returned id can be given to stopRoutine to cancel the call, as the keyboard wait does with
// its own.
kw::RoutineId QVBehaviour::InvokeCallback(float delay, std::function<void()> lambda, bool unscaleTIme) {
  return startDelayed(delay, std::move(lambda), unscaleTIme);
}

kw::RoutineId QVBehaviour::InvokeCallbackRepeating(float delay, float repeatRate, std::function<void()> lambda,
                                                   bool unscaleTIme) {
  return startRepeating(delay, repeatRate, std::move(lambda), unscaleTIme);
}

// A factor against a 1248 x 2688 reference screen: a width of 624 gives 0.5.
float QVBehaviour::ScreenScaleW() const { return static_cast<float>(engine().screen().width) / 1248.0f; }
float QVBehaviour::ScreenScaleH() const { return static_cast<float>(engine().screen().height) / 2688.0f; }

// Without a current engine this answers false, so the log helpers stay silent.
bool QVBehaviour::IsTestBuild() {
  kw::Engine* e = kw::Engine::current();
  return e && e->app().installMode != kw::InstallMode::Store;
}

void QVBehaviour::DebugLog(std::string_view message, const kw::Object* context) {
  if (IsTestBuild()) kw::log::info(message, context);
}
void QVBehaviour::DebugLogWarning(std::string_view message, const kw::Object* context) {
  if (IsTestBuild()) kw::log::warning(message, context);
}
void QVBehaviour::DebugLogError(std::string_view message, const kw::Object* context) {
  if (IsTestBuild()) kw::log::error(message, context);
}

void QVBehaviour::OpenKeyboard(std::function<void(const std::string&)> action, const std::string& text,
                               int keyboardType, bool autocorrection, bool multiline, bool secure, bool alert,
                               const std::string& textPlaceholder, int characterLimit) {
  _keyboardAction = std::move(action);
  kw::KeyboardRequest req;
  req.text = text;
  req.keyboardType = keyboardType;
  req.autocorrection = autocorrection;
  req.multiline = multiline;
  req.secure = secure;
  req.alert = alert;
  req.placeholder = textPlaceholder;
  req.characterLimit = characterLimit;
  _keyboard = kw::openKeyboard(engine(), req);
  if (!_keyboard) return;
  // One wait at a time: the member holds a single id, so an older routine would otherwise go on
  // with nothing able to stop it.
  if (_keyboardWait) stopRoutine(_keyboardWait);
  // Runs on unscaled time, so the wait does not depend on the game's time scale.
  _keyboardWait = startRepeating(
      0.0f, 0.0f, [this] { WaitKeyboardDone(); }, true);
}

void QVBehaviour::WaitKeyboardDone() {
  // Reads the members each time: a later OpenKeyboard replaces the keyboard being watched.
  if (_keyboard && _keyboard->active()) return;
  // The wait ends whatever the outcome; a keyboard closed with a status other than Done never
  // reaches the action.
  stopRoutine(_keyboardWait);
  _keyboardWait = 0;
  if (_keyboard && _keyboard->status() == kw::ScreenKeyboard::Status::Done && _keyboardAction)
    _keyboardAction(_keyboard->text());
}

void QVBehaviour::setGame(Game* g) { GAME = g; }
void QVBehaviour::setDataManager(DataManager* d) { DATAMANAGER = d; }
void QVBehaviour::setResourcesManager(ResourcesManager* r) { RESOURCESMANAGER = r; }
void QVBehaviour::setPlayer(Player* p) { PLAYER = p; }
void QVBehaviour::setCam(Cam* c) { CAM = c; }

}  // namespace Quorvel
