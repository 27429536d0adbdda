#pragma once
// Triangle meshes: the procedural primitives and simple meshes from content (OBJ). A mesh
// has one index range per material slot (sub-mesh); the renderer uploads it to the GPU when
// first drawn and again whenever `version` changes.
#include <cstdint>
#include <glm/glm.hpp>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Resources.h"

namespace kw {

struct MeshVertex {
  glm::vec3 position{0};
  glm::vec3 normal{0, 1, 0};
};

struct SubMesh {
  uint32_t firstIndex = 0;
  uint32_t indexCount = 0;
};

struct Mesh;

/// A coarser stand-in for a mesh, for drawing it where its detail cannot show.
struct MeshDetail {
  std::shared_ptr<const Mesh> mesh;
  /// How far its surface can lie from the full mesh's, as a fraction of the full mesh's
  /// bounding radius: drawn with a radius of R pixels, the outline moves by R times this.
  float deviation = 0.0f;
};

struct Mesh {
  std::string name;
  std::vector<MeshVertex> vertices;
  std::vector<uint32_t> indices;
  std::vector<SubMesh> subMeshes;  ///< one per material slot, in slot order
  uint64_t version = 1;            ///< bump after changing the data
  /// Coarser stand-ins, finest first, with the same sub-meshes (the round primitives have
  /// them: a small ball far away is a few pixels across and its full mesh is hundreds of
  /// triangles, each of which a software rasteriser pays for).
  std::vector<MeshDetail> coarser;
  /// A closed surface whose faces wind counter-clockwise seen from outside (in its own
  /// space): the faces turned away from the eye are hidden, so they need not be drawn.
  bool closed = false;

  glm::vec3 boundsMin() const;
  glm::vec3 boundsMax() const;

  /// Unit primitives centred on the origin: "Box" (1 m cube), "Sphere" (1 m across),
  /// "Capsule" and "Cylinder" (2 m tall, 1 m across, along Y), "Plane" (1 x 1 m in XZ,
  /// facing +Y), "Quad" (1 x 1 m in XY, facing -Z). Shared and immutable; null for other
  /// names. The round ones carry `coarser` stand-ins.
  static std::shared_ptr<const Mesh> primitive(std::string_view name);

  static Mesh box(const glm::vec3& size = glm::vec3(1));
  static Mesh sphere(float radius = 0.5f, int segments = 24, int rings = 16);
  static Mesh capsule(float radius = 0.5f, float height = 2.0f, int segments = 24, int rings = 8);
  static Mesh cylinder(float radius = 0.5f, float height = 2.0f, int segments = 24);
  static Mesh plane(const glm::vec2& size = glm::vec2(1));
  static Mesh quad(const glm::vec2& size = glm::vec2(1));
};

/// Reads Wavefront OBJ text: positions, normals (computed flat when absent), polygons
/// (fanned into triangles), one sub-mesh per "usemtl" name in order of first use. OBJ files
/// are right-handed, so X is mirrored into this left-handed world. False with `error`.
bool parseObj(std::string_view text, Mesh& out, std::string& error);

template <>
struct ResourceTraits<Mesh> {
  static std::vector<std::string> extensions() { return {".obj"}; }
  static std::shared_ptr<Mesh> load(const std::filesystem::path& file, std::string_view path, Resources& store,
                                    std::string& error);
};

}  // namespace kw
