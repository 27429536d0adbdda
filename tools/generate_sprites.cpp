// Draws the settings panel's icons and the language flags as PNG files, so the repository
// carries no third-party artwork:
//   generate_sprites CONTENT_DIR  ->  CONTENT_DIR/Sprites/UI/*.png, CONTENT_DIR/Sprites/I18n/*.png
// Shapes are tested at 4 x 4 points per pixel, which gives smooth edges without a rasteriser.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "platform/render/Image.h"

namespace {

struct Rgba {
  uint8_t r, g, b, a;
};

/// Shape test in the unit square: x right, y down, both 0..1 across the picture's width
/// (y runs to height / width).
using Shape = std::function<bool(double x, double y)>;

// Picture kept in doubles until it is saved, so the layers that shapes blend on top of each other
// are rounded to 8 bits once. Pixels run row by row from the top, four values each, and start
// fully transparent.
struct Canvas {
  int w, h;
  std::vector<double> px;  // straight RGBA, 0..1

  Canvas(int width, int height) : w(width), h(height), px(static_cast<size_t>(width * height * 4), 0.0) {}

  // Paints `c` over what is already there, in proportion to how much of each pixel the shape
  // covers. Later fills cover earlier ones, so the order of calls is the stacking order. Alpha can
  // only grow here: a hole has to be cut from the shape with minus() before filling.
  void fill(const Shape& inside, Rgba c) {
    constexpr int kSub = 4;
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        int hits = 0;
        for (int sy = 0; sy < kSub; ++sy)
          for (int sx = 0; sx < kSub; ++sx) hits += inside((x + (sx + 0.5) / kSub) / w, (y + (sy + 0.5) / kSub) / w);
        if (!hits) continue;
        const double a = c.a / 255.0 * hits / (kSub * kSub);
        double* p = &px[static_cast<size_t>((y * w + x) * 4)];
        // Source-over blending with straight alpha. Eight hits of 16 with an opaque colour give a
        // = 0.5; on an empty pixel out is 0.5 and the colour comes back undimmed (col * 0.5 /
        // 0.5), so edges get no dark fringe. The test on `out` avoids 0 / 0 when a fully
        // transparent colour meets an empty pixel.
        const double out = a + p[3] * (1.0 - a);
        const double col[3] = {c.r / 255.0, c.g / 255.0, c.b / 255.0};
        for (int i = 0; i < 3; ++i) p[i] = out > 0 ? (col[i] * a + p[i] * p[3] * (1.0 - a)) / out : 0.0;
        // Stored after the loop, because the colour blend above still needs the old alpha.
        p[3] = out;
      }
  }

  // Converts to 8 bits and writes the PNG, creating missing folders first. A failed PNG write is
  // reported on stderr and returned as false, while a folder that cannot be created throws.
  bool save(const std::filesystem::path& file) const {
    std::filesystem::create_directories(file.parent_path());
    std::vector<uint8_t> bytes(px.size());
    for (size_t i = 0; i < px.size(); ++i)
      bytes[i] = static_cast<uint8_t>(std::lround(std::clamp(px[i], 0.0, 1.0) * 255.0));
    std::string error;
    if (!kw::writePng(file.string(), w, h, bytes.data(), error)) {
      std::fprintf(stderr, "%s: %s\n", file.string().c_str(), error.c_str());
      return false;
    }
    std::printf("%s\n", file.string().c_str());
    return true;
  }
};

Shape rect(double x0, double y0, double x1, double y1) {
  return [=](double x, double y) { return x >= x0 && x <= x1 && y >= y0 && y <= y1; };
}
Shape circle(double cx, double cy, double r) {
  return [=](double x, double y) { return (x - cx) * (x - cx) + (y - cy) * (y - cy) <= r * r; };
}
// Turns the point into the ellipse's own axes, then applies the plain ellipse equation. `tilt` is
// in radians and, as y points down, a positive value turns clockwise on screen; the -0.35 of the
// music icon lifts the right-hand end.
Shape ellipse(double cx, double cy, double rx, double ry, double tilt) {
  const double c = std::cos(tilt), s = std::sin(tilt);
  return [=](double x, double y) {
    const double u = (x - cx) * c + (y - cy) * s, v = -(x - cx) * s + (y - cy) * c;
    return (u * u) / (rx * rx) + (v * v) / (ry * ry) <= 1.0;
  };
}
/// A thick segment with round ends.
Shape line(double x0, double y0, double x1, double y1, double width) {
  return [=](double x, double y) {
    const double dx = x1 - x0, dy = y1 - y0;
    // Position of the nearest point along the segment, 0 at the first end and 1 at the second. The
    // clamp is what rounds the ends; the two ends must differ, or the division is 0 / 0.
    const double t = std::clamp(((x - x0) * dx + (y - y0) * dy) / (dx * dx + dy * dy), 0.0, 1.0);
    const double ex = x - (x0 + t * dx), ey = y - (y0 + t * dy);
    return ex * ex + ey * ey <= width * width / 4.0;
  };
}
/// A ring's part between two angles (radians, 0 pointing right, counter-clockwise on screen).
Shape arc(double cx, double cy, double r, double width, double from, double to) {
  return [=](double x, double y) {
    const double d = std::hypot(x - cx, y - cy);
    // cy - y flips the downward axis so that angles grow counter-clockwise. atan2 yields -pi..pi,
    // so `from` and `to` must lie in that range with from <= to, and an arc cannot run across the
    // leftward direction.
    const double a = std::atan2(cy - y, x - cx);
    return std::abs(d - r) <= width / 2.0 && a >= from && a <= to;
  };
}
Shape roundRect(double x0, double y0, double x1, double y1, double r) {
  return [=](double x, double y) {
    // Nearest point of the rectangle shrunk by r on each side; being within r of it rounds the
    // corners. std::clamp needs ordered bounds, so r may be at most half the shorter side.
    const double cx = std::clamp(x, x0 + r, x1 - r), cy = std::clamp(y, y0 + r, y1 - r);
    return (x - cx) * (x - cx) + (y - cy) * (y - cy) <= r * r;
  };
}
Shape minus(Shape a, Shape b) {
  return [=](double x, double y) { return a(x, y) && !b(x, y); };
}
// Even-odd test: each edge crossed by a ray going right from the point flips `in`. `j` trails `i`
// and starts at the last vertex, which closes the outline.
Shape polygon(std::vector<std::pair<double, double>> pts) {
  return [=](double x, double y) {
    bool in = false;
    for (size_t i = 0, j = pts.size() - 1; i < pts.size(); j = i++) {
      const auto [xi, yi] = pts[i];
      const auto [xj, yj] = pts[j];
      // The first half is false for horizontal edges, so yj - yi is never zero when divided by,
      // and a vertex shared by two edges is not counted twice.
      if ((yi > y) != (yj > y) && x < (xj - xi) * (y - yi) / (yj - yi) + xi) in = !in;
    }
    return in;
  };
}

constexpr Rgba kInk{55, 71, 79, 255};  // dark slate: reads on the white and the grey button
constexpr Rgba kWhite{255, 255, 255, 255};
constexpr int kIcon = 128;

bool sound(const std::filesystem::path& dir) {
  Canvas c(kIcon, kIcon);
  c.fill(rect(0.16, 0.38, 0.34, 0.62), kInk);
  // Starts at 0.30, inside the rectangle that ends at 0.34, so no seam shows between the two.
  c.fill(polygon({{0.30, 0.38}, {0.52, 0.18}, {0.52, 0.82}, {0.30, 0.62}}), kInk);
  c.fill(arc(0.52, 0.5, 0.14, 0.07, -0.8, 0.8), kInk);
  c.fill(arc(0.52, 0.5, 0.28, 0.07, -0.8, 0.8), kInk);
  return c.save(dir / "Sound.png");
}

bool music(const std::filesystem::path& dir) {
  Canvas c(kIcon, kIcon);
  c.fill(ellipse(0.33, 0.74, 0.12, 0.085, -0.35), kInk);
  c.fill(ellipse(0.71, 0.66, 0.12, 0.085, -0.35), kInk);
  c.fill(rect(0.405, 0.24, 0.45, 0.74), kInk);
  c.fill(rect(0.785, 0.16, 0.83, 0.66), kInk);
  c.fill(polygon({{0.405, 0.24}, {0.83, 0.16}, {0.83, 0.28}, {0.405, 0.36}}), kInk);
  return c.save(dir / "Music.png");
}

bool vibration(const std::filesystem::path& dir) {
  Canvas c(kIcon, kIcon);
  c.fill(minus(roundRect(0.34, 0.14, 0.66, 0.86, 0.06), roundRect(0.39, 0.22, 0.61, 0.74, 0.02)), kInk);
  for (double side : {-1.0, 1.0}) {
    // `side` mirrors the zigzag: x is 0.24 or 0.76, and the bends go outward to 0.20 or 0.80.
    const double x = 0.5 + side * 0.26;
    c.fill(line(x, 0.36, x + side * 0.04, 0.43, 0.05), kInk);
    c.fill(line(x + side * 0.04, 0.43, x, 0.50, 0.05), kInk);
    c.fill(line(x, 0.50, x + side * 0.04, 0.57, 0.05), kInk);
    c.fill(line(x + side * 0.04, 0.57, x, 0.64, 0.05), kInk);
  }
  return c.save(dir / "Vibration.png");
}

bool close(const std::filesystem::path& dir) {
  Canvas c(kIcon, kIcon);
  c.fill(line(0.28, 0.28, 0.72, 0.72, 0.13), kWhite);
  c.fill(line(0.72, 0.28, 0.28, 0.72, 0.13), kWhite);
  return c.save(dir / "Close.png");
}

bool gear(const std::filesystem::path& dir) {
  Canvas c(kIcon, kIcon);
  Shape body = circle(0.5, 0.5, 0.27);
  Shape teeth = [](double x, double y) {
    const double a = std::atan2(y - 0.5, x - 0.5), d = std::hypot(x - 0.5, y - 0.5);
    // Splits the turn into eight sectors, with a tooth on the first half of each. Adding 8.25
    // keeps the fmod argument positive (4.25 to 12.25) and centres a tooth on angle 0, where k =
    // 0.25.
    const double k = std::fmod(a / (2.0 * M_PI) * 8.0 + 8.25, 1.0);
    return d <= 0.40 && k < 0.5;
  };
  // The tooth wedges reach the centre, so the hole is cut from the union of body and teeth.
  c.fill(minus([=](double x, double y) { return body(x, y) || teeth(x, y); }, circle(0.5, 0.5, 0.12)), kWhite);
  return c.save(dir / "Setting.png");
}

// Flags at 3:2, 150 x 100.
constexpr int kFlagW = 150, kFlagH = 100;
constexpr double kFlagBottom = static_cast<double>(kFlagH) / kFlagW;

/// A faint edge, so a white band does not melt into a light panel.
bool framed(Canvas& c, const std::filesystem::path& file) {
  // One and a half pixels: the outer pixel gets the full tint, the next one half of it. The frame
  // goes on last, over the finished flag.
  const double px = 1.5 / kFlagW;
  c.fill(minus(rect(0, 0, 1, kFlagBottom), rect(px, px, 1 - px, kFlagBottom - px)), Rgba{0, 0, 0, 70});
  return c.save(file);
}

// The thirds fall on pixel columns 50 and 100, so the bands meet without blended edges. Heights of
// 1 simply run past the bottom of the canvas.
bool tricolourVertical(const std::filesystem::path& file, Rgba a, Rgba b, Rgba c3) {
  Canvas c(kFlagW, kFlagH);
  c.fill(rect(0, 0, 1.0 / 3, 1), a);
  c.fill(rect(1.0 / 3, 0, 2.0 / 3, 1), b);
  c.fill(rect(2.0 / 3, 0, 1, 1), c3);
  return framed(c, file);
}

// `rows` lists the bands from the top, each with its share of the flag's height; the shares should
// add up to 1. Shares of 0.25, 0.5 and 0.25 end at pixel rows 25, 75 and 100.
bool bands(const std::filesystem::path& file, std::vector<std::pair<double, Rgba>> rows) {
  Canvas c(kFlagW, kFlagH);
  double y = 0;
  for (auto [share, colour] : rows) {
    c.fill(rect(0, y * kFlagBottom, 1, (y + share) * kFlagBottom + 1e-9), colour);
    y += share;
  }
  return framed(c, file);
}

bool unionFlag(const std::filesystem::path& file) {
  Canvas c(kFlagW, kFlagH);
  const Rgba blue{1, 33, 105, 255}, red{200, 16, 46, 255};
  const double b = kFlagBottom;
  // Painted from back to front: the upright cross must follow the diagonals to cover them at the
  // centre, and each red stroke follows its wider white one, leaving a white border of 0.04 on the
  // diagonals and 0.03 on the cross.
  c.fill(rect(0, 0, 1, b), blue);
  c.fill(line(0, 0, 1, b, 0.12), kWhite);
  c.fill(line(1, 0, 0, b, 0.12), kWhite);
  c.fill(line(0, 0, 1, b, 0.04), red);
  c.fill(line(1, 0, 0, b, 0.04), red);
  c.fill(rect(0.42, 0, 0.58, b), kWhite);
  c.fill(rect(0, b / 2 - 0.08, 1, b / 2 + 0.08), kWhite);
  c.fill(rect(0.45, 0, 0.55, b), red);
  c.fill(rect(0, b / 2 - 0.05, 1, b / 2 + 0.05), red);
  return framed(c, file);
}

bool portugal(const std::filesystem::path& file) {
  Canvas c(kFlagW, kFlagH);
  c.fill(rect(0, 0, 0.4, 1), Rgba{0, 102, 0, 255});
  c.fill(rect(0.4, 0, 1, 1), Rgba{255, 0, 0, 255});
  c.fill(minus(circle(0.4, kFlagBottom / 2, 0.15), circle(0.4, kFlagBottom / 2, 0.12)), Rgba{255, 204, 0, 255});
  c.fill(roundRect(0.35, kFlagBottom / 2 - 0.07, 0.45, kFlagBottom / 2 + 0.07, 0.04), kWhite);
  c.fill(roundRect(0.365, kFlagBottom / 2 - 0.05, 0.435, kFlagBottom / 2 + 0.05, 0.03), Rgba{0, 51, 153, 255});
  return framed(c, file);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s CONTENT_DIR\n", argv[0]);
    return 2;
  }
  const std::filesystem::path root = argv[1];
  const std::filesystem::path ui = root / "Sprites/UI", flags = root / "Sprites/I18n";
  // && stops at the first icon that fails, whereas the &= lines below still try each flag; either
  // kind of failure makes the exit status 1.
  bool ok = sound(ui) && music(ui) && vibration(ui) && close(ui) && gear(ui);
  ok &= unionFlag(flags / "EN.png");
  ok &= tricolourVertical(flags / "FR.png", {0, 38, 84, 255}, kWhite, {237, 41, 57, 255});
  ok &=
      bands(flags / "DE.png", {{1.0 / 3, {0, 0, 0, 255}}, {1.0 / 3, {221, 0, 0, 255}}, {1.0 / 3, {255, 206, 0, 255}}});
  ok &= bands(flags / "ES.png", {{0.25, {170, 21, 27, 255}}, {0.5, {241, 191, 0, 255}}, {0.25, {170, 21, 27, 255}}});
  ok &= portugal(flags / "PT.png");
  return ok ? 0 : 1;
}
