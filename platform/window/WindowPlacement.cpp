/*
 * Computes window rectangles that fit a display and keeps the last one in a small text file. Both
 * fitting functions reserve the frame's borders first and place the content in the room left. A
 * saved rectangle is checked for plausible values on reading, then fitted by keepInside, since the
 * display may have changed.
 */
#include "platform/window/WindowPlacement.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <sstream>
#include <string>
#include <system_error>

namespace kw {

// With a usable area of 1920 by 1080 at (0, 0), an aspect of 0.5 and a 30-point title bar, the
// room is 1920 by 1050, giving 525 by 1050 at (697, 30). The minimum height wins over the fit, so
// in a tiny area the content may overhang.
WindowRect fitPortrait(const WindowRect& usable, double aspect, const FrameBorders& b, int minHeight) {
  const int roomW = std::max(1, usable.w - b.left - b.right);
  const int roomH = std::max(1, usable.h - b.top - b.bottom);
  int h = std::min(roomH, static_cast<int>(std::floor(roomW / aspect)));
  h = std::max(h, minHeight);
  const int w = std::max(1, static_cast<int>(std::lround(h * aspect)));
  WindowRect r;
  r.w = w;
  r.h = h;
  r.x = usable.x + b.left + (roomW - w) / 2;
  r.y = usable.y + b.top + (roomH - h) / 2;
  return r;
}

WindowRect keepInside(const WindowRect& saved, const WindowRect& usable, double aspect, const FrameBorders& b) {
  if (saved.w <= 0 || saved.h <= 0) return fitPortrait(usable, aspect, b);
  WindowRect r = saved;
  const int roomW = usable.w - b.left - b.right, roomH = usable.h - b.top - b.bottom;
  if (r.w > roomW || r.h > roomH) {
    const WindowRect fit = fitPortrait(usable, aspect, b);
    r.w = fit.w;
    r.h = fit.h;
  }
  const int minX = usable.x + b.left, maxX = usable.x + usable.w - b.right - r.w;
  const int minY = usable.y + b.top, maxY = usable.y + usable.h - b.bottom - r.h;
  // std::clamp needs its bounds in order; a window larger than the room is pinned to the top left
  // instead.
  r.x = std::clamp(r.x, minX, std::max(minX, maxX));
  r.y = std::clamp(r.y, minY, std::max(minY, maxY));
  return r;
}

// A line of five numbers: x y width height fullscreen.
std::optional<SavedPlacement> readPlacement(const std::filesystem::path& file) {
  std::ifstream in(file);
  std::string line;
  if (!in || !std::getline(in, line)) return std::nullopt;
  std::istringstream words(line);
  SavedPlacement p;
  int fullscreen = 0;
  std::string rest;
  if (!(words >> p.rect.x >> p.rect.y >> p.rect.w >> p.rect.h >> fullscreen) || (words >> rest)) return std::nullopt;
  if (p.rect.w <= 0 || p.rect.h <= 0 || p.rect.w > 100000 || p.rect.h > 100000 || (fullscreen != 0 && fullscreen != 1))
    return std::nullopt;
  p.fullscreen = fullscreen == 1;
  return p;
}

bool writePlacement(const std::filesystem::path& file, const SavedPlacement& p) {
  std::error_code ec;
  std::filesystem::create_directories(file.parent_path(), ec);
  // Written beside and renamed over, so a crash mid-write leaves the last placement.
  std::filesystem::path tmp = file;
  tmp += ".tmp";
  {
    std::ofstream out(tmp, std::ios::trunc);
    out << p.rect.x << ' ' << p.rect.y << ' ' << p.rect.w << ' ' << p.rect.h << ' ' << (p.fullscreen ? 1 : 0) << '\n';
    // Flushed and checked before the rename, so a failed write never replaces the good file.
    if (!out.flush()) return false;
  }
  std::filesystem::rename(tmp, file, ec);
  return !ec;
}

}  // namespace kw
