#include "platform/render/RenderQuality.h"

#include <algorithm>
#include <cctype>

namespace kw {

bool parseQuality(std::string_view text, Quality& out) {
  if (text == "auto")
    out = Quality::Auto;
  else if (text == "low")
    out = Quality::Low;
  else if (text == "high")
    out = Quality::High;
  else
    return false;
  return true;
}

const char* qualityName(Quality q) {
  switch (q) {
    case Quality::Low:
      return "low";
    case Quality::High:
      return "high";
    default:
      return "auto";
  }
}

bool isSoftwareRasteriser(std::string_view glRenderer) {
  std::string lower(glRenderer);
  std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
  for (const char* name : {"llvmpipe", "softpipe", "swrast", "swiftshader", "software"})
    if (lower.find(name) != std::string::npos) return true;
  return false;
}

Quality resolveQuality(Quality wanted, std::string_view glRenderer) {
  if (wanted != Quality::Auto) return wanted;
  return isSoftwareRasteriser(glRenderer) ? Quality::Low : Quality::High;
}

QualityProfile qualityProfile(Quality resolved, bool softwareRasteriser) {
  QualityProfile p;
  if (resolved == Quality::High && softwareRasteriser) {
    // Multisampling shades and resolves every sample on the CPU (28 to 47 % of a frame):
    // the edges are smoothed in one pass over the finished 3D instead. The still casters'
    // map is kept, as at low quality; soft shadow edges take four filtered lookups, not
    // nine; round meshes seen small are drawn coarser within half a pixel, as tiny
    // triangles were half the frame (docs/frame.md). Its two maps keep 16-bit depth, as at
    // low: a step is some 3 mm of the light's box, far below the lookups' bias, and the
    // lookups and the copies under the moving casters read half the memory.
    p.multisamples = 0;
    p.smoothEdges = true;
    p.shadowsOnChange = true;
    p.fourTapShadows = true;
    p.shadowDepthBits = 16;
    p.detailTolerance = 0.5f;
  }
  if (resolved == Quality::Low) {
    // On a software rasteriser antialiasing is about half of a frame, and filtered lookups
    // in the shadow map most of the rest; shading the pixels stays most of what is left
    // (docs/costs.md), so the 3D is drawn at three quarters of the window's size and scaled
    // up; the UI keeps its full one.
    p.multisamples = 0;
    p.shadowMapSize = 1024;
    p.shadowsOnChange = true;
    p.wideShadowFilter = false;
    // Two maps of 1024² (still and live casters): 16-bit depth halves them, a few MB of a
    // software rasteriser's memory, and is finer than the one-tap bias over the light's box.
    p.shadowDepthBits = 16;
    p.sceneScale = 0.75f;
    // Round primitives seen small are drawn coarser: a ball far away had hundreds of
    // triangles of a pixel or two, and llvmpipe shades a 4 x 4 block for each.
    p.detailTolerance = 0.5f;
  }
  return p;
}

std::string describe(Quality resolved, const QualityProfile& p) {
  std::string s = qualityName(resolved);
  s += p.multisamples > 0 ? " (" + std::to_string(p.multisamples) + "x antialiasing, "
       : p.smoothEdges    ? " (edges smoothed, "
                          : " (no antialiasing, ";
  if (p.sceneScale < 1.0f) s += "3D at " + std::to_string(static_cast<int>(p.sceneScale * 100.0f + 0.5f)) + " %, ";
  if (p.shadowMapSize <= 0)
    s += "no shadows)";
  else
    s += std::to_string(p.shadowMapSize) + " px shadows redrawn " + (p.shadowsOnChange ? "on change)" : "every frame)");
  return s;
}

}  // namespace kw
