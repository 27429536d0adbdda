#pragma once
// Which mesh an object shows: a content mesh ("mesh": "Models/Chair") or a primitive
// ("primitive": "Box", see Mesh::primitive). The content mesh wins when both are set.
#include <memory>
#include <string>

#include "platform/Component.h"
#include "platform/render/Mesh.h"

namespace kw {

class MeshFilter final : public Component {
 public:
  std::shared_ptr<Mesh> mesh;  ///< from content (OBJ), may be null
  std::string primitive;       ///< used when `mesh` is null

  /// The mesh to draw, or null when neither names one.
  std::shared_ptr<const Mesh> sharedMesh() const;
  void setMesh(std::shared_ptr<Mesh> m) { mesh = std::move(m); }
};

}  // namespace kw
