/*
 * Collects what happens during a play session and delivers it to the game server as JSON. Frame
 * times and the running game's clock are kept beside the record, while events and games go
 * straight into it. SessionEnd() turns the counters into totals, stores the document in the queue
 * and only then uploads it. A reply that names the session's key removes the entry and lets the
 * next one go. The queue exists from start() on; a record can be opened earlier by an event, and
 * start() then keeps it.
 */
#include "sdk/AnalyticsManager.h"

#include <cmath>
#include <cstdio>
#include <random>
#include <set>

#include "ads/AdsManager.h"
#include "platform/ComponentRegistry.h"
#include "platform/Engine.h"
#include "platform/Json.h"
#include "platform/Log.h"
#include "platform/net/HttpClient.h"
#include "platform/net/Outbox.h"
#include "sdk/MmpManager.h"
#include "sdk/PushNotificationManager.h"
#include "sdk/QVConfig.h"
#include "sdk/QVManager.h"
#include "sdk/RequestManager.h"
#include "sdk/TenjinManager.h"

namespace Quorvel::ZezoDuvuz {

namespace {

// Session keys must differ between launches even when a run is seeded for repeatability
// (the server keeps one session per key), so they come from the system's entropy.
std::string uuid4() {
  // Both generators are static, so the seed, built from two 32-bit draws, is taken once per
  // process and later keys continue the same sequence.
  static std::random_device device;
  static std::mt19937_64 gen((static_cast<uint64_t>(device()) << 32) ^ device());
  unsigned char b[16];
  for (int i = 0; i < 16; i += 8) {
    const uint64_t v = gen();
    for (int k = 0; k < 8; ++k) b[i + k] = static_cast<unsigned char>(v >> (k * 8));
  }
  // These bits mark a version 4, RFC variant UUID: the high nibble of byte 6 becomes 4 (0xab turns
  // into 0x4b) and the top two bits of byte 8 become 10 (0xff turns into 0xbf).
  b[6] = static_cast<unsigned char>((b[6] & 0x0f) | 0x40);
  b[8] = static_cast<unsigned char>((b[8] & 0x3f) | 0x80);
  // 32 hex digits, 4 hyphens and the terminating null make 37.
  char out[37];
  std::snprintf(out, sizeof out, "%02x%02x%02x%02x-%02x%02x-%02x%02x-%02x%02x-%02x%02x%02x%02x%02x%02x", b[0], b[1],
                b[2], b[3], b[4], b[5], b[6], b[7], b[8], b[9], b[10], b[11], b[12], b[13], b[14], b[15]);
  return out;
}

// Nearest integer, an exact half to the even neighbour (the default rounding mode).
float roundEven(float v) { return std::nearbyint(v); }

float rate(int frames, float seconds) {
  if (frames == 0 || seconds == 0.0f) return 0.0f;
  return roundEven(static_cast<float>(frames) / seconds);
}

// The game server answers a session it took with a JSON object naming its key; a 2xx page
// from anything between (a captive portal, a proxy) does not take it.
bool takenByGameServer(const kw::HttpResult& r, const std::string& key) {
  // An empty key is refused before the comparison, so an entry without a key can't be matched by a
  // reply without one.
  if (!r.succeeded() || key.empty()) return false;
  const kw::JsonDocument reply = kw::JsonDocument::parse(r.body);
  return reply.ok() && reply.root().isObject() && reply.root().get("key").asString() == key;
}

}  // namespace

/// The sessions waiting for the game server to take them, shared with the uploads in flight
/// so that a reply arriving during the quit still clears its entry.
struct AnalyticsManager::Queue {
  Queue(std::filesystem::path folder, size_t limit) : box(std::move(folder), limit) {}
  kw::Outbox box;
  // Ids in flight. The size enforces UPLOADS_AT_ONCE, and membership keeps an entry from being
  // sent twice at the same time.
  std::set<std::string> sending;
};

AnalyticsManager::AnalyticsManager() = default;
AnalyticsManager::~AnalyticsManager() = default;

// The cast cuts towards zero: 12.3456 s give 12345 ms.
int AnalyticsManager::PlaytimeSince(double t) const { return static_cast<int>((engine().time().time - t) * 1000.0); }

int AnalyticsManager::GetPlaytime(float t) const { return PlaytimeSince(t); }

// Pools frames and seconds before dividing, so the longer part weighs more: 600 frames in 10 s and
// 30 frames in 1 s give 630 / 11, rounded to 57, not the mean of 60 and 30.
float AnalyticsManager::GetFps() const { return rate(_fpsNoAdsNb + _fpsAdsNb, _fpsNoAdsTime + _fpsAdsTime); }
float AnalyticsManager::GetFpsNoAds() const { return rate(_fpsNoAdsNb, _fpsNoAdsTime); }
float AnalyticsManager::GetFpsAds() const { return rate(_fpsAdsNb, _fpsAdsTime); }

std::string AnalyticsManager::GetMMP() const {
  QVManager* qv = qvManager();
  if (!qv || !qv->qvConfig) return "";
  // Tested first, so it wins when both switches are on.
  if (qv->qvConfig->MmpAdjust) return "ADJUST";
  if (qv->qvConfig->MmpTenjin) return "TENJIN";
  return "";
}

std::string AnalyticsManager::GetAppJson() const { return kw::toJson(_appData); }
std::string AnalyticsManager::GetSessionJson() { return kw::toJson(GetSession()); }

void AnalyticsManager::DebugSession() {
  // The flag is tested before the JSON is built, because GetSessionJson() would open a session
  // when there is none.
  if (SHOW_DEBUG) kw::log::info("DebugSession " + GetSessionJson());
}

std::string AnalyticsManager::GetUrlEmpty(const std::string& action) const {
  QVManager* qv = qvManager();
  return qv && qv->requestManager ? qv->requestManager->GetUrlEmpty("analytics/" + action) : "";
}

size_t AnalyticsManager::QueuedCount() const { return _queue ? _queue->box.size() : 0; }

// The reference points into the optional, so it must not be kept past SessionEnd(), which resets
// the record.
AnalyticsManager::SessionData& AnalyticsManager::GetSession() {
  if (!_appData.session) {
    _appData.session.emplace();
    _sessionPlaytime = engine().time().time;
    _appData.session->key = uuid4();
    _appData.session->bundleID = engine().app().identifier;
    _appData.session->mmp = GetMMP();
    _appData.session->mediation = "APPLOVIN";
    _appData.session->installerName = engine().app().installerName;
  }
  // Refreshed on each call, not only at creation, so attribution data that arrives later still
  // reaches an open record.
  QVManager* qv = qvManager();
  if (qv && qv->mmpManager && qv->mmpManager->tenjinManager)
    _appData.session->tenjin = qv->mmpManager->tenjinManager->tenjinData;
  return *_appData.session;
}

void AnalyticsManager::SessionStart() {
  if (_appData.session) return;
  GetSession();
  DebugSession();
}

void AnalyticsManager::start() {
  QVManager* qv = qvManager();
  RequestManager* requests = qv ? qv->requestManager.get() : nullptr;
  const kw::AppInfo& app = engine().app();
  _appData.device_key = requests ? requests->GetDeviceKey() : app.deviceUniqueIdentifier;
  _appData.device_advertising_id = requests ? requests->GetDeviceAdvertisingId() : "";
  _appData.device_model = app.deviceModel;
  _appData.device_os_version = app.operatingSystem;
  _appData.device_memory_size = app.systemMemoryMB;
  _appData.device_processor_count = app.processorCount;
  _appData.device_processor_frequency = app.processorFrequencyMHz;
  _appData.device_processor_type = app.processorType;
  _appData.device_platform = requests ? requests->GetDevicePlatform() : 2;
  // An unset game key goes out as null, like every unset text of the record.
  if (qv && qv->qvConfig) _appData.game_key = qv->qvConfig->gameQvId;
  _appData.game_version = requests ? requests->GetGameVersion() : app.version;
  _appData.game_ab_testing = requests ? requests->GetGameAbTesting() : "";
  _appData.sdk_version = QVConfig::VERSION;

  // Without a data folder (tests, throwaway runs) the queue lives in memory.
  const auto& dataDir = engine().settings().dataDir;
  _queue =
      std::make_shared<Queue>(dataDir.empty() ? std::filesystem::path() : dataDir / "analytics-queue", QUEUE_LIMIT);
  // Comes after the identification fields and the queue are set. A record already opened by an
  // early event keeps its key, clock and counts.
  SessionStart();
  _onStart = true;
  SendQueued();
}

void AnalyticsManager::update() {
  const float dt = engine().time().unscaledDeltaTime;
  // The first frames count as load time only, so a slow start-up doesn't pull down the frame
  // rates. With TIME_LOAD_NB at 10, the eleventh frame is the first one measured.
  if (_timeNb < TIME_LOAD_NB) {
    _timeLoad += dt;
    _timeNb += 1;
    return;
  }
  QVManager* qv = qvManager();
  const bool adVisible =
      qv && qv->adsManager && (qv->adsManager->rewardedVisible || qv->adsManager->interstitialVisible);
  if (adVisible) {
    _fpsAdsTime += dt;
    _fpsAdsNb += 1;
  } else {
    _fpsNoAdsTime += dt;
    _fpsNoAdsNb += 1;
  }
}

void AnalyticsManager::onApplicationPause(bool paused) {
  // A pause before start() is ignored, since the identification fields and the queue are not there
  // yet. Later, a pause closes the record and a return opens one with a new key.
  if (!_onStart) return;
  if (paused) {
    SessionEnd();
  } else {
    SessionStart();
    SendQueued();
  }
}

void AnalyticsManager::onApplicationQuit() {
  // If a pause has already closed the session, SessionEnd() finds no record and nothing is queued
  // twice.
  BaseManager::onApplicationQuit();
  SessionEnd();
}

void AnalyticsManager::AddEvent(const std::string& key, int amount) {
  // A key seen for the first time starts at 0 in the map, so no event has to be declared
  // beforehand.
  GetSession().events[key] += amount;
  DebugSession();
}

void AnalyticsManager::AddCustomEvent(int key, int amount) {
  if (key < 0 || key > 15) return;
  AddEvent("custom_event_" + std::to_string(key), amount);
}

void AnalyticsManager::SessionEnd() {
  if (!_appData.session) return;
  QVManager* qv = qvManager();
  RequestManager* requests = qv ? qv->requestManager.get() : nullptr;
  // Read again here because the id may have changed since start().
  if (requests) _appData.device_advertising_id = requests->GetDeviceAdvertisingId();
  SessionData& s = *_appData.session;
  s.is_first = qv && qv->IsFirstTimeAppLaunched();
  s.is_consent_flow_shown = qv && qv->adsManager && qv->adsManager->isConsentFlowShown;
  s.consent_flow_status = qv && qv->adsManager ? qv->adsManager->consentFlowStatus : 0;
  s.playtime = PlaytimeSince(_sessionPlaytime);
  s.time_load = static_cast<int>(roundEven(_timeLoad));
  s.time_ads = static_cast<int>(roundEven(_fpsAdsTime));
  s.time_no_ads = static_cast<int>(roundEven(_fpsNoAdsTime));
  s.fps = static_cast<int>(GetFps());
  s.fps_ads = static_cast<int>(GetFpsAds());
  s.fps_no_ads = static_cast<int>(GetFpsNoAds());
  s.app_tracking_status = "";
  s.push_notif_status = qv && qv->pushNotificationManager ? qv->pushNotificationManager->GetStatus() : "";
  // A game still running gets its time up to now and keeps the status "START". Finished games have
  // another status, and games replaced by a new one had their time set in OnGameStarted().
  if (!s.games.empty() && s.games.back().playtime == 0 && s.games.back().status == "START")
    s.games.back().playtime = PlaytimeSince(_gamePlaytime);

  // The session is on disk before the upload starts: a kill during the upload, a refused
  // connection or an error reply leaves it for the next launch or resume.
  if (requests && requests->HasServer() && _queue) {
    const std::string id = _queue->box.push(GetAppJson());
    Upload(id);
  }
  DebugSession();
  // Reset only after the record was serialized. The game index goes with it, as it points into the
  // dropped list; a finish reported later for that game is then ignored.
  _appData.session.reset();
  _gameD.reset();
}

void AnalyticsManager::SendQueued() {
  QVManager* qv = qvManager();
  if (!_queue || !qv || !qv->requestManager || !qv->requestManager->HasServer()) return;
  // Upload() adds to the ids in flight, so the limit is tested again before each entry.
  for (const std::string& id : _queue->box.ids()) {
    if (_queue->sending.size() >= UPLOADS_AT_ONCE) return;
    if (!_queue->sending.count(id)) Upload(id);
  }
}

void AnalyticsManager::Upload(const std::string& id) {
  if (_queue->sending.size() >= UPLOADS_AT_ONCE) return;  // stays queued; sent when one is taken
  // Both callers have checked the request manager, which is used below without a test.
  QVManager* qv = qvManager();
  const std::string body = _queue->box.read(id);
  if (body.empty()) return;
  // Taken from the stored document, not from the current record: the entry may come from an
  // earlier launch.
  const std::string key = kw::JsonDocument::parse(body).root().get("session").get("key").asString();
  std::shared_ptr<Queue> queue = _queue;
  // Marked before the request is made, so the callback always finds the id to erase, however early
  // it runs.
  queue->sending.insert(id);
  kw::Ref<AnalyticsManager> self(this);
  auto transfer = qv->requestManager->Post(
      GetUrlEmpty("session"), body,
      [queue, id, key, self](const kw::HttpTransfer& t) {
        queue->sending.erase(id);
        // A failed upload frees its slot but starts no other, so an unreachable server is not
        // called in a loop. The entry waits for a later SendQueued().
        if (!takenByGameServer(t.result(), key)) return;
        queue->box.remove(id);
        if (self) self->SendQueued();
      },
      UPLOAD_REPLY_LIMIT);
  // Without a transfer the slot has to be freed here, or it would count against the limit for the
  // rest of the run.
  if (!transfer) queue->sending.erase(id);
}

void AnalyticsManager::OnGameStarted(int level) {
  SessionData& session = GetSession();
  // A game replaced without a finish gets its duration now, before the clock below is restarted;
  // its status stays "START".
  if (_gameD && *_gameD < session.games.size()) session.games[*_gameD].playtime = PlaytimeSince(_gamePlaytime);
  GameData game;
  game.level = level;
  _gamePlaytime = engine().time().time;
  session.games.push_back(game);
  // An index rather than a pointer, because a later push_back may move the games in memory.
  _gameD = session.games.size() - 1;
  session.nb_start += 1;
  DebugSession();
}

void AnalyticsManager::OnGameFinished(bool win, float score) {
  // With no game in progress nothing is counted, so a finish reported twice counts once.
  if (!_gameD || !_appData.session || *_gameD >= _appData.session->games.size()) return;
  SessionData& session = *_appData.session;
  GameData& game = session.games[*_gameD];
  game.score = score;
  game.playtime = PlaytimeSince(_gamePlaytime);
  // Leaves the count of unfinished games: three starts and two finishes give 1.
  session.nb_start -= 1;
  if (win) {
    game.status = "WIN";
    session.nb_win += 1;
  } else {
    game.status = "LOSE";
    session.nb_lose += 1;
  }
  _gameD.reset();
  DebugSession();
}

KW_REGISTER_COMPONENT(AnalyticsManager) {}

}  // namespace Quorvel::ZezoDuvuz
