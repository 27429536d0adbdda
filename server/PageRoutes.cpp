// GET /: a read-only page of the stored sessions, newest first, with their games and a few
// totals. Every stored text came from a client, so all of it is escaped.
#include <httplib.h>

#include <cstdio>
#include <memory>
#include <string>

#include "server/Routes.h"
#include "server/SessionStore.h"

namespace server {
namespace {

// Limits the table rows; the session total is compared with it to decide whether the page mentions
// the cut.
constexpr int kRowsShown = 200;

// Quotes are replaced as well because the result also goes into a double-quoted attribute. The
// single pass over the input keeps the ampersands it writes from being escaped again: "a&b"
// becomes "a&amp;b".
std::string escape(const std::string& s) {
  std::string out;
  out.reserve(s.size());
  for (char c : s) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      case '\'':
        out += "&#39;";
        break;
      default:
        out += c;
    }
  }
  return out;
}

// 12340 ms gives "12.3 s". Even the largest int64_t value needs about 20 characters, so the buffer
// holds any input.
std::string seconds(int64_t ms) {
  char b[32];
  std::snprintf(b, sizeof b, "%.1f s", static_cast<double>(ms) / 1000.0);
  return b;
}

std::string page(SessionStore& store) {
  const SessionTotals t = store.totals();
  std::string h =
      "<!DOCTYPE html>\n<html lang=\"en\"><head><meta charset=\"utf-8\"><title>Knitwalk sessions</title>\n"
      "<style>body{font-family:sans-serif;margin:2em;color:#222}table{border-collapse:collapse}"
      "td,th{border:1px solid #ccc;padding:.3em .6em;text-align:left;vertical-align:top}"
      "th{background:#f3ece4}dl{display:flex;gap:2em}dt{font-size:.8em;color:#666}dd{margin:0;font-size:1.6em}"
      ".WIN{color:#187a2f}.LOSE{color:#b02a2a}.START{color:#777}</style></head><body>\n"
      "<h1>Knitwalk sessions</h1>\n<dl>";
  // Inserts its arguments unescaped, so pass only literals and numbers formatted here, never
  // stored text.
  auto total = [&](const char* id, const char* label, const std::string& value) {
    h += "<div><dt>" + std::string(label) + "</dt><dd id=\"" + id + "\">" + value + "</dd></div>";
  };
  total("total-sessions", "Sessions", std::to_string(t.sessions));
  total("total-won", "Games won", std::to_string(t.gamesWon));
  total("total-lost", "Games lost", std::to_string(t.gamesLost));
  total("median-playtime", "Median session playtime", seconds(t.medianPlaytime));
  h += "</dl>\n";
  const auto sessions = store.recent(kRowsShown);
  if (sessions.empty()) {
    h += "<p id=\"no-sessions\">No session stored yet.</p>\n";
  } else {
    // With 250 sessions stored the note appears; with exactly 200 the table is complete and it
    // does not.
    if (t.sessions > kRowsShown) h += "<p>The newest " + std::to_string(kRowsShown) + " sessions.</p>\n";
    h += "<table id=\"sessions\"><thead><tr><th>Received (UTC)</th><th>Session</th><th>Version</th>"
         "<th>Sample</th><th>First launch</th><th>Unfinished</th><th>Won</th><th>Lost</th><th>Playtime</th>"
         "<th>Games</th></tr></thead><tbody>\n";
    for (const StoredSession& s : sessions) {
      // Stored text goes through escape, while counts and times are formatted from numbers and
      // need none. A new text column must be escaped too.
      h += "<tr class=\"session\"><td>" + escape(s.receivedAt) + "</td><td class=\"key\">" + escape(s.key) +
           "</td><td>" + escape(s.gameVersion) + "</td><td>" + escape(s.abTesting) + "</td><td>" +
           (s.isFirst ? "yes" : "no") + "</td><td>" + std::to_string(s.nbStart) + "</td><td>" +
           std::to_string(s.nbWin) + "</td><td>" + std::to_string(s.nbLose) + "</td><td>" + seconds(s.playtime) +
           "</td><td class=\"games\">";
      for (size_t i = 0; i < s.games.size(); ++i) {
        const StoredGame& g = s.games[i];
        if (i) h += ", ";
        // The status serves twice, as the visible word and as a class name that picks the colour:
        // WIN, LOSE and START have style rules above, and another status keeps the default colour.
        h += "<span class=\"game " + escape(g.status) + "\">level " + std::to_string(g.level) + " " + escape(g.status) +
             " " + seconds(g.playtime) + "</span>";
      }
      h += "</td></tr>\n";
    }
    h += "</tbody></table>\n";
  }
  h += "</body></html>\n";
  return h;
}

}  // namespace

bool registerPageRoutes(httplib::Server& http, ServerContext& context) {
  // Shared ownership keeps the store alive in the handler after this function returns, and lets
  // the handler be copied, which std::function requires.
  auto store = std::make_shared<SessionStore>(context.db);
  http.Get("/", [store](const httplib::Request&, httplib::Response& res) {
    // The policy blocks scripts, images and outside resources and allows just the inline style
    // block in the head. Adding a script or an image to the page means changing it here too.
    res.set_header("Content-Security-Policy", "default-src 'none'; style-src 'unsafe-inline'");
    res.set_content(page(*store), "text/html; charset=utf-8");
  });
  return true;
}

}  // namespace server
