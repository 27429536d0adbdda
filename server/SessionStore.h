#pragma once
// The stored analytics sessions: one row per session key (a repeated upload of the same
// session is recognised and left as it was), its games, and the figures the page shows.
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "server/Database.h"

namespace server {

struct StoredGame {
  int64_t level = 0;
  std::string status;
  int64_t playtime = 0;  ///< ms
};

struct StoredSession {
  int64_t id = 0;  ///< order of arrival; pages are cut by it
  std::string key;
  std::string receivedAt;  ///< UTC, "YYYY-MM-DD HH:MM:SS"
  std::string gameVersion, abTesting;
  bool isFirst = false;
  int64_t nbStart = 0, nbWin = 0, nbLose = 0;
  int64_t playtime = 0;           ///< ms
  std::vector<StoredGame> games;  ///< the first ones, up to the limit asked for
  int64_t gameCount = 0;          ///< all of them
};

struct SessionTotals {
  int64_t sessions = 0;
  int64_t gamesWon = 0;
  int64_t gamesLost = 0;
  int64_t medianPlaytime = 0;  ///< ms, of the sessions; the lower middle one for an even count
};

class SessionStore {
 public:
  explicit SessionStore(Database& db) : db_(db) {}
  /// Creates the tables when missing.
  bool prepare();
  enum class Insert { Stored, Duplicate, Failed };
  /// Stores a validated upload once per session key.
  Insert insert(const nlohmann::json& app, const std::string& body);
  /// Newest first, at most `limit`, older than the session `before` (0: from the newest),
  /// each with its first `games` games.
  std::vector<StoredSession> recent(int limit, int64_t before = 0, int games = 20);
  /// Computed by the database; nothing is read into memory per session.
  SessionTotals totals();

 private:
  Database& db_;
};

}  // namespace server
