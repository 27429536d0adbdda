// Identical meshes drawn together: the frame's pieces grouped by mesh, sub-mesh and culled side,
// each group one instanced call.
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

// Turns the collected pieces_ into batches_ and per-instance records, then draws a chosen range of
// those batches. batchPieces appends to both lists, so several calls can share one buffer, which
// uploadInstances fills in a single transfer. drawBatches finds its records there by each batch's
// offset, so the upload must follow the last batchPieces and precede the draws. Culling travels as
// one int, 0 for none or else the front-face winding.
int Renderer::cullWant(bool closed, bool mirrored, bool eyeMirrored) {
  // Closed meshes wind outward counter-clockwise; each mirror on the way to the eye flips that.
  return !closed ? 0 : mirrored != eyeMirrored ? GL_CW : GL_CCW;
}

void Renderer::setCulling(int want) {
  // culling_ mirrors the GL state, so changing culling or winding elsewhere without updating it
  // would make this early return wrong.
  if (want == culling_) return;
  if (!want)
    gl::Disable(GL_CULL_FACE);
  else {
    if (!culling_) gl::Enable(GL_CULL_FACE);
    gl::FrontFace(static_cast<GLenum>(want));
  }
  culling_ = want;
}

void Renderer::batchPieces(bool lit, bool shadows) {
  // Equal keys must end up adjacent for the grouping scan below; distance comes last, so each
  // group's first piece is its nearest.
  std::sort(pieces_.begin(), pieces_.end(), [](const Piece& a, const Piece& b) {
    return std::tie(a.gpu, a.subMesh, a.cull, a.distance) < std::tie(b.gpu, b.subMesh, b.cull, b.distance);
  });
  const size_t firstBatch = batches_.size();
  for (size_t i = 0; i < pieces_.size();) {
    const Piece& p = pieces_[i];
    // Pieces keyed A, A, B give batches with first 0, count 2 and first 2, count 1.
    size_t j = i + 1;
    while (j < pieces_.size() && pieces_[j].gpu == p.gpu && pieces_[j].subMesh == p.subMesh &&
           pieces_[j].cull == p.cull)
      ++j;
    batches_.push_back({p.gpu, p.mesh, p.subMesh, p.cull, i, j - i, p.distance});
    i = j;
  }
  // Only this call's batches are reordered; ranges from earlier calls keep their indices.
  std::sort(batches_.begin() + static_cast<std::ptrdiff_t>(firstBatch), batches_.end(),
            [](const Batch& a, const Batch& b) { return a.nearest < b.nearest; });
  for (size_t b = firstBatch; b < batches_.size(); ++b) {
    Batch& batch = batches_[b];
    const size_t from = batch.first;
    // From here first indexes instances_ instead of pieces_, hence the copy in from.
    batch.first = instances_.size();
    for (size_t k = from; k < from + batch.count; ++k) {
      const Piece& p = pieces_[k];
      Instance in;
      in.model = p.item->model;
      if (lit) {
        // The inverse transpose keeps normals perpendicular under uneven scale: stretching x by 2
        // scales a normal's x by 0.5.
        const glm::mat3 normal = glm::transpose(glm::inverse(glm::mat3(p.item->model)));
        in.normal[0] = normal[0];
        in.normal[1] = normal[1];
        in.normal[2] = normal[2];
        const Color c = p.item->renderer->drawColor(p.subMesh);
        in.color = glm::vec4(c.r, c.g, c.b, c.a);
        in.shadows = shadows && p.item->renderer->receiveShadows ? 1.0f : 0.0f;
      } else {
        in.normal[0] = in.normal[1] = in.normal[2] = glm::vec3(0);
        in.color = glm::vec4(0);
        in.shadows = 0.0f;
      }
      instances_.push_back(in);
    }
  }
}

void Renderer::uploadInstances() {
  if (instances_.empty()) return;
  gl::BindBuffer(GL_ARRAY_BUFFER, instanceVbo_);
  gl::BufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(instances_.size() * sizeof(Instance)), instances_.data(),
                 GL_STREAM_DRAW);
}

int Renderer::drawBatches(size_t from, size_t to) {
  int triangles = 0;
  // Each attribute pointer captures this binding, and binding a vertex array leaves it alone, so
  // once before the loop is enough.
  gl::BindBuffer(GL_ARRAY_BUFFER, instanceVbo_);
  for (size_t b = from; b < to; ++b) {
    const Batch& batch = batches_[b];
    setCulling(batch.cull);
    gl::BindVertexArray(batch.gpu->vao);
    // The draw call counts instances from zero, so the attribute pointers are moved to the batch's
    // first record instead.
    const size_t base = batch.first * sizeof(Instance);
    auto at = [&](size_t offset) { return reinterpret_cast<void*>(base + offset); };
    // A matrix attribute takes one location per column: 2 to 5 here, then 6 to 8 for the normal
    // matrix.
    for (unsigned c = 0; c < 4; ++c)
      gl::VertexAttribPointer(2 + c, 4, GL_FLOAT, GL_FALSE, sizeof(Instance),
                              at(offsetof(Instance, model) + c * sizeof(glm::vec4)));
    for (unsigned c = 0; c < 3; ++c)
      gl::VertexAttribPointer(6 + c, 3, GL_FLOAT, GL_FALSE, sizeof(Instance),
                              at(offsetof(Instance, normal) + c * sizeof(glm::vec3)));
    gl::VertexAttribPointer(9, 4, GL_FLOAT, GL_FALSE, sizeof(Instance), at(offsetof(Instance, color)));
    gl::VertexAttribPointer(10, 1, GL_FLOAT, GL_FALSE, sizeof(Instance), at(offsetof(Instance, shadows)));
    // A negative subMesh draws the whole index list.
    size_t first = 0, count = batch.mesh->indices.size();
    if (batch.subMesh >= 0) {
      const SubMesh& sm = batch.mesh->subMeshes[static_cast<size_t>(batch.subMesh)];
      first = sm.firstIndex;
      count = sm.indexCount;
    }
    gl::DrawElementsInstanced(GL_TRIANGLES, static_cast<GLsizei>(count), GL_UNSIGNED_INT,
                              reinterpret_cast<void*>(first * sizeof(uint32_t)), static_cast<GLsizei>(batch.count));
    // With 36 indices and 5 instances this adds 12 * 5 = 60.
    triangles += static_cast<int>(count / 3 * batch.count);
    ++drawCalls_;
    flushNow();
  }
  gl::BindVertexArray(0);
  return triangles;
}

}  // namespace kw
