/*
 * Keeps a list of keyed text lines and draws them as dark bands with yellow letters, from the top
 * of the screen down. show, clear and clearPrefix change the list; render sets the clock, drops
 * the lines whose time is up, then wraps and draws the rest. Callers reach the engine's one
 * instance through Overlay::of.
 */
#include "platform/app/Overlay.h"

#include <algorithm>
#include <memory>

#include "platform/Engine.h"
#include "platform/Json.h"
#include "platform/render/UiDrawList.h"
#include "platform/ui/Font.h"

namespace kw {

Overlay& Overlay::of(Engine& engine) {
  if (Overlay* o = engine.system<Overlay>()) return *o;
  return *engine.addSystem(std::make_unique<Overlay>());
}

void Overlay::show(const std::string& key, const std::string& text, double seconds) {
  // Clearing first keeps one line per key, and puts a replaced line at the bottom. The time counts
  // from now_, the clock of the last render.
  clear(key);
  lines_.push_back({key, text, seconds > 0 ? now_ + seconds : 0});
}

void Overlay::clear(const std::string& key) {
  std::erase_if(lines_, [&](const Line& l) { return l.key == key; });
}

void Overlay::clearPrefix(const std::string& prefix) {
  std::erase_if(lines_, [&](const Line& l) { return l.key.rfind(prefix, 0) == 0; });
}

std::vector<std::string> Overlay::lines() const {
  std::vector<std::string> out;
  for (const Line& l : lines_) out.push_back(l.text);
  return out;
}

void Overlay::render(Engine& engine) {
  now_ = engine.time().unscaledTime;
  // Only render drops timed lines, so lines() and the state dump list one until a frame is drawn
  // after its end.
  std::erase_if(lines_, [&](const Line& l) { return l.until > 0 && l.until <= now_; });
  if (lines_.empty()) return;
  const std::shared_ptr<Font> font = Font::system(false);
  if (!font) return;
  // Sized to the screen's width so that a line of some 60 letters fits a phone's portrait.
  const float width = static_cast<float>(engine.screen().width);
  // A screen 1080 px wide gives letters of 30 px; one of 320 px gives 10, the lower limit, not
  // 8.9.
  const float size = std::clamp(width / 36.0f, 10.0f, 40.0f);  // px, glyph height
  const float scale = size / Font::kBakedSize;
  const float lineHeight = font->lineHeight() * scale;
  const float margin = size * 0.4f;
  DrawList2D& list = uiDrawList(engine);
  float top = static_cast<float>(engine.screen().height);
  for (const Line& line : lines_) {
    // Wrapped by letters at the screen's edge: paths and messages have few spaces.
    std::vector<std::vector<const Glyph*>> rows(1);
    float pen = margin;
    for (char32_t c : decodeUtf8(line.text)) {
      const Glyph* g = font->glyph(c);
      if (!g) continue;
      // The test for an empty row lets a letter wider than the screen stand alone instead of
      // leaving a blank row above it.
      if (pen + g->advance * scale > width - margin && !rows.back().empty()) {
        rows.emplace_back();
        pen = margin;
      }
      rows.back().push_back(g);
      pen += g->advance * scale;
    }
    const float height = rows.size() * lineHeight + margin;
    UiQuad band;
    band.min = {0, top - height};
    band.max = {width, top};
    band.color = Color(0.1f, 0.1f, 0.1f, 0.8f);
    list.quads.push_back(band);
    // y grows upwards, so rows go down by subtraction. Half the margin lies above the first row,
    // the other half below the last.
    float baseline = top - margin * 0.5f - font->ascent() * scale;
    for (const auto& row : rows) {
      float x = margin;
      for (const Glyph* g : row) {
        // A glyph without a picture gets no quad but still moves the pen.
        if (!g->empty()) {
          UiQuad q;
          q.min = {x + g->x0 * scale, baseline + g->y0 * scale};
          q.max = {x + g->x1 * scale, baseline + g->y1 * scale};
          q.uvMin = {g->u0, g->v1};  // bottom left of the glyph in the atlas
          q.uvMax = {g->u1, g->v0};
          q.color = Color(1.0f, 0.85f, 0.4f, 1.0f);
          q.image = font->atlas();
          list.quads.push_back(q);
        }
        x += g->advance * scale;
      }
      baseline -= lineHeight;
    }
    top -= height;
  }
}

void Overlay::dumpState(Engine&, DumpMoment moment, StateParts& parts) {
  // Only when something shows, so that runs without a line dump alike with or without it.
  if (moment != DumpMoment::BeforeQuit || lines_.empty()) return;
  JsonWriter w;
  w.beginArray();
  for (const Line& l : lines_) w.string(l.text);
  w.endArray();
  parts.emplace_back("overlay", w.str());
}

}  // namespace kw
