#include "sdk/AnalyticsManager.h"

#include <cstdio>

#include "platform/ComponentRegistry.h"
#include "platform/Engine.h"
#include "sdk/MmpManager.h"
#include "sdk/QVManager.h"
#include "sdk/TenjinManager.h"

namespace Quorvel::ZezoDuvuz {

namespace {
std::string uuid4(kw::Random& random) {
  unsigned char b[16];
  for (auto& c : b) c = static_cast<unsigned char>(random.range(0, 256));
  b[6] = static_cast<unsigned char>((b[6] & 0x0f) | 0x40);
  b[8] = static_cast<unsigned char>((b[8] & 0x3f) | 0x80);
  char out[37];
  std::snprintf(out, sizeof out, "%02x%02x%02x%02x-%02x%02x-%02x%02x-%02x%02x-%02x%02x%02x%02x%02x%02x", b[0], b[1],
                b[2], b[3], b[4], b[5], b[6], b[7], b[8], b[9], b[10], b[11], b[12], b[13], b[14], b[15]);
  return out;
}
}  // namespace

int AnalyticsManager::PlaytimeSince(double t) const { return static_cast<int>((engine().time().time - t) * 1000.0); }

std::string AnalyticsManager::GetMMP() const {
  QVManager* qv = qvManager();
  if (!qv || !qv->qvConfig) return "";
  if (qv->qvConfig->MmpAdjust) return "ADJUST";
  if (qv->qvConfig->MmpTenjin) return "TENJIN";
  return "";
}

AnalyticsManager::SessionData& AnalyticsManager::GetSession() {
  if (!_session) {
    _session = std::make_unique<SessionData>();
    _sessionPlaytime = engine().time().time;
    _session->key = uuid4(engine().random());
    _session->bundleID = engine().app().identifier;
    _session->mmp = GetMMP();
    _session->mediation = "APPLOVIN";
    _session->installerName = engine().app().installerName;
  }
  QVManager* qv = qvManager();
  if (qv && qv->mmpManager && qv->mmpManager->tenjinManager)
    _session->tenjin = qv->mmpManager->tenjinManager->tenjinData;
  return *_session;
}

void AnalyticsManager::OnGameStarted(int level) {
  SessionData& session = GetSession();
  if (_gameD && *_gameD < session.games.size()) session.games[*_gameD].playtime = PlaytimeSince(_gamePlaytime);
  GameData game;
  game.level = level;
  _gamePlaytime = engine().time().time;
  session.games.push_back(game);
  _gameD = session.games.size() - 1;
  session.nb_start += 1;
}

void AnalyticsManager::OnGameFinished(bool win, float score) {
  if (!_gameD || !_session || *_gameD >= _session->games.size()) return;
  GameData& game = _session->games[*_gameD];
  game.score = score;
  game.playtime = PlaytimeSince(_gamePlaytime);
  _session->nb_start -= 1;
  if (win) {
    game.status = "WIN";
    _session->nb_win += 1;
  } else {
    game.status = "LOSE";
    _session->nb_lose += 1;
  }
  _gameD.reset();
}

KW_REGISTER_COMPONENT(AnalyticsManager) {}

}  // namespace Quorvel::ZezoDuvuz
