// Whether the game reads for every player, measured from the game's own frames in a window
// (needs a display: xvfb-run -a -s "-screen 0 1280x720x24"):
//
//   readability wool [SHEET.png]
//     Renders the seven wool balls and the seven wool counters' icons, and for five views
//     (as drawn; protanopia, deuteranopia and tritanopia simulated with the matrices of
//     Machado, Oliveira and Fernandes 2009 at severity 1.0; plain greyscale) prints the
//     smallest difference between any two wool types. Exit status 1 when two types cannot
//     be told apart in greyscale. SHEET.png: the views, one row each.
//
//   readability labels [OUT-FOLDER]
//     Plays each level with the autoplayer and, at the home screen, soon after the play
//     press, at Grandma's buttons, once a pyjama is on and on the win screen, measures
//     every label shown against what is drawn behind it (the frame drawn again without
//     that label). Exit status 1 when a label reaches less than 4.5:1. OUT-FOLDER: the
//     frames measured.
//
// Either takes a content folder after its output, to measure another build's content.
//
// The difference between two pictures is the CIE 1976 colour difference (in greyscale the
// lightness difference) that at least a twentieth of a ball's disc shows, pixel by pixel
// (about a tenth of the symbol's own area): a symbol that differs, or a colour that differs
// over the whole ball, both count.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "autoplay/Autoplay.h"
#include "core/Game.h"
#include "data/DataManager.h"
#include "platform/Content.h"
#include "platform/Engine.h"
#include "platform/GameObject.h"
#include "platform/Log.h"
#include "platform/Transform.h"
#include "platform/app/WindowHooks.h"
#include "platform/render/AnimationController.h"
#include "platform/render/Camera.h"
#include "platform/render/Image.h"
#include "platform/render/UiDrawList.h"
#include "platform/ui/Button.h"
#include "platform/ui/RectTransform.h"
#include "platform/ui/Text.h"
#include "platform/ui/UiSystem.h"
#include "platform/window/WindowSystem.h"
#include "player/Player.h"
#include "screens/MenuGame.h"
#include "screens/WoolPanel.h"

namespace {

using namespace Quorvel;
namespace fs = std::filesystem;

constexpr int kWoolTypes = 7;
const char* const kBallParts[kWoolTypes] = {"WoolBallOrange", "WoolBallCream", "WoolBallBrown", "WoolBallGreen",
                                            "WoolBallGrey",   "WoolBallPink",  "WoolBallYellow"};
const char* const kWoolNames[kWoolTypes] = {"orange", "cream", "brown", "green", "grey", "pink", "yellow"};
constexpr double kGreyFloor = 15.0;  // L* units: below this two types look alike at a glance
constexpr double kLabelFloor = 4.5;  // contrast ratio a label needs against its background
constexpr int kCell = 40;
fs::path gContent = fs::path(KW_SOURCE_DIR) / "content";  // px: every crop is compared at this size

// --- colour science -----------------------------------------------------------------

double toLinear(double v) { return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); }
double toSrgb(double v) {
  v = std::clamp(v, 0.0, 1.0);
  return v <= 0.0031308 ? v * 12.92 : 1.055 * std::pow(v, 1.0 / 2.4) - 0.055;
}
double luminance(const std::array<double, 3>& linear) {
  return 0.2126 * linear[0] + 0.7152 * linear[1] + 0.0722 * linear[2];
}
/// WCAG 2 contrast ratio of two relative luminances.
double contrast(double a, double b) { return (std::max(a, b) + 0.05) / (std::min(a, b) + 0.05); }

using Matrix = std::array<std::array<double, 3>, 3>;
struct View {
  const char* name;
  Matrix m;  ///< applied to linear RGB
  bool grey;
};
// Machado, Oliveira, Fernandes (2009), "A Physiologically-based Model for Simulation of
// Color Vision Deficiency", IEEE TVCG 15(6), table of matrices, severity 1.0.
const View kViews[] = {
    {"as drawn", {{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}}, false},
    {"protanopia",
     {{{0.152286, 1.052583, -0.204868}, {0.114503, 0.786281, 0.099216}, {-0.003882, -0.048116, 1.051998}}},
     false},
    {"deuteranopia",
     {{{0.367322, 0.860646, -0.227968}, {0.280085, 0.672501, 0.047413}, {-0.011820, 0.042940, 0.968881}}},
     false},
    {"tritanopia",
     {{{1.255528, -0.076749, -0.178779}, {-0.078411, 0.930809, 0.147602}, {0.004733, 0.691367, 0.303900}}},
     false},
    {"greyscale", {{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}}, true},
};

struct Lab {
  double l, a, b;
};
Lab toLab(const std::array<double, 3>& lin) {
  // D65 white.
  const double x = (0.4124 * lin[0] + 0.3576 * lin[1] + 0.1805 * lin[2]) / 0.95047;
  const double y = 0.2126 * lin[0] + 0.7152 * lin[1] + 0.0722 * lin[2];
  const double z = (0.0193 * lin[0] + 0.1192 * lin[1] + 0.9505 * lin[2]) / 1.08883;
  auto f = [](double t) { return t > 0.008856 ? std::cbrt(t) : 7.787 * t + 16.0 / 116.0; };
  return {116.0 * f(y) - 16.0, 500.0 * (f(x) - f(y)), 200.0 * (f(y) - f(z))};
}

/// One picture seen in `view`: sRGB bytes in, sRGB bytes out (for the sheet) and Lab.
struct Seen {
  std::vector<uint8_t> rgb;
  std::vector<Lab> lab;
};
Seen see(const std::vector<uint8_t>& rgb, const View& view) {
  Seen out;
  out.rgb.resize(rgb.size());
  out.lab.resize(rgb.size() / 3);
  for (size_t i = 0; i < out.lab.size(); ++i) {
    std::array<double, 3> lin{};
    for (int c = 0; c < 3; ++c) lin[c] = toLinear(rgb[i * 3 + c] / 255.0);
    std::array<double, 3> sim{};
    for (int r = 0; r < 3; ++r) sim[r] = view.m[r][0] * lin[0] + view.m[r][1] * lin[1] + view.m[r][2] * lin[2];
    if (view.grey) sim.fill(luminance(lin));
    for (int c = 0; c < 3; ++c) sim[c] = std::clamp(sim[c], 0.0, 1.0);
    out.lab[i] = toLab(sim);
    for (int c = 0; c < 3; ++c) out.rgb[i * 3 + c] = static_cast<uint8_t>(std::lround(toSrgb(sim[c]) * 255.0));
  }
  return out;
}

/// The difference that at least a twentieth of the disc shows (see the top of the file).
double difference(const Seen& a, const Seen& b, const std::vector<bool>& mask) {
  std::vector<double> d;
  for (size_t i = 0; i < a.lab.size(); ++i) {
    if (!mask[i]) continue;
    const double dl = a.lab[i].l - b.lab[i].l, da = a.lab[i].a - b.lab[i].a, db = a.lab[i].b - b.lab[i].b;
    d.push_back(std::sqrt(dl * dl + da * da + db * db));
  }
  if (d.empty()) return 0.0;
  const size_t k = d.size() * 19 / 20;
  std::nth_element(d.begin(), d.begin() + static_cast<long>(k), d.end());
  return d[k];
}
/// The difference of the two discs' mean colours: what the colour alone tells apart.
double meanDifference(const Seen& a, const Seen& b, const std::vector<bool>& mask) {
  Lab ma{0, 0, 0}, mb{0, 0, 0};
  int n = 0;
  for (size_t i = 0; i < a.lab.size(); ++i)
    if (mask[i]) {
      ma.l += a.lab[i].l, ma.a += a.lab[i].a, ma.b += a.lab[i].b;
      mb.l += b.lab[i].l, mb.a += b.lab[i].a, mb.b += b.lab[i].b;
      ++n;
    }
  if (n == 0) return 0.0;
  return std::sqrt(std::pow((ma.l - mb.l) / n, 2) + std::pow((ma.a - mb.a) / n, 2) + std::pow((ma.b - mb.b) / n, 2));
}

// --- frames ---------------------------------------------------------------------------

/// The frame as it stands, drawn again with the labels as they are now.
bool grab(kw::Engine& engine, kw::ImageData& out) {
  kw::WindowSystem* ws = engine.system<kw::WindowSystem>();
  kw::UiSystem* ui = engine.system<kw::UiSystem>();
  if (!ws || !ui) return false;
  kw::uiDrawList(engine).quads.clear();
  ui->render(engine);
  return ws->capture(engine, out);
}

/// A square around (cx, cy) (screen px, origin bottom left) of half-side r, resampled to
/// kCell x kCell sRGB bytes.
std::vector<uint8_t> crop(const kw::ImageData& frame, double cx, double cy, double r) {
  std::vector<uint8_t> out(static_cast<size_t>(kCell * kCell * 3));
  for (int y = 0; y < kCell; ++y)
    for (int x = 0; x < kCell; ++x) {
      int sum[3] = {0, 0, 0}, n = 0;
      for (int sy = 0; sy < 3; ++sy)
        for (int sx = 0; sx < 3; ++sx) {
          const double u = (x + (sx + 0.5) / 3.0) / kCell * 2.0 - 1.0, v = (y + (sy + 0.5) / 3.0) / kCell * 2.0 - 1.0;
          const int px = static_cast<int>(std::floor(cx + u * r));
          const int py = static_cast<int>(std::floor(frame.height - (cy - v * r)));
          if (px < 0 || py < 0 || px >= frame.width || py >= frame.height) continue;
          const uint8_t* p = &frame.rgba[(static_cast<size_t>(py) * frame.width + px) * 4];
          for (int c = 0; c < 3; ++c) sum[c] += p[c];
          ++n;
        }
      for (int c = 0; c < 3; ++c)
        out[(static_cast<size_t>(y) * kCell + x) * 3 + c] = static_cast<uint8_t>(n ? sum[c] / n : 0);
    }
  return out;
}

std::vector<bool> discMask(double radius) {
  std::vector<bool> mask(static_cast<size_t>(kCell * kCell));
  for (int y = 0; y < kCell; ++y)
    for (int x = 0; x < kCell; ++x) {
      const double u = (x + 0.5) / kCell * 2.0 - 1.0, v = (y + 0.5) / kCell * 2.0 - 1.0;
      mask[static_cast<size_t>(y * kCell + x)] = u * u + v * v <= radius * radius;
    }
  return mask;
}

std::unique_ptr<kw::Engine> boot() {
  kw::EngineSettings settings;
  settings.contentDir = gContent;
  settings.headless = false;
  settings.seed = 7;
  auto engine = std::make_unique<kw::Engine>(settings);
  if (!kw::createWindowSystems(*engine)) {
    std::fprintf(stderr, "readability: no window\n");
    return nullptr;
  }
  kw::loadScene(engine->scene(), engine->resources(), "Scenes/Game");
  return engine;
}

void stepFor(kw::Engine& engine, double seconds) {
  const double end = engine.time().unscaledTime + seconds;
  while (!engine.quitRequested() && engine.time().unscaledTime < end) engine.step();
}

bool pressPlay(kw::Engine& engine) {
  kw::GameObject* play = engine.scene().findPath("Game/MenuHome/bPlay");
  auto* button = play ? play->getComponent<kw::Button>() : nullptr;
  return button && button->press();
}

// --- wool -------------------------------------------------------------------------------

int wool(const char* sheetFile) {
  auto engine = boot();
  if (!engine) return 2;
  stepFor(*engine, 0.3);
  DataManager* data = QVBehaviour::DATAMANAGER.get();
  Game* game = QVBehaviour::GAME.get();
  if (!data || !game || !pressPlay(*engine)) {
    std::fprintf(stderr, "readability: the game did not start\n");
    return 2;
  }
  stepFor(*engine, 0.3);
  for (int t = 0; t < kWoolTypes; ++t) data->AddWoolBalls(t, 20);
  if (game->menuGame && game->menuGame->woolPanel) game->menuGame->woolPanel->RefreshUI();

  // The balls in a row before the game camera, still, at a distance a near ball has in play.
  kw::Camera* camera = kw::Camera::main(engine->scene());
  if (!camera) return 2;
  const kw::Transform& eye = camera->transform();
  std::vector<kw::GameObject*> balls;
  for (int t = 0; t < kWoolTypes; ++t) {
    auto tmpl = engine->resources().load<kw::Template>(std::string("Parts/") + kBallParts[t]);
    if (!tmpl) return 2;
    const int row = t / 4, column = t % 4;
    const glm::vec3 at = eye.position() + eye.forward() * 7.0f + eye.right() * ((column - 1.5f + row * 0.5f) * 0.78f) -
                         eye.up() * (row * 0.8f);
    kw::GameObject* ball = kw::instantiate(engine->scene(), engine->resources(), *tmpl, at, glm::quat(1, 0, 0, 0)).root;
    if (!ball) return 2;
    for (auto* a : ball->getComponentsInChildren<kw::AnimationController>(true)) a->setEnabled(false);
    balls.push_back(ball);
  }
  engine->step();
  engine->step();
  kw::ImageData frame;
  if (!grab(*engine, frame)) return 2;
  const kw::Screen screen{frame.width, frame.height};

  std::vector<std::vector<uint8_t>> crops[2];  // balls, icons
  for (int t = 0; t < kWoolTypes; ++t) {
    const kw::Transform* body = balls[static_cast<size_t>(t)]->transform().find("Body");
    const glm::vec3 c = body ? body->position() : balls[static_cast<size_t>(t)]->transform().position();
    const glm::vec3 p = camera->worldToScreenPoint(c, screen);
    const glm::vec3 q = camera->worldToScreenPoint(c + eye.right() * 0.35f, screen);
    crops[0].push_back(crop(frame, p.x, p.y, glm::length(glm::vec2(q - p))));
    kw::GameObject* icon = engine->scene().findPath("Game/MenuGame/WoolPanel/Wool" + std::to_string(t) + "/Ball");
    auto* rect = icon ? icon->getComponent<kw::RectTransform>() : nullptr;
    if (!rect) {
      std::fprintf(stderr, "readability: no counter icon for wool %d\n", t);
      return 2;
    }
    const kw::UiRect r = rect->screenRect();
    crops[1].push_back(crop(frame, r.center().x, r.center().y, r.size().x * 0.5));
  }

  const std::vector<bool> mask = discMask(0.9);
  const char* const kinds[2] = {"balls", "icons"};
  double greyMin = 1e9;
  std::vector<std::vector<uint8_t>> sheetRows;
  std::printf("%-13s %-6s %-26s %s\n", "view", "kind", "closest pair", "difference (colour alone)");
  for (const View& view : kViews) {
    std::vector<uint8_t> row;
    for (int k = 0; k < 2; ++k) {
      std::vector<Seen> seen;
      for (const auto& c : crops[k]) seen.push_back(see(c, view));
      double best = 1e9, bestMean = 1e9;
      int ba = 0, bb = 0, ma = 0, mb = 0;
      for (int a = 0; a < kWoolTypes; ++a)
        for (int b = a + 1; b < kWoolTypes; ++b) {
          const double d = difference(seen[static_cast<size_t>(a)], seen[static_cast<size_t>(b)], mask);
          const double m = meanDifference(seen[static_cast<size_t>(a)], seen[static_cast<size_t>(b)], mask);
          if (d < best) best = d, ba = a, bb = b;
          if (m < bestMean) bestMean = m, ma = a, mb = b;
        }
      const std::string pair = std::string(kWoolNames[ba]) + "/" + kWoolNames[bb];
      std::printf("%-13s %-6s %-26s %5.1f   (%4.1f, %s/%s)\n", view.name, kinds[k], pair.c_str(), best, bestMean,
                  kWoolNames[ma], kWoolNames[mb]);
      if (view.grey) greyMin = std::min(greyMin, best);
      for (const Seen& s : seen) row.insert(row.end(), s.rgb.begin(), s.rgb.end());
    }
    sheetRows.push_back(std::move(row));
  }

  if (sheetFile) {
    // One row per view: the seven balls, a gap, the seven icons.
    const int cells = 2 * kWoolTypes, gap = 4, w = cells * (kCell + gap) + kCell / 2, h = 5 * (kCell + gap) + gap;
    std::vector<uint8_t> sheet(static_cast<size_t>(w * h * 4), 255);
    for (size_t v = 0; v < sheetRows.size(); ++v)
      for (int cell = 0; cell < cells; ++cell) {
        const int x0 = gap + cell * (kCell + gap) + (cell >= kWoolTypes ? kCell / 2 : 0);
        const int y0 = gap + static_cast<int>(v) * (kCell + gap);
        for (int y = 0; y < kCell; ++y)
          for (int x = 0; x < kCell; ++x) {
            const uint8_t* s = &sheetRows[v][(static_cast<size_t>(cell) * kCell * kCell + y * kCell + x) * 3];
            uint8_t* d = &sheet[(static_cast<size_t>(y0 + y) * w + x0 + x) * 4];
            std::copy_n(s, 3, d);
          }
      }
    std::string error;
    if (!kw::writePng(sheetFile, w, h, sheet.data(), error)) std::fprintf(stderr, "readability: %s\n", error.c_str());
  }
  engine->shutdown();
  if (greyMin < kGreyFloor) {
    std::printf("FAIL: two wool types differ by %.1f in greyscale, below %.1f\n", greyMin, kGreyFloor);
    return 1;
  }
  std::printf("ok: every two wool types differ by at least %.1f in greyscale (floor %.1f)\n", greyMin, kGreyFloor);
  return 0;
}

// --- labels -----------------------------------------------------------------------------

struct LabelResult {
  std::string where, path, text;
  double ratio = 0.0;
};

std::string pathOf(const kw::GameObject& o) {
  std::string p = o.name();
  for (const kw::Transform* t = o.transform().parent(); t; t = t->parent()) p = t->gameObject().name() + "/" + p;
  return p;
}

/// A label drawn under a copy of itself is that copy's shadow or outline: part of what is
/// behind the copy, not a label of its own.
bool isShadowOfAChild(const kw::Text& text) {
  for (const kw::Transform* c : text.transform().children())
    if (const auto* t = c->gameObject().getComponent<kw::Text>(); t && t->text == text.text) return true;
  return false;
}

/// Every label drawn now, each against the frame drawn again without it.
void measureLabels(kw::Engine& engine, const std::string& where, std::vector<LabelResult>& results,
                   const fs::path* shots) {
  kw::ImageData with, without;
  if (!grab(engine, with)) return;
  if (shots) {
    std::string error;
    kw::writePng((*shots / (where + ".png")).string(), with.width, with.height, with.rgba.data(), error);
  }
  kw::GameObject* root = engine.scene().findPath("Game");
  if (!root) return;
  for (kw::Text* text : root->getComponentsInChildren<kw::Text>()) {
    if (!text->enabled() || text->text.empty() || isShadowOfAChild(*text)) continue;
    kw::RectTransform* rect = text->rectTransform();
    if (!rect) continue;
    const kw::UiRect r = rect->screenRect();
    text->setEnabled(false);
    const bool ok = grab(engine, without);
    text->setEnabled(true);
    if (!ok) continue;
    // The label's own colour as it shows: straight from its colour field, which the
    // renderer writes out unchanged.
    std::array<double, 3> ink{};
    for (int c = 0; c < 3; ++c) ink[c] = toLinear(std::clamp(static_cast<double>(text->color[c]), 0.0, 1.0));
    const double inkLum = luminance(ink);
    std::vector<double> ratios;
    const int x0 = std::max(0, static_cast<int>(r.min.x) - 4), x1 = std::min(with.width, static_cast<int>(r.max.x) + 4);
    const int y0 = std::max(0, with.height - static_cast<int>(r.max.y) - 4);
    const int y1 = std::min(with.height, with.height - static_cast<int>(r.min.y) + 4);
    for (int y = y0; y < y1; ++y)
      for (int x = x0; x < x1; ++x) {
        const size_t i = (static_cast<size_t>(y) * with.width + x) * 4;
        int change = 0, offInk = 0;
        for (int c = 0; c < 3; ++c) {
          change = std::max(change, std::abs(with.rgba[i + c] - without.rgba[i + c]));
          offInk = std::max(offInk, std::abs(with.rgba[i + c] - static_cast<int>(std::lround(text->color[c] * 255))));
        }
        // Only the glyphs' solid inside: where the label changed the frame and shows its
        // own colour (edges blend with what is behind).
        if (change < 24 || offInk > 40) continue;
        std::array<double, 3> bg{};
        for (int c = 0; c < 3; ++c) bg[c] = toLinear(without.rgba[i + c] / 255.0);
        ratios.push_back(contrast(inkLum, luminance(bg)));
      }
    if (ratios.size() < 12) continue;  // not drawn now (hidden, scaled away, off screen)
    // The worst twentieth of the glyphs' pixels, so a stray pixel decides nothing.
    const size_t k = ratios.size() / 20;
    std::nth_element(ratios.begin(), ratios.begin() + static_cast<long>(k), ratios.end());
    results.push_back({where, pathOf(text->gameObject()), text->text, ratios[k]});
  }
  grab(engine, with);
}

int labels(const char* outFolder) {
  fs::path shots;
  if (outFolder) fs::create_directories(shots = outFolder);
  std::vector<LabelResult> results;
  int levels = 8;
  for (int level = 1; level <= levels; ++level) {
    auto engine = boot();
    if (!engine) return 2;
    if (DataManager* data = QVBehaviour::DATAMANAGER.get()) {
      data->SetInt(DataManager::LEVEL, level);
      if (level > 1) data->SetInt(DataManager::TUTO_STEP, 4);
    }
    Autoplay::Settings s;
    s.levels = 0;  // plays on: with a count it would quit on the win, before the win screen shows
    engine->addSystem(std::make_unique<Autoplay>(s));
    const std::string name = "level" + std::to_string(level);
    bool home = false, start = false, grandma = false, dressed = false, won = false;
    double wonAt = -1.0;
    double playing = -1.0, dressedAt = -1.0;
    while (!engine->quitRequested() && engine->time().unscaledTime < 240.0 && !won) {
      engine->step();
      Game* game = QVBehaviour::GAME.get();
      Player* player = QVBehaviour::PLAYER.get();
      if (!game || !player) continue;
      const double now = engine->time().unscaledTime;
      const fs::path* out = outFolder ? &shots : nullptr;
      if (!home && game->state() == Game::States::Home && now > 0.2) {
        measureLabels(*engine, name + "-home", results, out);
        home = true;
      }
      if (playing < 0 && game->state() == Game::States::Playing) playing = now;
      if (!start && playing >= 0 && now - playing >= 1.5) {
        measureLabels(*engine, name + "-start", results, out);
        start = true;
      }
      // Grandma's buttons once they have grown to full size.
      if (!grandma && game->menuGame && game->menuGame->_iButtonPush &&
          game->menuGame->_iButtonPush->localScale().x >= 0.999f && player->currentCostume == Game::Costumes::none) {
        // The autoplayer may have opened the inventory already: measure the buttons with it
        // closed, then the inventory itself.
        kw::GameObject* inventory = game->menuGame->menuPyjamaInventory.get();
        const bool open = inventory && inventory->activeSelf();
        if (open) inventory->setActive(false);
        measureLabels(*engine, name + "-grandma", results, out);
        if (inventory) {
          inventory->setActive(true);
          measureLabels(*engine, name + "-inventory", results, out);
          inventory->setActive(open);
        }
        grandma = true;
      }
      if (dressedAt < 0 && player->currentCostume != Game::Costumes::none) dressedAt = now;
      if (!dressed && dressedAt >= 0 && now - dressedAt >= 2.5) {
        measureLabels(*engine, name + "-dressed", results, out);
        dressed = true;
      }
      if (wonAt < 0 && game->state() == Game::States::Win) wonAt = now;
      if (wonAt >= 0 && now - wonAt >= 0.3 && game->state() == Game::States::Win) {
        measureLabels(*engine, name + "-win", results, out);
        won = true;
      }
      if (wonAt >= 0 && game->state() != Game::States::Win) won = true;  // gone on before the shot
    }
    engine->shutdown();
  }
  double worst = 1e9;
  for (const LabelResult& r : results) {
    std::printf("%-18s %5.1f:1  %-55s \"%s\"\n", r.where.c_str(), r.ratio, r.path.c_str(), r.text.c_str());
    worst = std::min(worst, r.ratio);
  }
  if (results.empty()) {
    std::printf("FAIL: no label measured\n");
    return 1;
  }
  if (worst < kLabelFloor) {
    std::printf("FAIL: a label reaches %.2f:1, below %.1f:1\n", worst, kLabelFloor);
    return 1;
  }
  std::printf("ok: %zu labels measured, the weakest at %.2f:1 (floor %.1f:1)\n", results.size(), worst, kLabelFloor);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string mode = argc > 1 ? argv[1] : "";
  const char* out = argc > 2 && argv[2][0] ? argv[2] : nullptr;
  if (argc > 3) gContent = argv[3];
  if (mode == "wool") return wool(out);
  if (mode == "labels") return labels(out);
  std::fprintf(stderr, "usage: %s wool [SHEET.png [CONTENT-DIR]] | labels [OUT-FOLDER [CONTENT-DIR]]\n", argv[0]);
  return 2;
}
