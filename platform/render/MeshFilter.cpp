/*
 * Picks the mesh an object shows, preferring the assigned one over the named primitive, and
 * registers both fields.
 */
#include "platform/render/MeshFilter.h"

#include "platform/ComponentRegistry.h"

namespace kw {

std::shared_ptr<const Mesh> MeshFilter::sharedMesh() const {
  if (mesh) return mesh;
  return primitive.empty() ? nullptr : Mesh::primitive(primitive);
}

KW_REGISTER_COMPONENT(MeshFilter) { type.field("mesh", &MeshFilter::mesh).field("primitive", &MeshFilter::primitive); }

}  // namespace kw
