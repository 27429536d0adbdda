// The end of a frame: the UI kept in a target of its own and drawn again only where its
// quads changed, the 3D's scale, and the one pass that puts the 3D and the UI on the window.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <glm/gtc/matrix_transform.hpp>

#include "platform/Log.h"
#include "platform/render/Renderer.h"
#include "platform/render/RendererGl.h"

namespace kw {

using namespace rendergl;

namespace rendergl {

// A picture as it is: one lookup a pixel, nothing else.
const char* const kCopyFragment = R"(#version 330 core
in vec2 vUv;
in vec4 vColor;
uniform sampler2D uTexture;
out vec4 fragColor;
void main() { fragColor = texture(uTexture, vUv); }
)";

// The 3D (in the corner of its target that this frame's scale drew), with its edges smoothed
// when SMOOTH is defined (in the manner of FXAA: where the luma around a pixel changes, it is
// blended along the edge; a few lookups a pixel where multisampling shades and resolves
// every sample on a software rasteriser), and the UI's premultiplied colour over it, written
// opaque.
std::string compositeSource(bool smooth) {
  return std::string("#version 330 core\n") + (smooth ? "#define SMOOTH 1\n" : "") + R"(in vec2 vUv;
in vec4 vColor;
uniform sampler2D uTexture;
uniform sampler2D uUi;
uniform vec2 uSceneUv;
uniform vec2 uSceneMax;
uniform vec2 uTexel;
out vec4 fragColor;
vec3 scene(vec2 uv) { return texture(uTexture, min(uv, uSceneMax)).rgb; }
#ifdef SMOOTH
float luma(vec3 c) { return dot(c, vec3(0.299, 0.587, 0.114)); }
vec3 smoothed(vec2 uv) {
  vec3 m = scene(uv);
  // The four neighbours only find the edge: read as single texels, since every branch runs
  // on every pixel of a software rasteriser and a filtered read costs four.
  ivec2 size = textureSize(uTexture, 0);
  ivec2 top = ivec2(uSceneMax * vec2(size));
  ivec2 at = clamp(ivec2(uv * vec2(size)), ivec2(0), top);
  float lNW = luma(texelFetch(uTexture, clamp(at + ivec2(-1, -1), ivec2(0), top), 0).rgb);
  float lNE = luma(texelFetch(uTexture, clamp(at + ivec2(1, -1), ivec2(0), top), 0).rgb);
  float lSW = luma(texelFetch(uTexture, clamp(at + ivec2(-1, 1), ivec2(0), top), 0).rgb);
  float lSE = luma(texelFetch(uTexture, clamp(at + ivec2(1, 1), ivec2(0), top), 0).rgb);
  float lM = luma(m);
  float lMin = min(lM, min(min(lNW, lNE), min(lSW, lSE)));
  float lMax = max(lM, max(max(lNW, lNE), max(lSW, lSE)));
  if (lMax - lMin < max(0.0312, lMax * 0.125)) return m;
  vec2 dir = vec2(-((lNW + lNE) - (lSW + lSE)), (lNW + lSW) - (lNE + lSE));
  float reduce = max((lNW + lNE + lSW + lSE) * 0.03125, 1.0 / 128.0);
  dir = clamp(dir / (min(abs(dir.x), abs(dir.y)) + reduce), -8.0, 8.0) * uTexel;
  vec3 a = 0.5 * (scene(uv - dir / 6.0) + scene(uv + dir / 6.0));
  vec3 b = a * 0.5 + 0.25 * (scene(uv - dir * 0.5) + scene(uv + dir * 0.5));
  float lB = luma(b);
  return lB < lMin || lB > lMax ? a : b;
}
#else
vec3 smoothed(vec2 uv) { return scene(uv); }
#endif
void main() {
  vec4 ui = texture(uUi, vUv);
  fragColor = vec4(ui.rgb + smoothed(vUv * uSceneUv) * (1.0 - ui.a), 1.0);
}
)";
}

}  // namespace rendergl

namespace {

uint64_t mix(uint64_t x) {  // splitmix64's finaliser
  x ^= x >> 30;
  x *= 0xbf58476d1ce4e5b9ull;
  x ^= x >> 27;
  x *= 0x94d049bb133111ebull;
  return x ^ (x >> 31);
}

uint64_t hashQuad(const UiQuad& q, uint64_t textureStamp) {
  const float f[12] = {q.min.x,   q.min.y,   q.max.x,   q.max.y,   q.uvMin.x, q.uvMin.y,
                       q.uvMax.x, q.uvMax.y, q.color.r, q.color.g, q.color.b, q.color.a};
  uint64_t h = mix(textureStamp + 0x9e3779b97f4a7c15ull);
  for (float v : f) {
    uint32_t bits;  // std::bit_cast is missing from the browser build's library
    std::memcpy(&bits, &v, sizeof bits);
    h = mix(h ^ bits);
  }
  return h;
}

constexpr uint64_t kEmptyTile = 0x6a09e667f3bcc909ull;  ///< a tile no quad touches
constexpr uint64_t kUnknownTile = 0;                    ///< not drawn yet: always dirty

}  // namespace

void Renderer::releaseUiTarget() {
  if (uiFbo_) gl::DeleteFramebuffers(1, &uiFbo_);
  if (uiColor_) gl::DeleteTextures(1, &uiColor_);
  uiFbo_ = uiColor_ = 0;
  uiWidth_ = uiHeight_ = 0;
}

bool Renderer::uiTarget(int width, int height) {
  if (uiFbo_ && uiWidth_ == width && uiHeight_ == height) return true;
  if (uiTargetRefused_) return false;  // asked once: the GPU will not give one later either
  releaseUiTarget();
  uiCols_ = (width + kUiTile - 1) / kUiTile;
  uiRows_ = (height + kUiTile - 1) / kUiTile;
  tileHashes_.assign(static_cast<size_t>(uiCols_) * uiRows_, kUnknownTile);
  // The UI target is the window's size: read texel for pixel.
  uiColor_ = makeColorTarget(width, height, GL_NEAREST);
  gl::GenFramebuffers(1, &uiFbo_);
  gl::BindFramebuffer(GL_FRAMEBUFFER, uiFbo_);
  gl::FramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, uiColor_, 0);
  const bool complete = gl::CheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
  gl::BindFramebuffer(GL_FRAMEBUFFER, 0);
  if (!complete) {
    log::warning("renderer: no target for the UI on this GPU; drawing it every frame");
    releaseUiTarget();
    uiTargetRefused_ = true;
    return false;
  }
  uiWidth_ = width;
  uiHeight_ = height;
  return true;
}

// Runs along each row, a run joined to the rectangle above it when that spans the same
// columns and ends where the run starts.
template <typename Pick>
void Renderer::tileRects(Pick pick, int width, int height, std::vector<glm::ivec4>& out) const {
  const int tile = kUiTile, cols = uiCols_, rows = uiRows_;
  out.clear();
  for (int ty = 0; ty < rows; ++ty) {
    const size_t row = static_cast<size_t>(ty) * cols;
    for (int tx = 0; tx < cols;) {
      if (!pick(row + tx)) {
        ++tx;
        continue;
      }
      int end = tx + 1;
      while (end < cols && pick(row + end)) ++end;
      const glm::ivec4 r(tx * tile, ty * tile, std::min(width, end * tile), std::min(height, (ty + 1) * tile));
      auto above = std::find_if(out.rbegin(), out.rend(),
                                [&](const glm::ivec4& a) { return a.x == r.x && a.z == r.z && a.w == r.y; });
      if (above != out.rend())
        above->w = r.w;
      else
        out.push_back(r);
      tx = end;
    }
  }
}

void Renderer::drawUiQuads(const DrawList2D& ui, const glm::ivec4& area, const glm::mat4& matrix) {
  std::vector<SpriteVertex>& v = spriteVertices_;
  std::vector<unsigned>& tex = spriteTextures_;
  v.clear();
  tex.clear();
  for (size_t i = 0; i < ui.quads.size() && i < uiPlaced_.size(); ++i) {
    const glm::ivec4& b = uiPlaced_[i].box;
    if (b.x >= area.z || b.z <= area.x || b.y >= area.w || b.w <= area.y) continue;
    const UiQuad& q = ui.quads[i];
    const glm::vec3 p0(q.min.x, q.min.y, 0), p1(q.max.x, q.min.y, 0), p2(q.max.x, q.max.y, 0), p3(q.min.x, q.max.y, 0);
    const glm::vec2 u0 = q.uvMin, u1(q.uvMax.x, q.uvMin.y), u2 = q.uvMax, u3(q.uvMin.x, q.uvMax.y);
    v.insert(v.end(), {{p0, u0, q.color},
                       {p1, u1, q.color},
                       {p2, u2, q.color},
                       {p0, u0, q.color},
                       {p2, u2, q.color},
                       {p3, u3, q.color}});
    tex.push_back(uiPlaced_[i].texture);
  }
  drawSprites(v, tex, matrix);
}

void Renderer::drawUi(const DrawList2D& ui, int width, int height) {
  uiPixelsDrawn_ = 0;
  uiPlaced_.clear();
  uiRects_.clear();
  sceneRects_.clear();
  const bool cached = uiTarget(width, height);
  const int tile = kUiTile, cols = uiCols_;
  if (cached) tileHashesNow_.assign(tileHashes_.size(), kEmptyTile);
  // Each quad's pixels (rounded outwards) and texture; its hash goes into every tile it
  // touches, in list order, so a change of place, picture, colour or order shows.
  for (const UiQuad& q : ui.quads) {
    const unsigned tex = texture(q.image);
    const uint64_t stamp = textureStamp_;
    const glm::vec2 lo = glm::min(q.min, q.max), hi = glm::max(q.min, q.max);
    const glm::ivec4 box(std::clamp(static_cast<int>(std::floor(lo.x)), 0, width),
                         std::clamp(static_cast<int>(std::floor(lo.y)), 0, height),
                         std::clamp(static_cast<int>(std::ceil(hi.x)), 0, width),
                         std::clamp(static_cast<int>(std::ceil(hi.y)), 0, height));
    uiPlaced_.push_back({box, tex});
    if (!cached || box.x >= box.z || box.y >= box.w) continue;
    const uint64_t h = hashQuad(q, stamp);
    for (int ty = box.y / tile; ty <= (box.w - 1) / tile; ++ty)
      for (int tx = box.x / tile; tx <= (box.z - 1) / tile; ++tx) {
        uint64_t& t = tileHashesNow_[static_cast<size_t>(ty) * cols + tx];
        t = mix(t ^ h);
      }
  }
  if (!cached) return;  // drawn straight onto the window by composite

  tileRects([&](size_t i) { return tileHashesNow_[i] != tileHashes_[i]; }, width, height, dirtyRects_);
  tileRects([&](size_t i) { return tileHashesNow_[i] != kEmptyTile; }, width, height, uiRects_);
  tileRects([&](size_t i) { return tileHashesNow_[i] == kEmptyTile; }, width, height, sceneRects_);
  tileHashes_.swap(tileHashesNow_);
  if (dirtyRects_.empty()) return;
  // Many scattered rectangles cost more in draws than the pixels between them.
  if (dirtyRects_.size() > 16) {
    glm::ivec4 all = dirtyRects_.front();
    for (const glm::ivec4& r : dirtyRects_)
      all = glm::ivec4(glm::min(glm::ivec2(all), glm::ivec2(r)),
                       glm::max(glm::ivec2(all.z, all.w), glm::ivec2(r.z, r.w)));
    dirtyRects_.assign(1, all);
  }

  gl::BindFramebuffer(GL_FRAMEBUFFER, uiFbo_);
  gl::Viewport(0, 0, width, height);
  gl::Disable(GL_DEPTH_TEST);
  gl::Enable(GL_BLEND);
  gl::BlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
  gl::Enable(GL_SCISSOR_TEST);
  gl::ClearColor(0, 0, 0, 0);
  const glm::mat4 matrix = glm::ortho(0.0f, static_cast<float>(width), 0.0f, static_cast<float>(height), -1.0f, 1.0f);
  for (const glm::ivec4& r : dirtyRects_) {
    gl::Scissor(r.x, r.y, r.z - r.x, r.w - r.y);
    gl::Clear(GL_COLOR_BUFFER_BIT);
    uiPixelsDrawn_ += static_cast<int64_t>(r.z - r.x) * (r.w - r.y);
    drawUiQuads(ui, r, matrix);
  }
  gl::Disable(GL_SCISSOR_TEST);
  gl::BindFramebuffer(GL_FRAMEBUFFER, 0);
}

void Renderer::composite(const DrawList2D& ui, unsigned fbo, int sceneW, int sceneH, int width, int height) {
  const float w = static_cast<float>(width), h = static_cast<float>(height);
  const glm::mat4 matrix = glm::ortho(0.0f, w, 0.0f, h, -1.0f, 1.0f);
  const glm::vec4 white(1.0f);
  std::vector<SpriteVertex>& v = spriteVertices_;
  std::vector<unsigned>& tex = spriteTextures_;
  // A quad over the window's pixels `r` reading `uv0`..`uv1` of a texture.
  auto quad = [&](const glm::vec4& r, glm::vec2 uv0, glm::vec2 uv1) {
    v.insert(v.end(), {{{r.x, r.y, 0}, {uv0.x, uv0.y}, white},
                       {{r.z, r.y, 0}, {uv1.x, uv0.y}, white},
                       {{r.z, r.w, 0}, {uv1.x, uv1.y}, white},
                       {{r.x, r.y, 0}, {uv0.x, uv0.y}, white},
                       {{r.z, r.w, 0}, {uv1.x, uv1.y}, white},
                       {{r.x, r.w, 0}, {uv0.x, uv1.y}, white}});
  };
  v.clear();
  tex.clear();
  gl::Disable(GL_DEPTH_TEST);
  if (fbo && !sceneColor_) {  // multisampled: only a blit resolves it
    const bool scaled = sceneW != width || sceneH != height;
    gl::BindFramebuffer(GL_READ_FRAMEBUFFER, fbo);
    gl::BindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
    gl::BlitFramebuffer(0, 0, sceneW, sceneH, 0, 0, width, height, GL_COLOR_BUFFER_BIT,
                        scaled ? GL_LINEAR : GL_NEAREST);
    fbo = 0;
  }
  gl::BindFramebuffer(GL_FRAMEBUFFER, 0);
  gl::Viewport(0, 0, width, height);
  gl::Disable(GL_BLEND);
  if (fbo) {
    // One pass over the window, every pixel written opaque (nothing under it is cleared):
    // where the UI has nothing, the 3D scaled up as it is (its edges smoothed, when asked,
    // everywhere); where it has, the UI's premultiplied colour over it in the same pass.
    // The 3D's corner of its target is read up to its last texels' centres, so that the
    // filter never reaches the texels past it (texel for pixel at full scale); the same
    // mapping in both programs, so that no seam shows where one meets the other.
    const float tw = static_cast<float>(msaaWidth_), th = static_cast<float>(msaaHeight_);
    const float u1 = (static_cast<float>(sceneW) - 0.5f) * w / (w - 0.5f) / tw;
    const float v1 = (static_cast<float>(sceneH) - 0.5f) * h / (h - 0.5f) / th;
    const unsigned p = compositeProgram_;
    gl::UseProgram(p);
    gl::Uniform2f(loc(p, "uSceneUv"), u1, v1);
    gl::Uniform2f(loc(p, "uSceneMax"), (static_cast<float>(sceneW) - 0.5f) / tw,
                  (static_cast<float>(sceneH) - 0.5f) / th);
    gl::Uniform2f(loc(p, "uTexel"), 1.0f / tw, 1.0f / th);
    gl::Uniform1i(loc(p, "uUi"), 1);
    gl::ActiveTexture(GL_TEXTURE1);
    gl::BindTexture(GL_TEXTURE_2D, uiColor_ ? uiColor_ : clearTexture_);
    gl::ActiveTexture(GL_TEXTURE0);
    const bool whole = !uiColor_ || settings_.smoothEdges;
    if (whole)
      quad({0, 0, w, h}, {0, 0}, {1, 1});
    else
      for (const glm::ivec4& r : uiRects_) quad(glm::vec4(r), glm::vec2(r.x / w, r.y / h), glm::vec2(r.z / w, r.w / h));
    tex.assign(v.size() / 6, sceneColor_);
    drawSprites(v, tex, matrix, p);
    if (!whole) {
      v.clear();
      for (const glm::ivec4& r : sceneRects_)
        quad(glm::vec4(r), glm::vec2(r.x / w * u1, r.y / h * v1), glm::vec2(r.z / w * u1, r.w / h * v1));
      tex.assign(v.size() / 6, sceneColor_);
      drawSprites(v, tex, matrix, copyProgram_);
    }
  } else if (uiColor_ && !uiRects_.empty()) {
    // The 3D is on the window already: the UI's premultiplied colour over it, where it has any.
    gl::Enable(GL_BLEND);
    gl::BlendFuncSeparate(GL_ONE, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    for (const glm::ivec4& r : uiRects_) quad(glm::vec4(r), glm::vec2(r.x / w, r.y / h), glm::vec2(r.z / w, r.w / h));
    tex.assign(uiRects_.size(), uiColor_);
    drawSprites(v, tex, matrix, copyProgram_);
  }
  gl::Enable(GL_BLEND);
  gl::BlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
  if (!uiColor_) drawUiQuads(ui, glm::ivec4(0, 0, width, height), matrix);  // no target for it: every frame
  gl::Enable(GL_DEPTH_TEST);
}

float Renderer::currentScale(int height) {
  const float top = settings_.multisamples > 0 ? 1.0f : std::clamp(settings_.sceneScale, 0.25f, 1.0f);
  if (!settings_.adaptiveScale || settings_.multisamples > 0) return top;
  if (scalerRows_ != height) {
    // The floor follows the window's height; the scale reached so far is kept.
    SceneScaleSettings s;
    s.maxScale = top;
    s.minScale = std::min(top, static_cast<float>(settings_.minSceneRows) / static_cast<float>(std::max(1, height)));
    s.step = 0.0625f;
    s.targetMs = settings_.targetFrameMs;
    if (settings_.framePaceMs > 0) {
      s.paceMs = settings_.framePaceMs;
      s.riseBelow = std::min(1.0f, settings_.framePaceMs * 1.08f / std::max(settings_.targetFrameMs, 1.0f));
    }
    scaler_ = SceneScaleController(s, scalerRows_ ? scaler_.scale() : top);
    scalerRows_ = height;
  }
  return scaler_.scale();
}

void Renderer::noteFrameTime(double workMs, double seconds) {
  if (settings_.adaptiveScale && scalerRows_ > 0) scaler_.addFrame(workMs, seconds);
}

}  // namespace kw
