/*
 * Sets up the SDK's root object, which survives scene loads, and gives the other managers one
 * place to find each other. On creation it collects the managers below it, counts the launch and
 * then arms the launch-count and retention events, which go out once the attribution manager
 * reports its services started. Counters, the first day and the sent marks live in the
 * preferences, so they carry over between runs. Afterwards it pairs game starts with game finishes
 * and passes them to analytics and the data store.
 */
#include "sdk/QVManager.h"

#include <chrono>
#include <cstdio>
#include <optional>

#include "ads/AdsManager.h"
#include "audio/SoundManager.h"
#include "audio/VibrationManager.h"
#include "data/QVDataManager.h"
#include "platform/ComponentRegistry.h"
#include "platform/Engine.h"
#include "platform/Log.h"
#include "screens/SettingManager.h"
#include "sdk/ABTestingManager.h"
#include "sdk/AnalyticsManager.h"
#include "sdk/FBManager.h"
#include "sdk/GdprManager.h"
#include "sdk/I18nManager.h"
#include "sdk/MmpManager.h"
#include "sdk/NoInternetManager.h"
#include "sdk/PushNotificationManager.h"
#include "sdk/QVClock.h"
#include "sdk/RateManager.h"
#include "sdk/RequestManager.h"

namespace Quorvel::ZezoDuvuz {

namespace {

using std::chrono::sys_days;

// The first day is kept as short-date text. Desktops have no device culture to follow, so
// the text uses the invariant culture's pattern (MM/dd/yyyy), which parses back the same
// on every machine.
std::string shortDate(sys_days day) {
  // 7 March 2024 becomes "03/07/2024"; the zero padding gives equal days equal text, which
  // IsPlayerRetentionDay relies on when it compares.
  const std::chrono::year_month_day ymd{day};
  char buf[16];
  std::snprintf(buf, sizeof buf, "%02u/%02u/%04d", static_cast<unsigned>(ymd.month()), static_cast<unsigned>(ymd.day()),
                static_cast<int>(ymd.year()));
  return buf;
}

std::optional<sys_days> parseShortDate(const std::string& text) {
  unsigned m = 0, d = 0;
  int y = 0;
  char tail = 0;
  // The extra %c catches anything after the year: "03/07/2024x" converts four items instead of
  // three and is refused. Impossible dates such as 02/30 pass here and fail the ok() test below.
  if (std::sscanf(text.c_str(), "%u/%u/%d%c", &m, &d, &y, &tail) != 3) return std::nullopt;
  const std::chrono::year_month_day ymd{std::chrono::year{y}, std::chrono::month{m}, std::chrono::day{d}};
  if (!ymd.ok()) return std::nullopt;
  return sys_days{ymd};
}

// Days change at midnight UTC, not at local midnight.
sys_days todayUtc() { return std::chrono::floor<std::chrono::days>(QVClock::now()); }

template <class M>
kw::Ref<M> lookUp(kw::GameObject& root, bool includeInactive = false) {
  return root.getComponentInChildren<M>(includeInactive);
}

}  // namespace

int QVManager::GetPlayerLaunchCount() const { return engine().preferences().getInt(PLAYER_LAUNCH_COUNT, 0); }

void QVManager::awake() {
  if (instance) {
    // The first orchestrator stays for the whole run; a later one (a scene loaded later)
    // removes itself before touching anything.
    engine().scene().destroyImmediate(&gameObject());
    // Must leave at once, since this object has just been destroyed.
    return;
  }
  instance = this;
  BaseManager::awake();
  engine().scene().keepOnLoad(gameObject());

  kw::GameObject& root = gameObject();
  // These lookups have to come before the two milestone checks below, which add their listeners to
  // mmpManager.
  dataManager = lookUp<QVDataManager>(root);
  abTestingManager = lookUp<ABTestingManager>(root);
  adsManager = lookUp<AdsManager>(root);
  analyticsManager = lookUp<AnalyticsManager>(root);
  fbManager = lookUp<FBManager>(root);
  gdprManager = lookUp<GdprManager>(root);
  i18nManager = lookUp<I18nManager>(root);
  mmpManager = lookUp<MmpManager>(root);
  noInternetManager = lookUp<NoInternetManager>(root);
  pushNotificationManager = lookUp<PushNotificationManager>(root);
  rateManager = lookUp<RateManager>(root);
  requestManager = lookUp<RequestManager>(root);
  settingManager = lookUp<SettingManager>(root, true);  // the settings panel starts hidden
  soundManager = lookUp<SoundManager>(root);
  vibrationManager = lookUp<VibrationManager>(root);

  kw::Preferences& prefs = engine().preferences();
  // Counted before the checks, so the number they read includes this launch.
  prefs.setInt(PLAYER_LAUNCH_COUNT, AddSaturated(prefs.getInt(PLAYER_LAUNCH_COUNT, 0), 1));
  CheckMmpLaunchCountEvent();
  CheckMmpRetentionEvent();

  if (engine().app().installMode == kw::InstallMode::Store && qvConfig) {
    // Changes the loaded configuration object in memory, so debug logging set in the file has no
    // effect in a store install.
    qvConfig->activeLogs = static_cast<QVLogCategories>(0);
    qvConfig->ABDebugLog = false;
  }
  if (!qvConfig) kw::log::error("[ZezoDuvuz] QVManager : no configuration \"QVConfigData\"", this);
  kw::log::info("[ZezoDuvuz] QVManager : Initialize !");
}

void QVManager::CheckMmpLaunchCountEvent() {
  // Matches one launch exactly: a stored 19 becomes 20 in awake and arms the event, while 21 no
  // longer does.
  if (GetPlayerLaunchCount() != 20 || !mmpManager) return;
  MmpManager* mmp = mmpManager.get();
  mmp->OnMmpsInit.add(*mmp, [mmp] { mmp->SendEvent("20_game_launch"); });
}

// Also records the first day: on the first launch no mark is set, so the retention test runs and
// GetPlayerFirstDay writes today's date.
void QVManager::CheckMmpRetentionEvent() {
  const int day = 1;
  if (IsTodayEventSent(day)) return;
  if (!IsPlayerRetentionDay(day)) return;
  if (mmpManager) {
    MmpManager* mmp = mmpManager.get();
    mmp->OnMmpsInit.add(*mmp, [mmp] { mmp->SendEvent("retention_d" + std::to_string(day)); });
  }
  // Later launches on the same day find this mark and stop at the first check.
  engine().preferences().setInt(PLAYER_RETENTION_D + std::to_string(day), 1);
}

std::string QVManager::GetPlayerFirstDay() {
  kw::Preferences& prefs = engine().preferences();
  // "NoDate" stands for a missing entry. Once a real date is written it is returned unchanged from
  // then on.
  std::string first = prefs.getString(PLAYER_FIRST_DAY, "NoDate");
  if (first == "NoDate") {
    first = shortDate(todayUtc());
    prefs.setString(PLAYER_FIRST_DAY, first);
  }
  return first;
}

bool QVManager::IsPlayerRetentionDay(int day) {
  // A first day that no longer parses (edited by hand) can never give a retention day.
  std::optional<sys_days> first = parseShortDate(GetPlayerFirstDay());
  if (!first) return false;
  // True on that one calendar day and not after it: a first day of 01/31/2024 with day 1 matches
  // 02/01/2024 only.
  return shortDate(*first + std::chrono::days{day}) == shortDate(todayUtc());
}

// The mark belongs to the retention day number, not to a calendar date, and is not cleared here.
bool QVManager::IsTodayEventSent(int day) const {
  return engine().preferences().getInt(PLAYER_RETENTION_D + std::to_string(day), 0) == 1;
}

void QVManager::OnGameStarted(int level) {
  // A second start before the finish is ignored, so a game is reported and counted once.
  if (_hasGameStarted) return;
  _hasGameStarted = true;
  if (analyticsManager) analyticsManager->OnGameStarted(level);
  kw::Preferences& prefs = engine().preferences();
  prefs.setInt(PLAYER_GAME_COUNT, AddSaturated(prefs.getInt(PLAYER_GAME_COUNT, 0), 1));
}

void QVManager::OnGameFinished(bool levelComplete, float score) {
  // A finish without a start is dropped; clearing the flag lets the next start count again.
  if (!_hasGameStarted) return;
  _hasGameStarted = false;
  if (analyticsManager) analyticsManager->OnGameFinished(levelComplete, score);
  if (dataManager) dataManager->IncrementLevelPlayed(levelComplete);
}

// First of all managers: the others reach their siblings through its members, and its
// milestone listeners are armed before the attribution services start.
KW_REGISTER_COMPONENT(QVManager) { type.order(-100).field("qvConfig", &QVManager::qvConfig); }

}  // namespace Quorvel::ZezoDuvuz
