/*
 * Checks an upload in two stages: parseJson() turns the text into a document, then
 * validateSessionUpload() compares it with tables of member names and kinds. The tables drive one
 * shared routine, check(), which runs on the application record first and then on the session and
 * the records inside it, so that a container is known to have the right type before anything is
 * read from it. The first fault ends the work and is returned as text. Code that stores the
 * session relies on these checks and reads members without testing them again.
 */
#include "server/WireFormat.h"

#include <initializer_list>
#include <utility>

namespace server {
namespace {

using nlohmann::json;

// OptString is the one kind that also accepts null. The member itself must still be present,
// because check() reports a missing name whatever its kind.
enum class Kind { Bool, Integer, Number, String, OptString, Object, Array };

const char* kindName(Kind k) {
  switch (k) {
    case Kind::Bool:
      return "a boolean";
    case Kind::Integer:
      return "an integer";
    case Kind::Number:
      return "a number";
    case Kind::String:
      return "a string";
    case Kind::OptString:
      return "a string or null";
    case Kind::Object:
      return "an object";
    case Kind::Array:
      return "an array";
  }
  return "?";
}

bool matches(const json& v, Kind k) {
  switch (k) {
    case Kind::Bool:
      return v.is_boolean();
    case Kind::Integer:
      // True for signed and unsigned integers, but not for a number written with a fraction: 3
      // passes and 3.0 does not.
      return v.is_number_integer();
    case Kind::Number:
      // Accepts integers as well as fractions, so a score may arrive as 10 or as 10.5.
      return v.is_number();
    case Kind::String:
      return v.is_string();
    case Kind::OptString:
      return v.is_string() || v.is_null();
    case Kind::Object:
      return v.is_object();
    case Kind::Array:
      return v.is_array();
  }
  return false;
}

using Members = std::initializer_list<std::pair<const char*, Kind>>;

// Returns "" when `record` is an object that has each listed member with its kind, else the first
// fault in table order. `path` is the record's place in the upload, "" for the whole body: a
// missing "key" under "session" gives "session.key: missing". Members outside the table are not
// looked at.
std::string check(const json& record, const std::string& path, Members members) {
  if (!record.is_object()) return (path.empty() ? "the body" : path) + ": expected an object";
  for (auto& [name, kind] : members) {
    auto it = record.find(name);
    const std::string at = path.empty() ? name : path + "." + name;
    if (it == record.end()) return at + ": missing";
    if (!matches(*it, kind)) return at + ": expected " + kindName(kind);
  }
  return "";
}

// The tables are namespace constants, so the arrays behind these initializer lists last as long as
// the program, and check() can take a list by value. "session" is only required to be an object
// here; kSession covers its inside.
const Members kApp = {{"device_key", Kind::OptString},
                      {"device_platform", Kind::Integer},
                      {"device_advertising_id", Kind::OptString},
                      {"device_model", Kind::OptString},
                      {"device_os_version", Kind::OptString},
                      {"device_memory_size", Kind::Integer},
                      {"device_processor_count", Kind::Integer},
                      {"device_processor_frequency", Kind::Integer},
                      {"device_processor_type", Kind::OptString},
                      {"game_key", Kind::OptString},
                      {"game_version", Kind::OptString},
                      {"game_ab_testing", Kind::OptString},
                      {"sdk_version", Kind::OptString},
                      {"session", Kind::Object}};

// Adding a name here makes it compulsory: uploads from games that do not send it would then get
// 400. "tenjin", "events", "games" and the ad lists get further checks in validateSessionUpload(),
// while "inApps" only has to be an array.
const Members kSession = {{"key", Kind::String},
                          {"is_first", Kind::Bool},
                          {"is_consent_flow_shown", Kind::Bool},
                          {"consent_flow_status", Kind::Integer},
                          {"nb_start", Kind::Integer},
                          {"nb_win", Kind::Integer},
                          {"nb_lose", Kind::Integer},
                          {"playtime", Kind::Integer},
                          {"time_load", Kind::Integer},
                          {"time_no_ads", Kind::Integer},
                          {"time_ads", Kind::Integer},
                          {"fps", Kind::Integer},
                          {"fps_no_ads", Kind::Integer},
                          {"fps_ads", Kind::Integer},
                          {"app_tracking_status", Kind::OptString},
                          {"push_notif_status", Kind::OptString},
                          {"tenjin", Kind::Object},
                          {"bundleID", Kind::OptString},
                          {"mmp", Kind::OptString},
                          {"mediation", Kind::OptString},
                          {"installerName", Kind::OptString},
                          {"events", Kind::Object},
                          {"games", Kind::Array},
                          {"inApps", Kind::Array},
                          {"ads_interstitial", Kind::Array},
                          {"ads_rewarded", Kind::Array},
                          {"ads_banner", Kind::Array}};

const Members kTenjin = {
    {"is_init", Kind::Bool},          {"advertising_id", Kind::OptString},        {"ad_network", Kind::OptString},
    {"campaign_id", Kind::OptString}, {"campaign_name", Kind::OptString},         {"site_id", Kind::OptString},
    {"referrer", Kind::OptString},    {"deferred_deeplink_url", Kind::OptString}, {"clicked_tenjin_link", Kind::Bool},
    {"is_first_session", Kind::Bool}};

const Members kGame = {
    {"level", Kind::Integer}, {"score", Kind::Number}, {"status", Kind::String}, {"playtime", Kind::Integer}};

// One table serves the interstitial, rewarded and banner lists.
const Members kAd = {
    {"revenue", Kind::Number},       {"country_code", Kind::OptString},      {"network_name", Kind::OptString},
    {"ad_unit_id", Kind::OptString}, {"network_placement", Kind::OptString}, {"placement", Kind::OptString},
    {"creative_id", Kind::OptString}};

// Returns the deepest nesting of objects and arrays without parsing: {"a":[1,{"b":2}]} gives 3.
// Brackets inside strings do not count, so the scan tracks quotes and escapes. Text that is not
// JSON still gets a number, and rejecting it is left to the parser.
int depthOf(std::string_view text) {
  int depth = 0, deepest = 0;
  bool inString = false, escaped = false;
  for (char c : text) {
    if (inString) {
      // The character after a backslash is skipped whatever it is. So \" does not end the string,
      // while in \\" the second backslash is used up and the quote does end it.
      if (escaped)
        escaped = false;
      else if (c == '\\')
        escaped = true;
      else if (c == '"')
        inString = false;
      continue;
    }
    if (c == '"')
      inString = true;
    else if (c == '{' || c == '[')
      deepest = std::max(deepest, ++depth);
    else if (c == '}' || c == ']')
      --depth;
  }
  return deepest;
}

}  // namespace

bool parseJson(std::string_view body, json& out, std::string& error) {
  // Comes before the parse, so a body that is too deep never has a document built for it.
  if (depthOf(body) > kMaxJsonDepth) {
    error = "nested deeper than " + std::to_string(kMaxJsonDepth) + " levels";
    return false;
  }
  // With exceptions off, the parser reports bad text by returning a discarded value, which has to
  // be tested before `out` is used.
  out = json::parse(body.begin(), body.end(), nullptr, /*allow_exceptions=*/false);
  if (out.is_discarded()) {
    error = "not valid JSON";
    return false;
  }
  return true;
}

// The order matters: each check() makes the reads below it valid, as get_ref() and operator[] need
// the member to be there with the right type.
std::string validateSessionUpload(const json& app) {
  if (std::string e = check(app, "", kApp); !e.empty()) return e;
  const json& s = app["session"];
  if (std::string e = check(s, "session", kSession); !e.empty()) return e;
  const std::string& key = s["key"].get_ref<const std::string&>();
  // The key is the primary key of the sessions table, so if empty keys were let in, every upload
  // without one after the first would count as a duplicate.
  if (key.empty() || key.size() > 64) return "session.key: expected 1 to 64 characters";
  if (std::string e = check(s["tenjin"], "session.tenjin", kTenjin); !e.empty()) return e;
  // Event names are free, since the game may count anything; only the values are checked.
  for (auto& [name, value] : s["events"].items())
    if (!value.is_number_integer()) return "session.events." + name + ": expected an integer";
  const json& games = s["games"];
  for (size_t i = 0; i < games.size(); ++i) {
    const std::string at = "session.games[" + std::to_string(i) + "]";
    if (std::string e = check(games[i], at, kGame); !e.empty()) return e;
    const std::string& status = games[i]["status"].get_ref<const std::string&>();
    // The session totals count games by comparing with 'WIN' and 'LOSE' exactly, so another
    // spelling would be stored but not counted.
    if (status != "START" && status != "WIN" && status != "LOSE")
      return at + ".status: expected \"START\", \"WIN\" or \"LOSE\"";
  }
  // An empty list passes. A fault names its entry, as in "session.ads_banner[0].revenue: missing".
  for (const char* list : {"ads_interstitial", "ads_rewarded", "ads_banner"}) {
    const json& ads = s[list];
    for (size_t i = 0; i < ads.size(); ++i)
      if (std::string e = check(ads[i], std::string("session.") + list + "[" + std::to_string(i) + "]", kAd);
          !e.empty())
        return e;
  }
  return "";
}

}  // namespace server
