#pragma once
// How much the renderer spends on a frame. A software rasteriser (Mesa's llvmpipe, as under
// Xvfb or in a virtual machine) pays for every sample on the CPU, so it gets a lighter
// profile that keeps the look (soft shadows, the same lighting) at a fraction of the cost;
// a real GPU keeps the full one.
#include <string>
#include <string_view>

namespace kw {

enum class Quality { Auto, Low, High };

/// What one quality level draws with.
struct QualityProfile {
  int multisamples = 4;          ///< antialiasing samples per pixel; 0: none
  int shadowMapSize = 2048;      ///< texels per side; 0: no shadows
  bool shadowsOnChange = false;  ///< keep the still casters' shadow map; redraw the moving ones when they move
  bool wideShadowFilter = true;  ///< 3 x 3 filtered shadow edges; else one unfiltered tap (hard edges)
  int shadowDepthBits = 24;      ///< bits per shadow-map texel: 16 or 24
  float sceneScale = 1.0f;       ///< 3D resolution as a fraction of the window's; the UI stays sharp
  float detailTolerance = 0.0f;  ///< pixels a coarser stand-in may move a small mesh's outline; 0: full meshes
  bool smoothEdges = false;      ///< antialiasing by smoothing the finished 3D's edges instead of multisampling
  bool fourTapShadows = false;   ///< wide shadow edges from 2 x 2 filtered lookups instead of 3 x 3
};

/// "auto", "low" or "high"; false for anything else.
bool parseQuality(std::string_view text, Quality& out);
const char* qualityName(Quality q);
/// Whether the OpenGL renderer string names a software rasteriser.
bool isSoftwareRasteriser(std::string_view glRenderer);
/// `Auto` becomes `Low` on a software rasteriser and `High` elsewhere.
Quality resolveQuality(Quality wanted, std::string_view glRenderer);
/// `softwareRasteriser`: what draws is the CPU (see isSoftwareRasteriser), so `High` keeps its
/// look by cheaper means.
QualityProfile qualityProfile(Quality resolved, bool softwareRasteriser = false);
/// One line for the log: "low (no antialiasing, 3D at 75 %, 1024 px shadows redrawn on change)".
std::string describe(Quality resolved, const QualityProfile& p);

}  // namespace kw
