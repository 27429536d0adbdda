/*
 * Writes uploaded sessions to SQLite and reads them back for the page. prepare() must have created
 * the tables before the other methods can work. insert() stores a session and its games in one
 * transaction, keyed by the session key, and recent() and totals() only read. Each method holds
 * the database's mutex from start to end, so none of them may call another on the same connection:
 * the mutex is not recursive.
 */
#include "server/SessionStore.h"

#include <mutex>

namespace server {
namespace {

// A field that is missing or not a string becomes an empty string, so these columns get "" and not
// NULL.
std::string textOr(const nlohmann::json& v, const char* name) {
  auto it = v.find(name);
  return it != v.end() && it->is_string() ? it->get<std::string>() : std::string();
}

}  // namespace

bool SessionStore::prepare() {
  std::lock_guard lock(db_.mutex());
  // The primary key on `key` is what makes a repeated upload detectable in insert(). The table
  // keeps SQLite's implicit rowid, which recent() uses as the order of arrival. The two indexes
  // serve totals(): one gives the playtimes in sorted order, the other counts games by status.
  return db_.exec(
      "CREATE TABLE IF NOT EXISTS sessions ("
      "  key TEXT PRIMARY KEY, received_at TEXT NOT NULL DEFAULT (datetime('now')),"
      "  device_key TEXT, game_key TEXT, game_version TEXT, ab_testing TEXT, is_first INTEGER NOT NULL,"
      "  nb_start INTEGER NOT NULL, nb_win INTEGER NOT NULL, nb_lose INTEGER NOT NULL,"
      "  playtime INTEGER NOT NULL, body TEXT NOT NULL);"
      "CREATE TABLE IF NOT EXISTS games ("
      "  session_key TEXT NOT NULL REFERENCES sessions(key), position INTEGER NOT NULL,"
      "  level INTEGER NOT NULL, score REAL NOT NULL, status TEXT NOT NULL, playtime INTEGER NOT NULL,"
      "  PRIMARY KEY (session_key, position));"
      "CREATE INDEX IF NOT EXISTS sessions_playtime ON sessions(playtime);"
      "CREATE INDEX IF NOT EXISTS games_status ON games(status);");
}

SessionStore::Insert SessionStore::insert(const nlohmann::json& app, const std::string& body) {
  // Fields are read without checks from here on, so `app` must have passed
  // validateSessionUpload(): a missing one in a const object is undefined behaviour, a wrong type
  // throws.
  const nlohmann::json& s = app["session"];
  const std::string key = s["key"].get<std::string>();
  // Held through the whole transaction, which belongs to the connection: statements of another
  // request would otherwise become part of it and be undone by its rollback.
  std::lock_guard lock(db_.mutex());
  db_.exec("BEGIN IMMEDIATE");
  Statement row(db_,
                "INSERT OR IGNORE INTO sessions (key, device_key, game_key, game_version, ab_testing, is_first,"
                " nb_start, nb_win, nb_lose, playtime, body) VALUES (?,?,?,?,?,?,?,?,?,?,?)");
  row.bind(1, key)
      .bind(2, textOr(app, "device_key"))
      .bind(3, textOr(app, "game_key"))
      .bind(4, textOr(app, "game_version"))
      .bind(5, textOr(app, "game_ab_testing"))
      .bind(6, int64_t{s["is_first"].get<bool>()})
      .bind(7, s["nb_start"].get<int64_t>())
      .bind(8, s["nb_win"].get<int64_t>())
      .bind(9, s["nb_lose"].get<int64_t>())
      .bind(10, s["playtime"].get<int64_t>())
      .bind(11, body);
  if (!row.run()) {
    db_.exec("ROLLBACK");
    return Insert::Failed;
  }
  // OR IGNORE makes a known key succeed without adding a row, so the change count tells it from a
  // new one. This has to be asked before the games are inserted, as they would change the count.
  if (db_.changes() == 0) {
    db_.exec("ROLLBACK");
    return Insert::Duplicate;
  }
  const nlohmann::json& games = s["games"];
  // The index in the upload becomes `position`, which keeps the order of play for recent() and
  // makes the key of each game unique within its session.
  for (size_t i = 0; i < games.size(); ++i) {
    Statement g(db_, "INSERT INTO games (session_key, position, level, score, status, playtime) VALUES (?,?,?,?,?,?)");
    g.bind(1, key)
        .bind(2, static_cast<int64_t>(i))
        .bind(3, games[i]["level"].get<int64_t>())
        .bind(4, games[i]["score"].get<double>())
        .bind(5, games[i]["status"].get<std::string>())
        .bind(6, games[i]["playtime"].get<int64_t>());
    // One failing game undoes the session row too, so a retry with the same key is not mistaken
    // for a duplicate.
    if (!g.run()) {
      db_.exec("ROLLBACK");
      return Insert::Failed;
    }
  }
  return db_.exec("COMMIT") ? Insert::Stored : Insert::Failed;
}

std::vector<StoredSession> SessionStore::recent(int limit, int64_t before, int games) {
  std::lock_guard lock(db_.mutex());
  std::vector<StoredSession> out;
  // ?1 appears twice but is bound once; the value 0 switches the filter off. Paging by rowid, not
  // by an offset, keeps a page's border in place while new sessions arrive. The subquery counts
  // all games, whatever `games` limits below.
  Statement q(db_,
              "SELECT rowid, key, received_at, game_version, ab_testing, is_first, nb_start, nb_win, nb_lose,"
              " playtime, (SELECT count(*) FROM games WHERE session_key = sessions.key)"
              " FROM sessions WHERE ?1 = 0 OR rowid < ?1 ORDER BY rowid DESC LIMIT ?2");
  q.bind(1, before).bind(2, int64_t{limit});
  while (q.step()) {
    StoredSession s;
    s.id = q.integer(0);
    s.key = q.text(1);
    s.receivedAt = q.text(2);
    s.gameVersion = q.text(3);
    s.abTesting = q.text(4);
    s.isFirst = q.integer(5) != 0;
    s.nbStart = q.integer(6);
    s.nbWin = q.integer(7);
    s.nbLose = q.integer(8);
    s.playtime = q.integer(9);
    s.gameCount = q.integer(10);
    out.push_back(std::move(s));
  }
  // One small query per session found, so the cost is bounded by `limit`, and a session with
  // thousands of games still loads only the first `games`.
  for (StoredSession& s : out) {
    Statement g(db_, "SELECT level, status, playtime FROM games WHERE session_key = ? ORDER BY position LIMIT ?");
    g.bind(1, s.key).bind(2, int64_t{games});
    while (g.step()) s.games.push_back({g.integer(0), g.text(1), g.integer(2)});
  }
  return out;
}

SessionTotals SessionStore::totals() {
  std::lock_guard lock(db_.mutex());
  SessionTotals t;
  {
    Statement q(db_,
                "SELECT (SELECT count(*) FROM sessions), (SELECT count(*) FROM games WHERE status = 'WIN'),"
                " (SELECT count(*) FROM games WHERE status = 'LOSE')");
    if (q.step()) {
      t.sessions = q.integer(0);
      t.gamesWon = q.integer(1);
      t.gamesLost = q.integer(2);
    }
  }
  // With no sessions there is no middle, and the median stays 0.
  if (t.sessions > 0) {
    Statement m(db_, "SELECT playtime FROM sessions ORDER BY playtime LIMIT 1 OFFSET ?");
    // The offset counts from 0: for playtimes 10, 20, 30, 40 it is (4 - 1) / 2 = 1, giving 20, the
    // lower middle; for five sessions it is 2, the exact middle.
    m.bind(1, (t.sessions - 1) / 2);
    if (m.step()) t.medianPlaytime = m.integer(0);
  }
  return t;
}

}  // namespace server
