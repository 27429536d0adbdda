// The shadow map: the sun's box around what the camera looks at, the still casters' cached map
// and the moving casters drawn over a copy of it.
#include <algorithm>
#include <cmath>
#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/type_ptr.hpp>

#include "platform/render/Camera.h"
#include "platform/render/DirectionalLight.h"
#include "platform/render/Frustum.h"
#include "platform/render/GlFunctions.h"
#include "platform/render/MeshRenderer.h"
#include "platform/render/Renderer.h"
#include "platform/render/RendererGl.h"

namespace kw {

using namespace rendergl;

bool Renderer::makeDepthMap(int format, int filter, bool compare, unsigned& fbo, unsigned& texture) {
  const int size = settings_.shadowMapSize;
  gl::GenTextures(1, &texture);
  gl::BindTexture(GL_TEXTURE_2D, texture);
  gl::TexImage2D(GL_TEXTURE_2D, 0, format, size, size, 0, GL_DEPTH_COMPONENT, GL_FLOAT, nullptr);
  gl::TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, filter);
  gl::TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, filter);
  if (compare) {
    gl::TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    gl::TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    gl::TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_MODE, GL_COMPARE_REF_TO_TEXTURE);
    gl::TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_FUNC, GL_LEQUAL);
  }
  gl::GenFramebuffers(1, &fbo);
  gl::BindFramebuffer(GL_FRAMEBUFFER, fbo);
  gl::FramebufferTexture2D(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_TEXTURE_2D, texture, 0);
  gl::DrawBuffer(GL_NONE);
  gl::ReadBuffer(GL_NONE);
  if (gl::CheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE) return true;
  gl::DeleteFramebuffers(1, &fbo);
  gl::DeleteTextures(1, &texture);
  fbo = texture = 0;
  return false;
}

bool Renderer::moved(const DrawItem& it) {
  MeshRenderer& r = const_cast<MeshRenderer&>(*it.renderer);
  if (!r.drawn_) {  // new to the scene: still until it moves
    r.drawn_ = true;
  } else if (r.drawnModel_ != it.model || r.drawnMesh_ != it.mesh || r.drawnMeshVersion_ != it.mesh->version) {
    r.movedFrame_ = frame_;
    r.hasMoved_ = true;
  }
  r.drawnModel_ = it.model;
  r.drawnMesh_ = it.mesh;
  r.drawnMeshVersion_ = it.mesh->version;
  return r.hasMoved_ && frame_ - r.movedFrame_ < kStillFrames;
}

void Renderer::mapAreas(const std::vector<const DrawItem*>& casters, const glm::mat4& lightViewProj,
                        std::vector<glm::ivec4>& out) const {
  const int size = settings_.shadowMapSize;
  out.clear();
  // The box is orthographic: a sphere maps to a square of its radius times the x scale.
  const float perMetre = glm::length(glm::vec3(lightViewProj[0][0], lightViewProj[1][0], lightViewProj[2][0])) * 0.5f *
                         static_cast<float>(size);
  for (const DrawItem* it : casters) {
    const glm::vec4 c = lightViewProj * glm::vec4(it->center, 1.0f);
    const glm::vec2 texel = (glm::vec2(c) * 0.5f + 0.5f) * static_cast<float>(size);
    const float r = it->radius * perMetre + 2.0f;  // and a texel or two of rounding
    const glm::ivec4 area(static_cast<int>(std::floor(texel.x - r)), static_cast<int>(std::floor(texel.y - r)),
                          static_cast<int>(std::ceil(texel.x + r)), static_cast<int>(std::ceil(texel.y + r)));
    const glm::ivec4 clamped = glm::clamp(area, glm::ivec4(0), glm::ivec4(size));
    if (clamped.z > clamped.x && clamped.w > clamped.y) out.push_back(clamped);
  }
}

void Renderer::restoreStill(const std::vector<glm::ivec4>& areas) {
  if (areas.empty()) return;
  // Each area is a quad whose pixels take the still map's depth: one draw for them all, where
  // a blit of their bounding box copied most of the map whenever the movers were spread out.
  const float size = static_cast<float>(settings_.shadowMapSize);
  const glm::vec4 white(1.0f);
  std::vector<SpriteVertex>& v = spriteVertices_;
  std::vector<unsigned>& tex = spriteTextures_;
  v.clear();
  tex.clear();
  for (const glm::ivec4& a : areas) {
    const glm::vec2 lo = glm::vec2(a.x, a.y) / size * 2.0f - 1.0f, hi = glm::vec2(a.z, a.w) / size * 2.0f - 1.0f;
    v.insert(v.end(), {{{lo.x, lo.y, 0}, {0, 0}, white},
                       {{hi.x, lo.y, 0}, {0, 0}, white},
                       {{hi.x, hi.y, 0}, {0, 0}, white},
                       {{lo.x, lo.y, 0}, {0, 0}, white},
                       {{hi.x, hi.y, 0}, {0, 0}, white},
                       {{lo.x, hi.y, 0}, {0, 0}, white}});
    tex.push_back(staticTexture_);
  }
  gl::BindFramebuffer(GL_FRAMEBUFFER, shadowFbo_);
  gl::Viewport(0, 0, settings_.shadowMapSize, settings_.shadowMapSize);
  gl::DepthFunc(GL_ALWAYS);
  drawSprites(v, tex, glm::mat4(1.0f), restoreProgram_);
  gl::DepthFunc(GL_LEQUAL);
}

void Renderer::drawShadowMap(unsigned fbo, const std::vector<const DrawItem*>& casters, const glm::mat4& lightViewProj,
                             bool clear) {
  gl::BindFramebuffer(GL_FRAMEBUFFER, fbo);
  gl::Viewport(0, 0, settings_.shadowMapSize, settings_.shadowMapSize);
  if (clear) gl::Clear(GL_DEPTH_BUFFER_BIT);
  if (casters.empty()) return;
  gl::Enable(GL_POLYGON_OFFSET_FILL);
  gl::PolygonOffset(2.0f, 4.0f);
  gl::UseProgram(depthProgram_);
  setMat4(depthProgram_, "uLightViewProj", lightViewProj);
  // The box is orthographic, so a caster's size in texels is the same wherever it stands.
  const float texelsPerMetre = glm::length(glm::vec3(lightViewProj[0][0], lightViewProj[1][0], lightViewProj[2][0])) *
                               0.5f * static_cast<float>(settings_.shadowMapSize);
  // An orthographic projection mirrors depth only: the light's own space is det's opposite.
  const bool lightMirrored = glm::determinant(glm::mat3(lightViewProj)) > 0.0f;
  pieces_.clear();
  for (const DrawItem* it : casters) {
    const auto [gpu, mesh] = detail(*it, it->radius * texelsPerMetre);
    pieces_.push_back({gpu, mesh, it, -1, cullWant(mesh->closed, it->mirrored, lightMirrored), 0.0f});
  }
  instances_.clear();
  batches_.clear();
  batchPieces(false, false);
  uploadInstances();
  drawBatches(0, batches_.size());
  gl::Disable(GL_POLYGON_OFFSET_FILL);
  cullFor(false, false, false);
}

void Renderer::updateShadowMap(FrameView& f) {
  Camera* camera = f.camera;
  DirectionalLight* light = f.light;
  const glm::vec3& eye = f.eye;
  // Shadow map: an orthographic view from the sun around the point the camera looks at.
  f.lightDir = light ? glm::normalize(light->direction()) : glm::normalize(glm::vec3(0.3f, -1.0f, 0.4f));
  f.shadows = camera && light && shadowFbo_ && light->shadowStrength > 0.0f && !items_.empty();
  const bool shadows = f.shadows;
  const glm::vec3& lightDir = f.lightDir;
  glm::mat4& lightViewProj = f.lightViewProj;
  if (shadows) {
    const glm::vec3 fwd = camera->transform().forward();
    float reach = 15.0f;
    if (fwd.y < -0.05f) reach = std::clamp(-eye.y / fwd.y, 2.0f, 60.0f);
    glm::vec3 focus = eye + fwd * reach;
    float half = std::clamp(reach * 1.1f + 4.0f, 8.0f, 60.0f);
    if (settings_.shadowsOnChange) {
      // The box moves in steps of a quarter of its size (and grows by one step to cover the
      // slack), so a following camera leaves the map as it is for most frames.
      half = std::ceil(half / 2.0f) * 2.0f;
      const float stepSize = half * 0.25f;
      focus.x = std::round(focus.x / stepSize) * stepSize;
      focus.z = std::round(focus.z / stepSize) * stepSize;
      focus.y = 0.0f;
      half += stepSize;
    }
    const glm::vec3 up = std::abs(lightDir.y) > 0.99f ? glm::vec3(0, 0, 1) : glm::vec3(0, 1, 0);
    const glm::mat4 lightView = glm::lookAt(focus - lightDir * 80.0f, focus, up);
    lightViewProj = glm::ortho(-half, half, -half, half, 1.0f, 180.0f) * lightView;

    // Only casters inside the light's box reach the map, and of those only the ones whose
    // shadow can fall on something in view need drawing every frame.
    const Frustum box = Frustum::fromMatrix(lightViewProj);
    const glm::vec3 lightEye = focus - lightDir * 80.0f;
    casters_.clear();
    shadowItems_.clear();
    staticCasters_.clear();
    staticItems_.clear();
    for (const DrawItem& it : items_) {
      if (!it.renderer->castShadows) continue;
      const bool moving = settings_.shadowsOnChange && moved(it);
      if (!box.intersectsSphere(it.center, it.radius)) continue;
      if (settings_.shadowsOnChange && !moving) {
        staticCasters_.push_back({it.renderer, it.mesh, it.mesh->version, it.model});
        staticItems_.push_back(&it);
        continue;
      }
      // The sphere swept along the light down to the lowest thing in view (or the box's far
      // end): what lies outside the view along the whole sweep shadows nothing visible.
      float sweep = 180.0f - glm::dot(it.center - lightEye, lightDir);
      if (lightDir.y < -0.05f) sweep = std::min(sweep, (it.center.y + it.radius - lowestInView_) / -lightDir.y);
      if (!f.sight.intersectsCapsule(it.center, it.center + lightDir * std::max(sweep, 0.0f), it.radius)) continue;
      casters_.push_back({it.renderer, it.mesh, it.mesh->version, it.model});
      shadowItems_.push_back(&it);
    }
  }
  if (shadows && !settings_.shadowsOnChange) {
    drawShadowMap(shadowFbo_, shadowItems_, lightViewProj);
    ++shadowPasses_;
  } else if (shadows) {
    // Still casters live in a map of their own, drawn again only when the box or one of them
    // changed; the moving ones are drawn over a copy of it whenever they move.
    bool staticRedrawn = false;
    if (!staticValid_ || lightViewProj != staticViewProj_ || staticCasters_ != staticDrawn_) {
      std::swap(staticCasters_, staticDrawn_);
      staticViewProj_ = lightViewProj;
      staticValid_ = true;
      staticRedrawn = true;
      drawShadowMap(staticFbo_ ? staticFbo_ : shadowFbo_, staticItems_, lightViewProj);
    }
    if (staticRedrawn || casters_ != castersDrawn_) {
      std::swap(casters_, castersDrawn_);
      ++shadowPasses_;
      if (!staticFbo_) {  // no second map: both sets into the one map, every time
        if (!staticRedrawn) drawShadowMap(shadowFbo_, staticItems_, lightViewProj);
      } else {
        // Only where the moving casters were drawn last time differs from the still map
        // (all of it after a redraw of that): a copy is paid per texel on the CPU.
        const int size = settings_.shadowMapSize;
        if (staticRedrawn) {
          moverAreas_.assign(1, glm::ivec4(0, 0, size, size));
        } else if (restoreProgram_) {
          restoreStill(moverAreas_);
          moverAreas_.clear();
        }
        gl::BindFramebuffer(GL_READ_FRAMEBUFFER, staticFbo_);
        gl::BindFramebuffer(GL_DRAW_FRAMEBUFFER, shadowFbo_);
        for (const glm::ivec4& a : moverAreas_)
          gl::BlitFramebuffer(a.x, a.y, a.z, a.w, a.x, a.y, a.z, a.w, GL_DEPTH_BUFFER_BIT, GL_NEAREST);
        mapAreas(shadowItems_, lightViewProj, moverAreas_);
      }
      drawShadowMap(shadowFbo_, shadowItems_, lightViewProj, false);
    }
  }
}

}  // namespace kw
