/*
 * Turns a request, from the on-screen button or from a caller such as a function key, into a
 * folder with a screenshot, a scenario, a state dump and the log. The request only picks the
 * folder and asks for the screenshot; the other files are written at the end of the frame. Between
 * the two steps pending_ holds the folder, and while it is not empty a report is under way.
 */
#include "platform/app/BugReport.h"

#include <cmath>
#include <cstdio>
#include <ctime>
#include <fstream>

#include "platform/Engine.h"
#include "platform/Log.h"
#include "platform/app/Overlay.h"
#include "platform/app/Recorder.h"
#include "platform/app/Scenario.h"
#include "platform/app/WindowHooks.h"
#include "platform/render/UiDrawList.h"
#include "platform/ui/Font.h"

namespace kw {

namespace fs = std::filesystem;

BugReport::BugReport(Recorder& recorder, fs::path dataDir, bool button)
    : recorder_(recorder), dataDir_(std::move(dataDir)), button_(button) {}

void BugReport::request(Engine& engine) {
  // Further requests in the same frame are dropped. endFrame() clears pending_ even when writing
  // fails, so a later request can try again.
  if (!pending_.empty()) return;
  char stamp[32];
  const std::time_t now = std::time(nullptr);
  std::tm utc{};
  gmtime_r(&now, &utc);
  std::strftime(stamp, sizeof stamp, "%Y-%m-%dT%H-%M-%SZ", &utc);
  fs::path folder = dataDir_ / "reports" / stamp;
  std::error_code ec;
  // The stamp counts whole seconds, so a second report within one gets "-2" and a third "-3".
  for (int n = 2; fs::exists(folder, ec); ++n)
    folder = dataDir_ / "reports" / (std::string(stamp) + "-" + std::to_string(n));
  fs::create_directories(folder, ec);
  pending_ = folder;
  // Asked now, drawn in this frame's render phase.
  requestScreenshot(engine, (folder / "screenshot.png").string());
}

// The button: a square in the top left corner, a tenth of the screen's width.
bool BugReport::onButton(Engine& engine, glm::vec2 p) const {
  // y grows upwards, so the top edge is at the screen's height: at 1080 x 1920 the side is 108 and
  // the button spans y 1812 to 1920.
  const float side = engine.screen().width / 10.0f;
  return p.x >= 0 && p.x <= side && p.y >= engine.screen().height - side && p.y <= engine.screen().height;
}

void BugReport::processInput(Engine& engine) {
  if (!button_) return;
  for (const PointerEvent& e : engine.input().events()) {
    // A click needs both press and release on the button; sliding off before release cancels it.
    // The flag is a member because the two events may come in different frames.
    if (e.type == PointerEvent::Type::Down) buttonDown_ = onButton(engine, e.position);
    if (e.type == PointerEvent::Type::Up && buttonDown_) {
      buttonDown_ = false;
      if (onButton(engine, e.position)) request(engine);
    }
  }
}

void BugReport::render(Engine& engine) {
  if (!button_) return;
  const float side = engine.screen().width / 10.0f;
  const float h = static_cast<float>(engine.screen().height);
  DrawList2D& list = uiDrawList(engine);
  UiQuad q;
  // The visible square leaves a tenth of the side free all round, so the area that reacts is a
  // little larger than what is drawn.
  q.min = {side * 0.1f, h - side * 0.9f};
  q.max = {side * 0.9f, h - side * 0.1f};
  q.color = Color(0.8f, 0.15f, 0.15f, buttonDown_ ? 0.9f : 0.6f);
  list.quads.push_back(q);
  const std::shared_ptr<Font> font = Font::system(true);
  if (!font) return;
  const float scale = side * 0.3f / Font::kBakedSize;
  // The advances are summed first so that the text can start half its width left of the button's
  // centre.
  float width = 0;
  for (char c : std::string("BUG"))
    if (const Glyph* g = font->glyph(static_cast<char32_t>(c))) width += g->advance * scale;
  float x = side * 0.5f - width * 0.5f;
  const float baseline = h - side * 0.5f - font->ascent() * scale * 0.4f;
  for (char c : std::string("BUG")) {
    const Glyph* g = font->glyph(static_cast<char32_t>(c));
    if (!g) continue;
    UiQuad t;
    t.min = {x + g->x0 * scale, baseline + g->y0 * scale};
    t.max = {x + g->x1 * scale, baseline + g->y1 * scale};
    // The v coordinates are swapped because min is the quad's bottom edge, which takes the glyph's
    // v1.
    t.uvMin = {g->u0, g->v1};
    t.uvMax = {g->u1, g->v0};
    t.image = font->atlas();
    if (!g->empty()) list.quads.push_back(t);
    x += g->advance * scale;
  }
}

void BugReport::endFrame(Engine& engine) {
  if (pending_.empty()) return;
  std::string error;
  Overlay& overlay = Overlay::of(engine);
  if (write(engine, error)) {
    last_ = pending_;
    overlay.show("report", "Bug report written to " + pending_.string(), 10.0);
    std::printf("knitwalk: bug report written to %s\n", pending_.string().c_str());
  } else {
    overlay.show("report", "Bug report failed: " + error, 10.0);
    log::error("bug report: " + error);
  }
  pending_.clear();
}

bool BugReport::write(Engine& engine, std::string& error) {
  // The recorder has this frame's time by now: it was added before this system.
  const uint64_t frames = recorder_.frames();
  const double at = engine.time().unscaledTime;
  // The first frame of the last minute: frames are counted back by their recorded times.
  const double from = std::max(0.0, at - kSeconds);
  // This number goes into the note only; the recorder's write is not given it.
  uint64_t first = recorder_.frameAt(from);
  char note[200];
  std::snprintf(note, sizeof note,
                "knitwalk " KW_VERSION " bug report after %llu frames (%.2f s); the last %.0f s start at frame %llu",
                static_cast<unsigned long long>(frames), at, kSeconds, static_cast<unsigned long long>(first));
  // Without --record the checksum was not taken at launch, so the first report computes it.
  if (recorder_.contentChecksum().empty()) recorder_.setContentChecksum(contentChecksum(engine.settings().contentDir));
  if (!recorder_.write(pending_ / "scenario.json", note, error)) return false;
  {
    std::ofstream out(pending_ / "state.json", std::ios::binary | std::ios::trunc);
    out << stateDumpJson(engine, snapshotBeforeQuit(engine)) << "\n";
    if (!out) {
      error = "cannot write " + (pending_ / "state.json").string();
      return false;
    }
  }
  // This stream shares its name with the log namespace, yet log::lines() still compiles: a name
  // before :: is looked up among namespaces and types, not variables.
  std::ofstream log(pending_ / "log.txt", std::ios::binary | std::ios::trunc);
  for (const log::Line& l : log::lines())
    log << "[" << log::levelName(l.level) << "] " << l.text << (l.object.empty() ? "" : "\t" + l.object) << "\n";
  if (!log) {
    error = "cannot write " + (pending_ / "log.txt").string();
    return false;
  }
  return true;
}

}  // namespace kw
