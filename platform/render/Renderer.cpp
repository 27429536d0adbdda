/*
 * Draws one frame of a scene with OpenGL: meshes lit through a shadow map, camera-facing quads,
 * then the UI. Meshes and pictures are cached on the GPU under their CPU address, each entry
 * holding a weak reference and a version, so that changes upload again and dead entries go at the
 * start of a frame. Each frame turns the scene's lists into items with world bounds, culls them,
 * draws the shadow map, then the 3D into an offscreen target or straight into framebuffer 0, and
 * finally puts the UI over it. The passes share a FrameView and scratch vectors that point into
 * one another, so their order in draw matters. Nothing is drawn until init has succeeded, and the
 * GL context must be current throughout.
 */
#include "platform/render/Renderer.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/type_ptr.hpp>
#include <tuple>
#include <utility>

#include "platform/Engine.h"
#include "platform/Log.h"
#include "platform/render/Billboard.h"
#include "platform/render/Camera.h"
#include "platform/render/DirectionalLight.h"
#include "platform/render/Frustum.h"
#include "platform/render/GlFunctions.h"
#include "platform/render/MeshFilter.h"
#include "platform/render/MeshRenderer.h"
#include "platform/render/RenderLists.h"
#include "platform/render/RenderQuality.h"
#include "platform/render/RendererGl.h"

namespace kw {

using namespace rendergl;

Renderer::~Renderer() { release(); }

// Does nothing unless init got as far as setting ready_, so a second call, such as shutdown
// followed by the destructor, deletes nothing twice.
void Renderer::release() {
  if (!ready_) return;
  // The cache entries hold bare GL names without a destructor, so they are deleted by hand before
  // the map is cleared.
  for (auto& [k, m] : meshes_) {
    gl::DeleteVertexArrays(1, &m.vao);
    gl::DeleteBuffers(1, &m.vbo);
    gl::DeleteBuffers(1, &m.ibo);
  }
  meshes_.clear();
  for (auto& [k, t] : textures_) gl::DeleteTextures(1, &t.id);
  textures_.clear();
  gl::DeleteTextures(1, &whiteTexture_);
  if (shadowTexture_) gl::DeleteTextures(1, &shadowTexture_);
  if (shadowFbo_) gl::DeleteFramebuffers(1, &shadowFbo_);
  if (staticTexture_) gl::DeleteTextures(1, &staticTexture_);
  if (staticFbo_) gl::DeleteFramebuffers(1, &staticFbo_);
  gl::DeleteVertexArrays(1, &spriteVao_);
  gl::DeleteBuffers(1, &spriteVbo_);
  gl::DeleteBuffers(1, &instanceVbo_);
  gl::DeleteProgram(litProgram_);
  gl::DeleteProgram(depthProgram_);
  gl::DeleteProgram(spriteProgram_);
  if (copyProgram_) gl::DeleteProgram(copyProgram_);
  if (compositeProgram_) gl::DeleteProgram(compositeProgram_);
  gl::DeleteTextures(1, &clearTexture_);
  if (restoreProgram_) gl::DeleteProgram(restoreProgram_);
  releaseTarget();
  releaseUiTarget();
  ready_ = false;
}

// The caller owns the returned texture, which is left bound. It has no mipmaps, so `filter` must
// be GL_NEAREST or GL_LINEAR; GL's default minifying filter would leave it incomplete. Clamping
// keeps linear sampling at a border from mixing in the opposite edge.
unsigned rendergl::makeColorTarget(int width, int height, int filter) {
  unsigned texture = 0;
  gl::GenTextures(1, &texture);
  gl::BindTexture(GL_TEXTURE_2D, texture);
  gl::TexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
  gl::TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, filter);
  gl::TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, filter);
  gl::TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  gl::TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  return texture;
}

// Copied field by field: a new field in QualityProfile needs a line here, or the renderer keeps
// its own default. The defaults can differ, as multisamples does (4 in the profile, 0 in the
// settings).
RendererSettings rendererSettingsFor(const QualityProfile& profile) {
  RendererSettings rs;
  rs.shadowMapSize = profile.shadowMapSize;
  rs.multisamples = profile.multisamples;
  rs.shadowsOnChange = profile.shadowsOnChange;
  rs.wideShadowFilter = profile.wideShadowFilter;
  rs.shadowDepthBits = profile.shadowDepthBits;
  rs.sceneScale = profile.sceneScale;
  rs.detailTolerance = profile.detailTolerance;
  rs.smoothEdges = profile.smoothEdges;
  rs.fourTapShadows = profile.fourTapShadows;
  return rs;
}

bool Renderer::init(void* (*lookup)(const char*), const RendererSettings& settings, std::string& error) {
  if (!gl::load(lookup, error)) return false;
  settings_ = settings;
  // wideShadowFilter is asked first, so fourTapShadows counts only with it: narrow gives 1 tap,
  // wide gives 9, wide with fourTapShadows gives 4.
  const int shadowTaps = !settings_.wideShadowFilter ? 1 : settings_.fourTapShadows ? 4 : 9;
  litProgram_ = link(kLitVertex, litFragmentSource(shadowTaps).c_str(), error);
  // Each program is linked only if the one before it was, so the last being non-zero proves that
  // all five exist, and `error` is not overwritten by a later link.
  depthProgram_ = litProgram_ ? link(kDepthVertex, kDepthFragment, error) : 0;
  spriteProgram_ = depthProgram_ ? link(kSpriteVertex, kSpriteFragment, error) : 0;
  copyProgram_ = spriteProgram_ ? link(kSpriteVertex, kCopyFragment, error) : 0;
  compositeProgram_ = copyProgram_ ? link(kSpriteVertex, compositeSource(settings_.smoothEdges).c_str(), error) : 0;
  if (!compositeProgram_) {
    // ready_ is still false here, so release would skip these; they are deleted on the spot.
    for (unsigned p : {litProgram_, depthProgram_, spriteProgram_, copyProgram_})
      if (p) gl::DeleteProgram(p);
    return false;
  }
  // Set before the buffers and textures are made, so that release frees them. From here on init
  // cannot fail: trouble with the shadow maps only turns features off.
  ready_ = true;

  gl::GenBuffers(1, &instanceVbo_);
  gl::GenVertexArrays(1, &spriteVao_);
  gl::GenBuffers(1, &spriteVbo_);
  // The vertex array remembers the layout and the buffer behind it, so drawSprites only has to
  // refill spriteVbo_ and bind this array.
  gl::BindVertexArray(spriteVao_);
  gl::BindBuffer(GL_ARRAY_BUFFER, spriteVbo_);
  gl::EnableVertexAttribArray(0);
  gl::VertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, sizeof(SpriteVertex),
                          reinterpret_cast<void*>(offsetof(SpriteVertex, position)));
  gl::EnableVertexAttribArray(1);
  gl::VertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, sizeof(SpriteVertex),
                          reinterpret_cast<void*>(offsetof(SpriteVertex, uv)));
  gl::EnableVertexAttribArray(2);
  gl::VertexAttribPointer(2, 4, GL_FLOAT, GL_FALSE, sizeof(SpriteVertex),
                          reinterpret_cast<void*>(offsetof(SpriteVertex, color)));
  gl::BindVertexArray(0);

  // One opaque white texel, which texture() hands out when there is no usable picture, so that an
  // untextured quad can go through the same sprite path.
  const uint8_t white[4] = {255, 255, 255, 255};
  gl::GenTextures(1, &whiteTexture_);
  gl::BindTexture(GL_TEXTURE_2D, whiteTexture_);
  gl::TexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, white);
  gl::TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
  gl::TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
  const uint8_t clear[4] = {0, 0, 0, 0};  // under the 3D when the UI has no target of its own
  gl::GenTextures(1, &clearTexture_);
  gl::BindTexture(GL_TEXTURE_2D, clearTexture_);
  gl::TexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, clear);
  gl::TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
  gl::TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);

  if (settings_.shadowMapSize > 0) {
    // Any depth other than 16 is taken as 24 bits.
    const GLint format = settings_.shadowDepthBits == 16 ? GL_DEPTH_COMPONENT16 : GL_DEPTH_COMPONENT24;
    // The narrow filter is one unfiltered sample: a software rasteriser pays four lookups
    // for a filtered one, and shading with it was most of a low-quality frame.
    const GLint filter = settings_.wideShadowFilter ? GL_LINEAR : GL_NEAREST;
    if (!makeDepthMap(format, filter, true, shadowFbo_, shadowTexture_))
      log::warning("renderer: no shadow map on this GPU; drawing without shadows");
    // The still casters' map, copied under the moving ones: a plain depth texture.
    if (shadowFbo_ && settings_.shadowsOnChange) makeDepthMap(format, GL_NEAREST, false, staticFbo_, staticTexture_);
    // Without it the still map is blitted back, area by area, each time the movers move.
    std::string unused;
    // A failed link is not an error for init: restoreProgram_ stays 0 and the message is dropped.
    if (staticFbo_) restoreProgram_ = link(kSpriteVertex, kRestoreDepthFragment, unused);
    gl::BindFramebuffer(GL_FRAMEBUFFER, 0);
  }
  return true;
}

// Copes with a half-made target, since each name is checked. Zeroing the names and the size is
// what makes target() build anew.
void Renderer::releaseTarget() {
  if (msaaFbo_) gl::DeleteFramebuffers(1, &msaaFbo_);
  if (msaaColor_) gl::DeleteRenderbuffers(1, &msaaColor_);
  if (msaaDepth_) gl::DeleteRenderbuffers(1, &msaaDepth_);
  if (sceneColor_) gl::DeleteTextures(1, &sceneColor_);
  msaaFbo_ = msaaColor_ = msaaDepth_ = sceneColor_ = 0;
  msaaWidth_ = msaaHeight_ = 0;
}

// Called each frame with the size wanted and remakes the target only when that size changes. A
// result of 0 is also the name of the default framebuffer, so draw can bind it without a special
// case.
unsigned Renderer::target(int width, int height) {
  // The window can take the 3D as it is, unless its edges are smoothed on the way there.
  const bool direct =
      settings_.sceneScale >= 1.0f && settings_.windowDepth && !settings_.smoothEdges && !settings_.adaptiveScale;
  if (settings_.multisamples <= 0 && direct) return 0;
  if (msaaFbo_ && msaaWidth_ == width && msaaHeight_ == height) return msaaFbo_;
  releaseTarget();
  // Antialiasing through an offscreen target rather than the window's own samples, so
  // the choice is made after the context shows what rasterises it.
  GLint most = 0;
  gl::GetIntegerv(GL_MAX_SAMPLES, &most);
  // The driver's limit caps the request: 8 samples asked with a limit of 4 gives 4.
  int samples = std::min(settings_.multisamples, static_cast<int>(most));
  if (samples <= 1) {
    // A single sample smooths nothing, so it counts as none. Writing 0 back into the settings also
    // lets draw apply sceneScale from the next frame, which it ignores while multisampling is on.
    settings_.multisamples = samples = 0;
    if (direct) return 0;
  }
  if (samples > 0) {
    gl::GenRenderbuffers(1, &msaaColor_);
    gl::BindRenderbuffer(GL_RENDERBUFFER, msaaColor_);
    gl::RenderbufferStorageMultisample(GL_RENDERBUFFER, samples, GL_RGBA8, width, height);
  } else {
    // Not multisampled: a texture, drawn onto the window like a UI picture (see presentScene).
    sceneColor_ = makeColorTarget(width, height, GL_LINEAR);
  }
  gl::GenRenderbuffers(1, &msaaDepth_);
  gl::BindRenderbuffer(GL_RENDERBUFFER, msaaDepth_);
  // Zero samples here means ordinary storage, so one call serves both cases. Colour and depth must
  // have the same sample count or the framebuffer is incomplete.
  gl::RenderbufferStorageMultisample(GL_RENDERBUFFER, samples, GL_DEPTH_COMPONENT24, width, height);
  gl::BindRenderbuffer(GL_RENDERBUFFER, 0);
  gl::GenFramebuffers(1, &msaaFbo_);
  gl::BindFramebuffer(GL_FRAMEBUFFER, msaaFbo_);
  // releaseTarget zeroed both colour names above, so a non-zero sceneColor_ means the texture
  // branch ran.
  if (sceneColor_)
    gl::FramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, sceneColor_, 0);
  else
    gl::FramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, msaaColor_);
  gl::FramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, msaaDepth_);
  const bool complete = gl::CheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
  gl::BindFramebuffer(GL_FRAMEBUFFER, 0);
  if (!complete) {
    log::warning("renderer: no multisampled target on this GPU; drawing without antialiasing");
    releaseTarget();
    // Later frames then no longer ask for samples: they go straight to the window where that is
    // allowed, else they try the plain texture target.
    settings_.multisamples = 0;
    return 0;
  }
  msaaWidth_ = width;
  msaaHeight_ = height;
  return msaaFbo_;
}

// Returns null for a missing mesh or one without indices. The pointer stays good while other
// meshes are uploaded, because an unordered_map does not move its elements when it grows; only
// prune and release remove entries. DrawItem relies on this for the whole frame.
const Renderer::GpuMesh* Renderer::upload(const std::shared_ptr<const Mesh>& mesh) {
  if (!mesh || mesh->indices.empty()) return nullptr;
  GpuMesh& g = meshes_[mesh.get()];
  const bool stale = g.source.lock() != mesh;  // a new mesh at a freed mesh's address
  if (!g.vao) {
    gl::GenVertexArrays(1, &g.vao);
    gl::GenBuffers(1, &g.vbo);
    gl::GenBuffers(1, &g.ibo);
    gl::BindVertexArray(g.vao);
    gl::BindBuffer(GL_ARRAY_BUFFER, g.vbo);
    gl::BindBuffer(GL_ELEMENT_ARRAY_BUFFER, g.ibo);
    gl::EnableVertexAttribArray(0);
    gl::VertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, sizeof(MeshVertex),
                            reinterpret_cast<void*>(offsetof(MeshVertex, position)));
    gl::EnableVertexAttribArray(1);
    gl::VertexAttribPointer(1, 3, GL_FLOAT, GL_FALSE, sizeof(MeshVertex),
                            reinterpret_cast<void*>(offsetof(MeshVertex, normal)));
    // Per instance (pointed at the batch's instances before each draw, see drawBatches).
    for (unsigned a = 2; a <= 10; ++a) {
      // Nine slots for one Instance: four columns of the model matrix, three of the normal matrix,
      // the colour and the shadow flag. A divisor of 1 moves them on once per instance instead of
      // once per vertex.
      gl::EnableVertexAttribArray(a);
      gl::VertexAttribDivisor(a, 1);
    }
  } else if (!stale && g.version == mesh->version) {
    return &g;
  }
  // The index buffer binding belongs to the vertex array, so the array is bound before the index
  // buffer and unbound afterwards, lest a later binding change this mesh's indices.
  gl::BindVertexArray(g.vao);
  gl::BindBuffer(GL_ARRAY_BUFFER, g.vbo);
  gl::BufferData(GL_ARRAY_BUFFER, mesh->vertices.size() * sizeof(MeshVertex), mesh->vertices.data(), GL_STATIC_DRAW);
  gl::BindBuffer(GL_ELEMENT_ARRAY_BUFFER, g.ibo);
  gl::BufferData(GL_ELEMENT_ARRAY_BUFFER, mesh->indices.size() * sizeof(uint32_t), mesh->indices.data(),
                 GL_STATIC_DRAW);
  gl::BindVertexArray(0);
  g.source = mesh;
  g.version = mesh->version;
  g.center = (mesh->boundsMin() + mesh->boundsMax()) * 0.5f;
  g.halfSize = (mesh->boundsMax() - mesh->boundsMin()) * 0.5f;
  // Reset first, because the entry may hold the radius of an earlier version. Measured from the
  // vertices, the sphere is often tighter than the box's corners: a ball of radius 1 gets 1, where
  // half the box's diagonal would give about 1.73.
  g.radius = 0.0f;
  for (const MeshVertex& v : mesh->vertices) g.radius = std::max(g.radius, glm::distance(v.position, g.center));
  return &g;
}

std::pair<const Renderer::GpuMesh*, const Mesh*> Renderer::detail(const DrawItem& it, float radius) {
  const float tolerance = settings_.detailTolerance;
  std::pair<const GpuMesh*, const Mesh*> best{it.gpu, it.mesh};
  if (tolerance <= 0.0f) return best;
  for (const MeshDetail& d : it.mesh->coarser) {
    if (d.deviation * radius > tolerance) break;  // finest first: the rest are coarser still
    if (!d.mesh || d.mesh->subMeshes.size() != it.mesh->subMeshes.size()) continue;
    if (const GpuMesh* g = upload(d.mesh)) best = {g, d.mesh.get()};
  }
  return best;
}

void Renderer::flushNow() {
  // drawCalls_ starts at 0 each frame, so with flushEvery at 8 this flushes when the count stands
  // at 8, 16, 24. The test for > 0 comes first to avoid a remainder by zero.
  if (settings_.flushEvery > 0 && drawCalls_ % settings_.flushEvery == 0) gl::Flush();
}

// Gives two results: the GL name, and in textureStamp_ the number of the upload behind it, 0 for
// the white fallback. A cached texture is returned without being bound, so callers must bind it
// themselves.
unsigned Renderer::texture(const std::shared_ptr<const ImageData>& image) {
  textureStamp_ = 0;
  if (!image || image->width <= 0 || image->height <= 0) return whiteTexture_;
  if (auto it = textures_.find(image.get()); it != textures_.end()) {
    const GpuTexture& t = it->second;
    // The address alone proves nothing, since a new image may sit where a freed one was; the weak
    // reference must still lead to this very image, at the same version.
    if (t.id && t.source.lock() == image && t.version == image->version) {
      textureStamp_ = t.stamp;
      return t.id;
    }
  }
  // Read only when uploading: a content picture's pixels are decoded here, then dropped.
  const std::vector<uint8_t>& pixels = image->pixels();
  // A buffer shorter than width x height x 4 bytes would make the upload read past its end. The
  // cast comes first so that the product is not computed in int.
  if (pixels.size() < static_cast<size_t>(image->width) * image->height * 4) return whiteTexture_;
  GpuTexture& t = textures_[image.get()];
  if (!t.id) gl::GenTextures(1, &t.id);
  gl::BindTexture(GL_TEXTURE_2D, t.id);
  gl::PixelStorei(GL_UNPACK_ALIGNMENT, 1);
  // Rows are uploaded top first, so v = 0 is the image's top row.
  gl::TexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, image->width, image->height, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
  // GL has copied the pixels by the time TexImage2D returns, so they can go now; `pixels` must not
  // be read after this.
  image->dropPixels();
  gl::TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  gl::TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  gl::TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  gl::TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  t.source = image;
  t.version = image->version;
  // The counter is shared by all textures and raised before use, so stamps start at 1, and an
  // image uploaded again under the same GL name still gets a new one.
  t.stamp = textureStamp_ = ++textureUploads_;
  return t.id;
}

// Runs before collectItems, because items hold bare pointers into meshes_ that an erase later in
// the frame would leave dangling.
void Renderer::prune() {
  for (auto it = meshes_.begin(); it != meshes_.end();) {
    if (it->second.source.expired()) {
      gl::DeleteVertexArrays(1, &it->second.vao);
      gl::DeleteBuffers(1, &it->second.vbo);
      gl::DeleteBuffers(1, &it->second.ibo);
      it = meshes_.erase(it);
    } else {
      ++it;
    }
  }
  for (auto it = textures_.begin(); it != textures_.end();) {
    if (it->second.source.expired()) {
      gl::DeleteTextures(1, &it->second.id);
      it = textures_.erase(it);
    } else {
      ++it;
    }
  }
}

// Expects six vertices for each entry of `textures`, in the same order. A `program` of 0 means the
// ordinary sprite program.
void Renderer::drawSprites(const std::vector<SpriteVertex>& vertices, const std::vector<unsigned>& textures,
                           const glm::mat4& matrix, unsigned program) {
  if (vertices.empty()) return;
  if (!program) program = spriteProgram_;
  gl::UseProgram(program);
  setMat4(program, "uMatrix", matrix);
  gl::Uniform1i(loc(program, "uTexture"), 0);
  gl::ActiveTexture(GL_TEXTURE0);
  gl::BindVertexArray(spriteVao_);
  gl::BindBuffer(GL_ARRAY_BUFFER, spriteVbo_);
  gl::BufferData(GL_ARRAY_BUFFER, vertices.size() * sizeof(SpriteVertex), vertices.data(), GL_STREAM_DRAW);
  // One draw call per run of quads sharing a texture.
  size_t start = 0;
  for (size_t q = 1; q <= textures.size(); ++q) {
    // Going one past the end closes the last run. Textures 5, 5, 7 give two calls: 12 vertices
    // from 0, then 6 from 12.
    if (q < textures.size() && textures[q] == textures[start]) continue;
    gl::BindTexture(GL_TEXTURE_2D, textures[start]);
    gl::DrawArrays(GL_TRIANGLES, static_cast<GLint>(start * 6), static_cast<GLsizei>((q - start) * 6));
    ++drawCalls_;
    start = q;
  }
  gl::BindVertexArray(0);
}

void Renderer::collectItems(const RenderLists& lists) {
  // Everything to draw this frame, with its world matrix. The scratch lists keep their
  // capacity from frame to frame, so a steady frame allocates nothing here.
  std::vector<DrawItem>& items = items_;
  // inView_ will point into this vector, so nothing may be added to it after collectItems returns.
  items.clear();
  billboards_.clear();
  for (MeshRenderer* r : lists.meshRenderers()) {
    MeshFilter* f = r->filter_.get();
    if (!f) {  // looked up again until the object has one
      f = r->gameObject().getComponent<MeshFilter>();
      r->filter_ = f;
    }
    std::shared_ptr<const Mesh> mesh = f ? f->sharedMesh() : nullptr;
    if (!mesh) continue;
    const glm::mat4 model = r->transform().localToWorld();
    // A zero scale hides an object (pick-ups shrink away) and has no normal matrix.
    if (std::abs(glm::determinant(glm::mat3(model))) < 1e-12f) continue;
    if (const GpuMesh* g = upload(mesh)) {
      // The longest matrix column is the largest axis scale. Using it keeps the sphere around the
      // whole mesh under uneven scaling: scales of 1, 3 and 1 triple the radius.
      const float stretch = std::max(
          {glm::length(glm::vec3(model[0])), glm::length(glm::vec3(model[1])), glm::length(glm::vec3(model[2]))});
      const glm::vec3 center(model * glm::vec4(g->center, 1.0f));
      // Each local half extent counts by how far its axis points up or down in the world. A box
      // with half sizes 2, 1, 1 turned a quarter about z has its x axis upright and so a half
      // height of 2.
      const float halfHeight = std::abs(model[0][1]) * g->halfSize.x + std::abs(model[1][1]) * g->halfSize.y +
                               std::abs(model[2][1]) * g->halfSize.z;
      items.push_back({model, g, mesh.get(), g, mesh.get(), r, center, g->radius * stretch, center.y - halfHeight,
                       glm::determinant(glm::mat3(model)) < 0.0f});
    }
  }
  billboards_.assign(lists.billboards().begin(), lists.billboards().end());
}

void Renderer::cullToView(const FrameView& f) {
  Camera* camera = f.camera;
  const glm::vec3& eye = f.eye;
  // What the camera sees, and the lowest point of it (where shadows stop). Things seen small
  // are drawn with a coarser stand-in where one keeps their outline within the tolerance.
  const glm::vec3 forward = camera ? camera->transform().forward() : glm::vec3(0, 0, 1);
  // For a perspective projection, proj[1][1] is the cotangent of half the vertical field of view.
  // At 60 degrees and 720 rows this gives about 624 px, so a radius of 0.5 m seen 10 m away covers
  // about 31 px. The rows are those of the scaled 3D, not the window's.
  const float pixelsPerMetre = f.proj[1][1] * 0.5f * static_cast<float>(f.sceneH);  // at 1 m in front
  inView_.clear();
  lowestInView_ = 0.0f;
  for (DrawItem& it : items_)
    if (f.sight.intersectsSphere(it.center, it.radius)) {
      // The first visible item sets the value outright; taking the minimum with the initial 0
      // would report 0 for a scene wholly above it.
      lowestInView_ = inView_.empty() ? it.bottom : std::min(lowestInView_, it.bottom);
      inView_.push_back(&it);
      const float depth = glm::dot(it.center - eye, forward);
      // Closer than two radii the full mesh stays: its near parts look much larger than the
      // centre's depth suggests. The test also keeps the division away from zero and negative
      // depths.
      if (camera && depth > it.radius * 2.0f)
        std::tie(it.viewGpu, it.viewMesh) = detail(it, it.radius * pixelsPerMetre / depth);
    }
}

void Renderer::drawScene(const FrameView& f) {
  DirectionalLight* light = f.light;
  const glm::mat4& view = f.view;
  const glm::mat4& viewProj = f.viewProj;
  const glm::vec3& eye = f.eye;
  const glm::vec3& lightDir = f.lightDir;
  const glm::mat4& lightViewProj = f.lightViewProj;
  const bool shadows = f.shadows;
  const Color& clear = f.clear;
  const unsigned p = litProgram_;
  // Reads f.camera without a check, so draw calls this only when there is a camera. The light's
  // direction, matrix and shadow flag must already be in `f`.
  gl::UseProgram(p);
  setMat4(p, "uViewProj", viewProj);
  setMat4(p, "uLightViewProj", lightViewProj);
  setVec3(p, "uLightDir", lightDir);
  const glm::vec3 lightColor = light ? glm::vec3(light->color) * light->intensity : glm::vec3(0.75f);
  const glm::vec3 ambient = light ? glm::vec3(light->ambient) : glm::vec3(0.5f);
  setVec3(p, "uLightColor", lightColor);
  setVec3(p, "uAmbient", ambient);
  gl::Uniform1f(loc(p, "uShadowStrength"), light ? std::clamp(light->shadowStrength, 0.0f, 1.0f) : 0.0f);
  gl::Uniform1f(loc(p, "uTexel"), settings_.shadowMapSize > 0 ? 1.0f / settings_.shadowMapSize : 0.0f);
  setVec3(p, "uEye", eye);
  // Fog takes the background colour so that far meshes fade into it. With a far clip of 100 the
  // two distances passed below are 35 and 100.
  setVec3(p, "uFogColor", glm::vec3(clear));
  gl::Uniform3f(loc(p, "uFog"), f.camera->farClip * 0.35f, f.camera->farClip, 0.0f);
  gl::Uniform1i(loc(p, "uShadowMap"), 0);
  gl::ActiveTexture(GL_TEXTURE0);
  gl::BindTexture(GL_TEXTURE_2D, shadowTexture_ ? shadowTexture_ : whiteTexture_);
  const bool viewMirrored = glm::determinant(glm::mat3(view)) < 0.0f;
  // Opaque pieces, nearest batches first, so that the depth test turns away hidden pixels
  // before shading them; then translucent slots back to front over them, one by one
  // (their far faces kept, seen through the near ones).
  pieces_.clear();
  std::vector<Translucent>& later = translucent_;
  later.clear();
  for (const DrawItem* itp : inView_) {
    const DrawItem& it = *itp;
    // Measured to the object's origin, not its bounding centre, and shared by all its sub-meshes.
    const float distance = glm::distance(glm::vec3(it.model[3]), eye);
    const int cull = cullWant(it.viewMesh->closed, it.mirrored, viewMirrored);
    for (size_t s = 0; s < it.mesh->subMeshes.size(); ++s) {
      const Color c = it.renderer->drawColor(static_cast<int>(s));
      // Alpha of 0 or less draws nothing and 0.999 or more counts as opaque, so rounding just
      // under 1 does not cost an object its batching and depth writes.
      if (c.a <= 0.0f) continue;
      if (c.a < 0.999f)
        later.push_back({distance, &it, s});
      else
        pieces_.push_back({it.viewGpu, it.viewMesh, &it, static_cast<int>(s), cull, distance});
    }
  }
  instances_.clear();
  batches_.clear();
  batchPieces(true, shadows);
  // Marks where the opaque batches end. Both kinds share one instance list, uploaded once below,
  // and are drawn as two ranges of batches_.
  const size_t opaqueBatches = batches_.size();
  if (!later.empty()) {
    std::sort(later.begin(), later.end(),
              [](const Translucent& a, const Translucent& b) { return a.distance > b.distance; });
    for (const Translucent& t : later) {
      // One piece per call, because batchPieces groups and sorts what it is given and would undo
      // the back-to-front order. A cull of 0 keeps both sides of the faces.
      pieces_.clear();
      pieces_.push_back({t.item->viewGpu, t.item->viewMesh, t.item, static_cast<int>(t.subMesh), 0, t.distance});
      batchPieces(true, shadows);
    }
  }
  uploadInstances();
  viewTriangles_ += drawBatches(0, opaqueBatches);
  if (batches_.size() > opaqueBatches) {
    gl::Enable(GL_BLEND);
    gl::BlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    // Translucent pieces are tested against the opaque depth but leave none of their own, so they
    // cannot hide one another. Writing is switched on again afterwards because glClear obeys this
    // mask too.
    gl::DepthMask(GL_FALSE);
    viewTriangles_ += drawBatches(opaqueBatches, batches_.size());
    gl::DepthMask(GL_TRUE);
  }
  // Leaves culling off for the billboards and UI that follow.
  setCulling(0);
}

// Camera-facing quads, depth-tested against the scene, far ones first.
void Renderer::drawBillboards(const FrameView& f) {
  const glm::vec3 right = f.camera->transform().right(), up = f.camera->transform().up();
  std::sort(billboards_.begin(), billboards_.end(), [&](const Billboard* a, const Billboard* b) {
    return glm::distance(a->transform().position(), f.eye) > glm::distance(b->transform().position(), f.eye);
  });
  std::vector<SpriteVertex>& v = spriteVertices_;
  std::vector<unsigned>& tex = spriteTextures_;
  v.clear();
  tex.clear();
  for (const Billboard* b : billboards_) {
    const glm::vec2 size = b->worldSize();
    // Skipped before anything is added, so that vertices and textures stay in step at six to one.
    if (std::abs(size.x) < 1e-5f || std::abs(size.y) < 1e-5f) continue;
    const glm::vec3 c = b->drawnCenter(f.eye);
    const glm::vec3 r = right * (size.x * 0.5f), u = up * (size.y * 0.5f);
    const glm::vec3 tl = c - r + u, tr = c + r + u, bl = c - r - u, br = c + r - u;
    // Two triangles, bl-br-tr and bl-tr-tl. The top corners have v = 0 because pictures are
    // uploaded top row first.
    v.insert(v.end(), {{bl, {0, 1}, b->color},
                       {br, {1, 1}, b->color},
                       {tr, {1, 0}, b->color},
                       {bl, {0, 1}, b->color},
                       {tr, {1, 0}, b->color},
                       {tl, {0, 0}, b->color}});
    // A billboard without a sprite gets the white texture and so still has an entry of its own.
    tex.push_back(texture(b->sprite ? std::shared_ptr<const ImageData>(b->sprite->image) : nullptr));
  }
  gl::DepthMask(GL_FALSE);
  drawSprites(v, tex, f.viewProj);
  gl::DepthMask(GL_TRUE);
}

void Renderer::draw(Engine& engine, const DrawList2D& ui, int width, int height) {
  if (!ready_ || width <= 0 || height <= 0) return;
  drawCalls_ = 0;
  viewTriangles_ = 0;
  ++frame_;
  if (timing_) {
    ++timedFrames_;
    // Sets the starting mark only, so time between frames is not charged to the first pass.
    markPass(-1);
  }
  prune();
  // The lists belong to the engine this renderer draws for; found once.
  if (listsEngine_ != &engine) {
    lists_ = &RenderLists::of(engine);
    listsEngine_ = &engine;
  }
  const RenderLists& lists = *lists_;
  FrameView f;
  f.camera = Camera::main(lists);
  f.light = DirectionalLight::main(lists);
  f.clear = f.camera ? f.camera->clearColor : Color(0.62f, 0.80f, 0.93f, 1.0f);
  collectItems(lists);

  // The frame sets the state it relies on rather than trusting what the last one left; the depth
  // mask in particular must be on for the clear below. culling_ is set to match the disabled
  // culling.
  gl::Enable(GL_DEPTH_TEST);
  gl::DepthFunc(GL_LEQUAL);
  gl::DepthMask(GL_TRUE);
  gl::Disable(GL_CULL_FACE);  // content meshes are drawn from either side; see cullFor
  gl::FrontFace(GL_CCW);
  culling_ = 0;
  gl::Disable(GL_BLEND);
  gl::ColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);

  const float aspect = static_cast<float>(width) / static_cast<float>(height);
  f.view = f.camera ? f.camera->viewMatrix() : glm::mat4(1);
  f.proj = f.camera ? f.camera->projectionMatrix(aspect) : glm::mat4(1);
  f.viewProj = f.proj * f.view;
  f.eye = f.camera ? f.camera->transform().position() : glm::vec3(0);
  f.sight = Frustum::fromMatrix(f.viewProj);

  // A multisampled target resolves only at its own size, so antialiasing keeps full scale.
  // The target is made at the top scale; a lower one draws into its bottom-left corner.
  const float top = settings_.multisamples > 0 ? 1.0f : std::clamp(settings_.sceneScale, 0.25f, 1.0f);
  scale_ = currentScale(height);
  // At a scale of 0.75 a 1280 x 720 window gets 960 x 540. With a top scale of 1 the target stays
  // 1280 x 720 and that part of it is used, so a change of scale does not rebuild the target. The
  // maximum keeps the target from being smaller than the part drawn.
  f.sceneW = std::max(1, static_cast<int>(std::lround(width * scale_)));
  f.sceneH = std::max(1, static_cast<int>(std::lround(height * scale_)));
  const int targetW = std::max(f.sceneW, static_cast<int>(std::lround(width * top)));
  const int targetH = std::max(f.sceneH, static_cast<int>(std::lround(height * top)));

  cullToView(f);
  markPass(PassCull);
  // Takes `f` to fill in: drawScene reads the light's matrix and direction from it. It may bind
  // framebuffers of its own, so the scene's target is bound only afterwards.
  updateShadowMap(f);
  markPass(PassShadows);

  const unsigned drawTarget = target(targetW, targetH);
  gl::BindFramebuffer(GL_FRAMEBUFFER, drawTarget);
  // Target 0 is drawn at the window's full size, since nothing would scale it up later.
  gl::Viewport(0, 0, drawTarget ? f.sceneW : width, drawTarget ? f.sceneH : height);
  gl::ClearColor(f.clear.r, f.clear.g, f.clear.b, 1.0f);
  gl::ClearDepth(1.0);
  // Only the part of the target this scale draws into.
  const bool corner = drawTarget && (f.sceneW < msaaWidth_ || f.sceneH < msaaHeight_);
  if (corner) {
    gl::Enable(GL_SCISSOR_TEST);
    gl::Scissor(0, 0, f.sceneW, f.sceneH);
  }
  gl::Clear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  if (corner) gl::Disable(GL_SCISSOR_TEST);
  // Without a camera the frame is still cleared and the UI still drawn.
  if (f.camera) drawScene(f);
  markPass(PassScene);

  gl::Enable(GL_BLEND);
  gl::BlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
  if (f.camera && !billboards_.empty()) drawBillboards(f);
  markPass(PassBillboards);
  drawUi(ui, width, height);
  markPass(PassUi);
  composite(ui, drawTarget, f.sceneW, f.sceneH, width, height);
  markPass(PassComposite);
  gl::Disable(GL_BLEND);
  gl::UseProgram(0);
}

// Clears the sums when stopping as well as when starting, so passMs has to be read before timing
// is switched off.
void Renderer::setPassTiming(bool on) {
  timing_ = on;
  timedFrames_ = 0;
  passSeconds_.fill(0.0);
}

// Charges `pass` with everything since the previous mark, so each pass needs its mark directly
// after it. Finish waits for the GPU; without it only the time to issue the commands would be
// counted.
void Renderer::markPass(int pass) {
  if (!timing_) return;
  gl::Finish();
  const auto now = std::chrono::steady_clock::now();
  if (pass >= 0 && pass < PassCount) passSeconds_[pass] += std::chrono::duration<double>(now - passMark_).count();
  passMark_ = now;
}

// For example, 0.12 s summed over 60 frames gives 2 ms; with no frames timed it gives 0 rather
// than dividing by zero.
double Renderer::passMs(Pass pass) const {
  return timedFrames_ ? passSeconds_[pass] * 1000.0 / static_cast<double>(timedFrames_) : 0.0;
}

// Reads the framebuffer bound for reading at the time of the call. When the renderer is not ready,
// `out` is still sized but all zero, and its version stays as it was.
void Renderer::readPixels(int width, int height, ImageData& out) const {
  out.width = width;
  out.height = height;
  out.rgba.assign(static_cast<size_t>(width) * height * 4, 0);
  if (!ready_ || width <= 0 || height <= 0) return;
  std::vector<uint8_t> rows(out.rgba.size());
  gl::PixelStorei(GL_PACK_ALIGNMENT, 1);
  gl::ReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, rows.data());
  // OpenGL's first row is the bottom one.
  const size_t stride = static_cast<size_t>(width) * 4;
  // Turns the picture upside down row by row: with a height of 3, output row 0 comes from row 2
  // and row 2 from row 0.
  for (int y = 0; y < height; ++y)
    std::copy_n(rows.data() + static_cast<size_t>(height - 1 - y) * stride, stride, out.rgba.data() + y * stride);
  for (size_t i = 3; i < out.rgba.size(); i += 4) out.rgba[i] = 255;
  // A new version makes texture() upload the image again if an older copy of it is cached.
  ++out.version;
}

}  // namespace kw
