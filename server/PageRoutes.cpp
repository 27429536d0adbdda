// GET /: a read-only page of the stored sessions, newest first and a page at a time
// (/?before=N for older ones), with their first games and the totals of all of them. Every stored text came from a
// client, so all of it is escaped.
#include <httplib.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "server/Database.h"
#include "server/Routes.h"
#include "server/SessionStore.h"

namespace server {
namespace {

// Sessions a page shows, and games shown per session; a stored session may hold thousands.
constexpr int kRowsShown = 50;
constexpr int kGamesShown = 20;

// Covers both element text and quoted attribute values, since the quote characters are replaced
// too; row() relies on that when it puts a game's status inside class="...". Each input character
// is looked at once, so the ampersands of the entities written to `out` are not escaped again.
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

// Milliseconds to seconds with one decimal: 1500 gives "1.5 s". Even the largest int64_t fits the
// 32 bytes.
std::string seconds(int64_t ms) {
  char b[32];
  std::snprintf(b, sizeof b, "%.1f s", static_cast<double>(ms) / 1000.0);
  return b;
}

// Leaves the body element open: the route appends the table's opening or a notice to this text,
// and writePart() closes the document at the end.
std::string head(const SessionTotals& t) {
  std::string h =
      "<!DOCTYPE html>\n<html lang=\"en\"><head><meta charset=\"utf-8\"><title>Knitwalk sessions</title>\n"
      "<style>body{font-family:sans-serif;margin:2em;color:#222}table{border-collapse:collapse}"
      "td,th{border:1px solid #ccc;padding:.3em .6em;text-align:left;vertical-align:top}"
      "th{background:#f3ece4}dl{display:flex;gap:2em}dt{font-size:.8em;color:#666}dd{margin:0;font-size:1.6em}"
      ".WIN{color:#187a2f}.LOSE{color:#b02a2a}.START{color:#777}</style></head><body>\n"
      "<h1>Knitwalk sessions</h1>\n<dl>";
  // `value` goes in unescaped, which holds because the calls below pass only formatted numbers.
  // Text from a client would need escape() first.
  auto total = [&](const char* id, const char* label, const std::string& value) {
    h += "<div><dt>" + std::string(label) + "</dt><dd id=\"" + id + "\">" + value + "</dd></div>";
  };
  total("total-sessions", "Sessions", std::to_string(t.sessions));
  total("total-won", "Games won", std::to_string(t.gamesWon));
  total("total-lost", "Games lost", std::to_string(t.gamesLost));
  total("median-playtime", "Median session playtime", seconds(t.medianPlaytime));
  h += "</dl>\n";
  return h;
}

// Free text from the upload passes through escape() here, and the rest is numbers or fixed words.
// The cells must stay in the order of the column titles that registerPageRoutes() writes.
std::string row(const StoredSession& s) {
  std::string h = "<tr class=\"session\"><td>" + escape(s.receivedAt) + "</td><td class=\"key\">" + escape(s.key) +
                  "</td><td>" + escape(s.gameVersion) + "</td><td>" + escape(s.abTesting) + "</td><td>" +
                  (s.isFirst ? "yes" : "no") + "</td><td>" + std::to_string(s.nbStart) + "</td><td>" +
                  std::to_string(s.nbWin) + "</td><td>" + std::to_string(s.nbLose) + "</td><td>" + seconds(s.playtime) +
                  "</td><td class=\"games\">";
  for (size_t i = 0; i < s.games.size(); ++i) {
    const StoredGame& g = s.games[i];
    if (i) h += ", ";
    h += "<span class=\"game " + escape(g.status) + "\">level " + std::to_string(g.level) + " " + escape(g.status) +
         " " + seconds(g.playtime) + "</span>";
  }
  // `games` holds only the first ones while gameCount counts all of them: with 2000 stored and 20
  // loaded this adds "and 1980 more".
  if (s.gameCount > static_cast<int64_t>(s.games.size()))
    h += " <span class=\"more\">and " + std::to_string(s.gameCount - static_cast<int64_t>(s.games.size())) +
         " more</span>";
  return h + "</td></tr>\n";
}

// What one page request sends, written out a part at a time as the connection takes it.
struct PageStream {
  std::string head;
  std::vector<StoredSession> rows;
  bool older = false;
  // Index of the row to send next; once it reaches rows.size() only the closing part is left.
  size_t next = 0;
  bool headSent = false;
};

// Called again and again by the HTTP library, and sends one part per call: the head, then one row
// each time, then the end. A full page of 50 rows takes 52 calls. Rows become HTML only when their
// turn comes, so the markup of the whole table is never in memory at once. Returning false tells
// the library to give up the transfer.
bool writePart(PageStream& p, httplib::DataSink& sink) {
  auto send = [&](const std::string& text) { return sink.write(text.data(), text.size()); };
  if (!p.headSent) {
    p.headSent = true;
    return send(p.head);
  }
  if (p.next < p.rows.size()) return send(row(p.rows[p.next++]));
  std::string end;
  if (!p.rows.empty()) end += "</tbody></table>\n";
  // `older` is set only when more rows than a page were found, so rows.back() exists here. Its id
  // is the smallest on the page, and the next request asks for ids strictly below it, so no
  // session is shown twice or skipped.
  if (p.older)
    end += "<p><a id=\"older\" href=\"/?before=" + std::to_string(p.rows.back().id) + "\">Older sessions</a></p>\n";
  end += "</body></html>\n";
  if (!send(end)) return false;
  // Ends the chunked body; without it the library would go on calling for more parts.
  sink.done();
  return true;
}

}  // namespace

bool registerPageRoutes(httplib::Server& http, ServerContext& context) {
  // Copied so that the handler, which runs long after this function has returned, does not depend
  // on the life of `context`.
  const std::string file = context.dbFile;
  http.Get("/", [file](const httplib::Request& req, httplib::Response& res) {
    // 0 stands for "from the newest", as SessionStore::recent() reads it, so a request that gives
    // 0 itself is refused below.
    int64_t before = 0;
    if (req.has_param("before")) {
      const std::string v = req.get_param_value("before");
      char* end = nullptr;
      before = std::strtoll(v.c_str(), &end, 10);
      // `*end` is non-zero when something follows the digits, so "12x" is refused, as are an empty
      // value, "0" and "-3". A number too large for the type becomes the largest one, which simply
      // selects the newest sessions.
      if (v.empty() || *end || before < 1) {
        res.status = 400;
        res.set_content("before: not a session number\n", "text/plain");
        return;
      }
    }
    // A connection of its own: the page reads beside the uploads, never holding their lock.
    Database reader(file, Database::Mode::Read);
    if (!reader.ok()) {
      res.status = 500;
      res.set_content("the sessions cannot be read\n", "text/plain");
      return;
    }
    SessionStore store(reader);
    // The library calls the content provider after this handler has returned, when `reader` and
    // `store` are gone. All that the page needs is therefore loaded here and shared with the
    // provider, which keeps it alive until the answer is sent.
    auto p = std::make_shared<PageStream>();
    const SessionTotals t = store.totals();
    p->head = head(t);
    // One row more than a page shows tells whether older ones exist without another query: 51 rows
    // back means a link, and the extra row is dropped to reappear first on the next page.
    p->rows = store.recent(kRowsShown + 1, before, kGamesShown);
    p->older = p->rows.size() > static_cast<size_t>(kRowsShown);
    if (p->older) p->rows.pop_back();
    if (p->rows.empty()) {
      p->head += before ? "<p id=\"no-sessions\">No older session.</p>\n"
                        : "<p id=\"no-sessions\">No session stored yet.</p>\n";
    } else {
      // The line about paging is left out when all sessions fit on a single page.
      if (before || p->older)
        p->head += "<p>" + std::string(before ? "Older sessions" : "The newest sessions") + ", " +
                   std::to_string(kRowsShown) + " a page.</p>\n";
      p->head +=
          "<table id=\"sessions\"><thead><tr><th>Received (UTC)</th><th>Session</th><th>Version</th>"
          "<th>Sample</th><th>First launch</th><th>Unfinished</th><th>Won</th><th>Lost</th><th>Playtime</th>"
          "<th>Games</th></tr></thead><tbody>\n";
    }
    // The page needs nothing but its inline style block, so scripts, images and other loads are
    // all refused by the browser, a second barrier behind escape().
    res.set_header("Content-Security-Policy", "default-src 'none'; style-src 'unsafe-inline'");
    res.set_chunked_content_provider("text/html; charset=utf-8",
                                     [p](size_t, httplib::DataSink& sink) { return writePart(*p, sink); });
  });
  return true;
}

}  // namespace server
