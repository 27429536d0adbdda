// The guide's side of a driver outside the program (the browser test): it asks, a few times
// a second, what the guide's fingers did since it last asked, and performs that as touches.
#include <string>

#include "autoplay/Autoplay.h"
#include "platform/Engine.h"
#include "platform/Json.h"

extern "C" {

// {"phase", "level", "won": [levels], "width", "height", "events": [{"type", "finger", "x",
// "y"}]}, pixels with the origin at the bottom left as the engine has them; "phase" is ""
// where no guide runs.
const char* kw_guide_take() {
  static std::string text;
  kw::JsonWriter w;
  w.beginObject();
  kw::Engine* engine = kw::Engine::current();
  Quorvel::Autoplay* guide = engine ? engine->system<Quorvel::Autoplay>() : nullptr;
  w.key("phase");
  w.string(guide ? guide->phase() : "");
  w.key("level");
  w.integer(guide ? guide->level() : 0);
  w.key("won");
  w.beginArray();
  if (guide)
    for (const Quorvel::AutoplayLevel& l : guide->won()) w.integer(l.level);
  w.endArray();
  w.key("width");
  w.integer(engine ? engine->screen().width : 0);
  w.key("height");
  w.integer(engine ? engine->screen().height : 0);
  w.key("events");
  w.beginArray();
  if (guide)
    for (const kw::PointerEvent& e : guide->takeGuided()) {
      using T = kw::PointerEvent::Type;
      w.beginObject();
      w.key("type");
      w.string(e.type == T::Down ? "down" : e.type == T::Move ? "move" : "up");
      w.key("finger");
      w.integer(e.finger);
      w.key("x");
      w.number(e.position.x);
      w.key("y");
      w.number(e.position.y);
      w.endObject();
    }
  w.endArray();
  w.endObject();
  text = w.str();
  return text.c_str();
}
}
