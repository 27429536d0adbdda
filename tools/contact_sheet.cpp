// Lays PNG pictures out on one sheet, in rows, each scaled to the same width, for the
// galleries in docs/:
//   contact_sheet OUT.png COLUMNS CELL_WIDTH IN.png ...
// A picture that cannot be read leaves its cell grey and makes the exit status 1.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "platform/render/Image.h"

namespace {

// Gives null for a file that cannot be opened, is empty or does not decode, after printing the
// reason; the caller goes on with the other pictures.
std::shared_ptr<kw::ImageData> readPng(const std::string& file) {
  std::ifstream in(file, std::ios::binary);
  std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::string error;
  auto image = bytes.empty() ? nullptr : kw::decodeImage(bytes, error);
  if (!image)
    std::fprintf(stderr, "contact_sheet: %s: %s\n", file.c_str(), bytes.empty() ? "unreadable" : error.c_str());
  return image;
}

}  // namespace

int main(int argc, char** argv) {
  // The program name, OUT, COLUMNS, CELL_WIDTH and at least one picture make five.
  if (argc < 5) {
    std::fprintf(stderr, "usage: %s OUT.png COLUMNS CELL_WIDTH IN.png ...\n", argv[0]);
    return 2;
  }
  // atoi gives 0 for text that is no number, which becomes one column here and a width of 16
  // below.
  const int columns = std::max(1, std::atoi(argv[2]));
  const int cellW = std::clamp(std::atoi(argv[3]), 16, 2048);
  constexpr int kGap = 6;
  std::vector<std::shared_ptr<kw::ImageData>> pictures;
  int cellH = 0;
  bool ok = true;
  for (int i = 4; i < argc; ++i) {
    pictures.push_back(readPng(argv[i]));
    ok &= pictures.back() != nullptr;
    // All rows share the height of the tallest scaled picture. At a cell width of 400, an 800 x
    // 600 picture needs 600 * 400 / 800 = 300.
    if (const auto& p = pictures.back()) cellH = std::max(cellH, p->height * cellW / std::max(1, p->width));
  }
  // Still zero when no picture could be read; no sheet is written then.
  if (cellH == 0) return 1;
  // Rounds up: 7 pictures in 3 columns give (7 + 2) / 3 = 3 rows.
  const int n = static_cast<int>(pictures.size()), rows = (n + columns - 1) / columns;
  // There is one gap more than there are cells, for the outer border: 3 columns of 400 give 1200 +
  // 4 * 6 = 1224.
  const int w = columns * cellW + (columns + 1) * kGap, h = rows * cellH + (rows + 1) * kGap;
  // White and opaque. The loops below write only the three colour bytes, so alpha stays 255.
  std::vector<uint8_t> sheet(static_cast<size_t>(w) * h * 4, 255);
  for (int i = 0; i < n; ++i) {
    const int x0 = kGap + (i % columns) * (cellW + kGap), y0 = kGap + (i / columns) * (cellH + kGap);
    const auto& p = pictures[static_cast<size_t>(i)];
    // A picture lower than its row sits at the top of the cell, with white below it.
    const int ph = p ? p->height * cellW / p->width : cellH;
    // Box filter: each sheet pixel averages the source pixels it covers.
    for (int y = 0; y < ph; ++y)
      for (int x = 0; x < cellW; ++x) {
        uint8_t* d = &sheet[(static_cast<size_t>(y0 + y) * w + x0 + x) * 4];
        if (!p) {
          std::fill_n(d, 3, uint8_t{160});
          continue;
        }
        // The +1 keeps at least one source pixel when enlarging. From 200 to 400 wide, x = 4 gives
        // 2 to 2, widened to 2 to 3; from 800 to 400, x = 10 gives 20 to 22.
        const int sx0 = x * p->width / cellW, sx1 = std::max(sx0 + 1, (x + 1) * p->width / cellW);
        const int sy0 = y * p->height / ph, sy1 = std::max(sy0 + 1, (y + 1) * p->height / ph);
        int sum[3] = {0, 0, 0}, count = 0;
        for (int sy = sy0; sy < std::min(sy1, p->height); ++sy)
          for (int sx = sx0; sx < std::min(sx1, p->width); ++sx) {
            const uint8_t* s = &p->rgba[(static_cast<size_t>(sy) * p->width + sx) * 4];
            for (int c = 0; c < 3; ++c) sum[c] += s[c];
            ++count;
          }
        for (int c = 0; c < 3; ++c) d[c] = static_cast<uint8_t>(count ? sum[c] / count : 160);
      }
  }
  std::string error;
  if (!kw::writePng(argv[1], w, h, sheet.data(), error)) {
    std::fprintf(stderr, "contact_sheet: %s: %s\n", argv[1], error.c_str());
    return 1;
  }
  std::printf("%s\n", argv[1]);
  return ok ? 0 : 1;
}
