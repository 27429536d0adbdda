/*
 * Builds triangle meshes in memory, from formulas or from OBJ text. The round shapes describe a
 * profile that lathe sweeps around Y, disc closes the cylinder's ends, and finish comes last to
 * cover the indices with a single sub-mesh. Mesh::primitive makes its shared shapes once and hangs
 * coarser versions with a computed error on the round ones. parseObj collects triangles per
 * material and then writes one index range for each, and the loader at the end feeds it a file's
 * text and names the result.
 */
#include "platform/render/Mesh.h"

#include <charconv>
#include <cmath>
#include <fstream>
#include <map>
#include <sstream>

namespace kw {
namespace {

constexpr float kPi = 3.14159265358979f;

// Call it after the indices are in place, because the sub-mesh takes its length from them at that
// moment. The default closed = true promises outward winding, which lets the renderer cull back
// faces, so an open sheet has to pass false.
void finish(Mesh& m, std::string name, bool closed = true) {
  m.name = std::move(name);
  m.closed = closed;
  m.subMeshes = {SubMesh{0, static_cast<uint32_t>(m.indices.size())}};
}

// A surface of revolution around Y from a profile of (radius, y, normal radial, normal y)
// points, bottom to top; duplicated seam vertices keep the indexing simple.
struct ProfilePoint {
  float r, y, nr, ny;
};
// Adds a grid of vertices, one row of segments + 1 per profile point, after whatever the mesh
// already holds. A profile of 17 points at 24 segments gives 425 vertices and 768 triangles. The
// angle is divided by segments, so that must be positive.
void lathe(Mesh& m, const std::vector<ProfilePoint>& profile, int segments) {
  const uint32_t base = static_cast<uint32_t>(m.vertices.size());
  for (const ProfilePoint& p : profile) {
    for (int s = 0; s <= segments; ++s) {
      float a = 2.0f * kPi * s / segments;
      float c = std::cos(a), sn = std::sin(a);
      // The normal comes from the profile, not from the position, so a pole with radius near zero
      // still gets a usable one.
      m.vertices.push_back({{p.r * c, p.y, p.r * sn}, glm::normalize(glm::vec3(p.nr * c, p.ny, p.nr * sn))});
    }
  }
  const uint32_t row = segments + 1;
  // Written as i + 1 < size so that an empty profile does not wrap the unsigned subtraction.
  for (uint32_t i = 0; i + 1 < profile.size(); ++i)
    for (uint32_t s = 0; s < static_cast<uint32_t>(segments); ++s) {
      // With base 0 and 24 segments a row is 25 long, so i = 1, s = 3 gives a = 28, b = 29, c =
      // 53, d = 54. Going up first (a, c) and then around (b) makes the triangle face outward.
      uint32_t a = base + i * row + s, b = a + 1, c = a + row, d = c + 1;
      m.indices.insert(m.indices.end(), {a, c, b, b, c, d});
    }
}

// A fan around a centre vertex. The rim gets vertices of its own instead of sharing the wall's,
// because its normals point along Y and the edge has to stay sharp.
void disc(Mesh& m, float radius, float y, float ny, int segments) {
  const uint32_t centre = static_cast<uint32_t>(m.vertices.size());
  m.vertices.push_back({{0, y, 0}, {0, ny, 0}});
  for (int s = 0; s <= segments; ++s) {
    float a = 2.0f * kPi * s / segments;
    m.vertices.push_back({{radius * std::cos(a), y, radius * std::sin(a)}, {0, ny, 0}});
  }
  // Wound to face outward along `ny`, like the lathe's sides.
  for (int s = 0; s < segments; ++s) {
    if (ny > 0)
      m.indices.insert(m.indices.end(), {centre, centre + 2 + s, centre + 1 + s});
    else
      m.indices.insert(m.indices.end(), {centre, centre + 1 + s, centre + 2 + s});
  }
}

}  // namespace

glm::vec3 Mesh::boundsMin() const {
  // An empty mesh reports the origin for both bounds, which makes its box a point.
  if (vertices.empty()) return glm::vec3(0);
  glm::vec3 b = vertices[0].position;
  for (const auto& v : vertices) b = glm::min(b, v.position);
  return b;
}

glm::vec3 Mesh::boundsMax() const {
  if (vertices.empty()) return glm::vec3(0);
  glm::vec3 b = vertices[0].position;
  for (const auto& v : vertices) b = glm::max(b, v.position);
  return b;
}

namespace {

// How far a circle of `segments` chords falls inside the circle, as a fraction of its radius.
float chordDeviation(int segments) { return 1.0f - std::cos(kPi / static_cast<float>(segments)); }

// `full` with its coarser stand-ins, made by `make(level)` for each detail in `levels`.
template <typename Levels, typename Make, typename Deviation>
std::shared_ptr<const Mesh> withDetails(Mesh full, const Levels& levels, Make make, Deviation deviation) {
  // The order of the levels is kept, and it has to run from finest to coarsest: the renderer stops
  // its search at the first level that is too coarse.
  for (const auto& level : levels)
    full.coarser.push_back({std::make_shared<const Mesh>(make(level)), deviation(level)});
  return std::make_shared<const Mesh>(std::move(full));
}

struct RoundDetail {
  int segments, rings;
};

}  // namespace

// The first call builds all the shapes, whichever name it asks for; later calls only compare names
// and hand out the shared pointer. C++ runs the initialisation of such statics once even when
// threads race for it.
std::shared_ptr<const Mesh> Mesh::primitive(std::string_view name) {
  static const auto box = std::make_shared<const Mesh>(Mesh::box());
  // Rings stay even, so every level keeps its equator. A sphere's bounding radius is its
  // own; a capsule's and a cylinder's are twice their round part's.
  static const RoundDetail sphereLevels[] = {{16, 10}, {12, 8}, {8, 6}, {6, 4}};
  // Rings span half a turn from pole to pole, so a full circle has 2 * rings chords. Level {16,
  // 10} gives 0.0192 + 0.0123 = 0.0315, which is half a pixel on a sphere about 16 pixels in
  // radius.
  static const auto sphere = withDetails(
      Mesh::sphere(), sphereLevels, [](RoundDetail d) { return Mesh::sphere(0.5f, d.segments, d.rings); },
      [](RoundDetail d) { return chordDeviation(d.segments) + chordDeviation(2 * d.rings); });
  static const RoundDetail capsuleLevels[] = {{16, 4}, {12, 3}, {8, 2}, {6, 1}};
  // Here the rings cover a quarter turn per cap, hence 4 * rings chords in a circle.
  static const auto capsule = withDetails(
      Mesh::capsule(), capsuleLevels, [](RoundDetail d) { return Mesh::capsule(0.5f, 2.0f, d.segments, d.rings); },
      [](RoundDetail d) { return 0.5f * (chordDeviation(d.segments) + chordDeviation(4 * d.rings)); });
  static const int cylinderLevels[] = {16, 12, 8};
  static const auto cylinder = withDetails(
      Mesh::cylinder(), cylinderLevels, [](int segments) { return Mesh::cylinder(0.5f, 2.0f, segments); },
      [](int segments) { return 0.5f * chordDeviation(segments); });
  static const auto plane = std::make_shared<const Mesh>(Mesh::plane());
  static const auto quad = std::make_shared<const Mesh>(Mesh::quad());
  if (name == "Box" || name == "Cube") return box;
  if (name == "Sphere") return sphere;
  if (name == "Capsule") return capsule;
  if (name == "Cylinder") return cylinder;
  if (name == "Plane") return plane;
  if (name == "Quad") return quad;
  return nullptr;
}

// Each face has four vertices of its own, 24 in total, so that normals stay flat across the edges.
Mesh Mesh::box(const glm::vec3& size) {
  Mesh m;
  const glm::vec3 h = size * 0.5f;
  const glm::vec3 normals[6] = {{1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1}};
  for (const glm::vec3& n : normals) {
    // Two axes spanning the face.
    glm::vec3 u = std::abs(n.y) > 0.5f ? glm::vec3(1, 0, 0) : glm::vec3(0, 1, 0);
    // With v = n x u, u x v is n again, so the corner order (-,-), (+,-), (+,+), (-,+) runs
    // counter-clockwise seen from outside on each face.
    glm::vec3 v = glm::cross(n, u);
    uint32_t base = static_cast<uint32_t>(m.vertices.size());
    for (int k = 0; k < 4; ++k) {
      float su = (k == 1 || k == 2) ? 1.0f : -1.0f;
      float sv = (k >= 2) ? 1.0f : -1.0f;
      m.vertices.push_back({(n + u * su + v * sv) * h, n});
    }
    m.indices.insert(m.indices.end(), {base, base + 1, base + 2, base, base + 2, base + 3});
  }
  finish(m, "Box");
  return m;
}

// The angle climbs from -90 to +90 degrees; with 16 rings, row 8 is the equator. Each pole is a
// whole row of vertices at one point, so half the triangles touching it have no area.
Mesh Mesh::sphere(float radius, int segments, int rings) {
  Mesh m;
  std::vector<ProfilePoint> profile;
  for (int r = 0; r <= rings; ++r) {
    float a = -kPi / 2 + kPi * r / rings;
    profile.push_back({radius * std::cos(a), radius * std::sin(a), std::cos(a), std::sin(a)});
  }
  lathe(m, profile, segments);
  finish(m, "Sphere");
  return m;
}

Mesh Mesh::capsule(float radius, float height, int segments, int rings) {
  Mesh m;
  // Half the length of the straight wall: height 2 and radius 0.5 leave 0.5. A height below two
  // radii clamps to 0 and yields a sphere of the given radius.
  const float half = std::max(0.0f, height * 0.5f - radius);
  std::vector<ProfilePoint> profile;
  for (int r = 0; r <= rings; ++r) {  // bottom cap
    float a = -kPi / 2 + (kPi / 2) * r / rings;
    profile.push_back({radius * std::cos(a), -half + radius * std::sin(a), std::cos(a), std::sin(a)});
  }
  // This cap starts with an equator row again. The quads that lathe puts between the two equators
  // are the straight wall.
  for (int r = 0; r <= rings; ++r) {  // top cap
    float a = (kPi / 2) * r / rings;
    profile.push_back({radius * std::cos(a), half + radius * std::sin(a), std::cos(a), std::sin(a)});
  }
  lathe(m, profile, segments);
  finish(m, "Capsule");
  return m;
}

Mesh Mesh::cylinder(float radius, float height, int segments) {
  Mesh m;
  const float h = height * 0.5f;
  lathe(m, {{radius, -h, 1, 0}, {radius, h, 1, 0}}, segments);
  disc(m, radius, h, 1, segments);
  disc(m, radius, -h, -1, segments);
  finish(m, "Cylinder");
  return m;
}

Mesh Mesh::plane(const glm::vec2& size) {
  Mesh m;
  const glm::vec2 h = size * 0.5f;
  m.vertices = {{{-h.x, 0, -h.y}, {0, 1, 0}},
                {{h.x, 0, -h.y}, {0, 1, 0}},
                {{h.x, 0, h.y}, {0, 1, 0}},
                {{-h.x, 0, h.y}, {0, 1, 0}}};
  m.indices = {0, 2, 1, 0, 3, 2};
  // A sheet has no inside, so it is marked open and stays visible from below.
  finish(m, "Plane", false);
  return m;
}

Mesh Mesh::quad(const glm::vec2& size) {
  Mesh m;
  const glm::vec2 h = size * 0.5f;
  m.vertices = {{{-h.x, -h.y, 0}, {0, 0, -1}},
                {{h.x, -h.y, 0}, {0, 0, -1}},
                {{h.x, h.y, 0}, {0, 0, -1}},
                {{-h.x, h.y, 0}, {0, 0, -1}}};
  m.indices = {0, 1, 2, 0, 2, 3};
  finish(m, "Quad", false);
  return m;
}

// Builds into a local mesh and moves it out at the end, so a failure leaves `out` as it was.
// Success replaces every field, the name included.
bool parseObj(std::string_view text, Mesh& out, std::string& error) {
  std::vector<glm::vec3> positions, normals;
  // Triangles per material, in order of first use.
  std::vector<std::string> materialOrder;
  std::map<std::string, std::vector<MeshVertex>> triangles;
  std::string material;
  size_t lineNo = 0;
  size_t pos = 0;
  // Turns a 1-based OBJ index into a 0-based one, counting negative ones back from the latest
  // entry. With eight entries read so far, "3" gives 2, "-1" gives 7, and "0" or "9" fails. Empty
  // text means absent and gives -1.
  auto parseIndex = [](std::string_view s, size_t count, int& out) {
    if (s.empty()) {
      out = -1;
      return true;
    }
    long v = 0;
    auto r = std::from_chars(s.data(), s.data() + s.size(), v);
    if (r.ec != std::errc() || v == 0) return false;
    long idx = v > 0 ? v - 1 : static_cast<long>(count) + v;
    if (idx < 0 || idx >= static_cast<long>(count)) return false;
    out = static_cast<int>(idx);
    return true;
  };
  // The last line may lack a newline: end is then text.size(), and pos = end + 1 ends the loop.
  while (pos <= text.size()) {
    size_t end = text.find('\n', pos);
    if (end == std::string_view::npos) end = text.size();
    std::string line(text.substr(pos, end - pos));
    pos = end + 1;
    ++lineNo;
    if (auto hash = line.find('#'); hash != std::string::npos) line.resize(hash);
    std::istringstream in(line);
    std::string tag;
    if (!(in >> tag)) continue;
    const std::string where = "line " + std::to_string(lineNo) + ": ";
    if (tag == "v" || tag == "vn") {
      glm::vec3 v;
      if (!(in >> v.x >> v.y >> v.z)) {
        error = where + "expected three numbers";
        return false;
      }
      v.x = -v.x;  // right-handed file, left-handed world
      (tag == "v" ? positions : normals).push_back(v);
    } else if (tag == "usemtl") {
      in >> material;
    } else if (tag == "f") {
      std::vector<MeshVertex> poly;
      std::vector<bool> hasNormal;
      std::string corner;
      while (in >> corner) {
        std::string_view c(corner);
        size_t s1 = c.find('/');
        // "7/2/5" and "7//5" both yield position 7 and normal 5; "7/2" leaves the normal empty.
        // Texture coordinates are skipped.
        std::string_view vp = c.substr(0, s1), vn;
        if (s1 != std::string_view::npos) {
          size_t s2 = c.find('/', s1 + 1);
          if (s2 != std::string_view::npos) vn = c.substr(s2 + 1);
        }
        int pi = -1, ni = -1;
        if (vp.empty() || !parseIndex(vp, positions.size(), pi) || !parseIndex(vn, normals.size(), ni)) {
          error = where + "bad face index \"" + corner + "\"";
          return false;
        }
        poly.push_back({positions[pi], ni >= 0 ? normals[ni] : glm::vec3(0)});
        hasNormal.push_back(ni >= 0);
      }
      if (poly.size() < 3) {
        error = where + "a face needs three corners";
        return false;
      }
      if (!triangles.count(material)) materialOrder.push_back(material);
      auto& tris = triangles[material];
      // Fans around corner 0: a quad becomes (0, 2, 1) and (0, 3, 2).
      for (size_t i = 1; i + 1 < poly.size(); ++i) {
        // Mirroring X flipped the winding; restore it by swapping two corners.
        MeshVertex a = poly[0], b = poly[i + 1], c = poly[i];
        // One missing normal makes the whole triangle flat. The corners are copies, so neighbours
        // in the fan keep theirs. A triangle without area gets an upward normal instead of a
        // division by zero.
        if (!hasNormal[0] || !hasNormal[i] || !hasNormal[i + 1]) {
          glm::vec3 n = glm::cross(b.position - a.position, c.position - a.position);
          float len = glm::length(n);
          n = len > 0 ? n / len : glm::vec3(0, 1, 0);
          a.normal = b.normal = c.normal = n;
        }
        tris.insert(tris.end(), {a, b, c});
      }
    }
    // Other statements (o, g, s, vt, mtllib) carry nothing the renderer uses.
  }
  if (materialOrder.empty()) {
    error = "no faces";
    return false;
  }
  Mesh m;
  // A material may come up several times in the file; grouping first gives it one contiguous
  // range. Vertices are not shared, so the indices simply count up.
  for (const std::string& name : materialOrder) {
    const auto& tris = triangles[name];
    SubMesh sm{static_cast<uint32_t>(m.indices.size()), static_cast<uint32_t>(tris.size())};
    for (const MeshVertex& v : tris) {
      m.indices.push_back(static_cast<uint32_t>(m.vertices.size()));
      m.vertices.push_back(v);
    }
    m.subMeshes.push_back(sm);
  }
  out = std::move(m);
  return true;
}

std::shared_ptr<Mesh> ResourceTraits<Mesh>::load(const std::filesystem::path& file, std::string_view, Resources&,
                                                 std::string& error) {
  std::ifstream in(file, std::ios::binary);
  std::ostringstream ss;
  ss << in.rdbuf();
  auto mesh = std::make_shared<Mesh>();
  if (!in || !parseObj(ss.str(), *mesh, error)) {
    if (error.empty()) error = "cannot read the mesh";
    return nullptr;
  }
  // Set after parsing, because parseObj overwrites the whole mesh.
  mesh->name = file.stem().string();
  return mesh;
}

}  // namespace kw
