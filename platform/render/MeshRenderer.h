#pragma once
// Draws the object's MeshFilter mesh, one colour per material slot (sub-mesh i uses slot i,
// the last slot when there are fewer). Colours belong to this renderer instance, so
// recolouring one object never changes another.
//
// A model built of several parts can share one set of slots: a part's renderer with
// `colorSource` set takes its colour from that renderer's slot `sourceSlot`, so
// `setColor(1, c)` on the model's renderer recolours every part bound to slot 1.
#include <cstdint>
#include <glm/glm.hpp>
#include <vector>

#include "platform/Component.h"
#include "platform/Object.h"
#include "platform/render/Image.h"

namespace kw {

class MeshFilter;

class MeshRenderer final : public Component {
 public:
  std::vector<Color> materials{Color(1)};  ///< slot colours, linear RGBA
  bool castShadows = true;
  bool receiveShadows = true;
  Ref<MeshRenderer> colorSource;  ///< null: use own slots
  int sourceSlot = 0;             ///< slot of `colorSource` used for this whole part

  int materialCount() const { return static_cast<int>(materials.size()); }
  /// Colour of `slot`; white for a slot that does not exist.
  Color color(int slot = 0) const;
  /// Sets the colour of `slot`, adding white slots up to it when needed; negative slots are ignored.
  void setColor(int slot, const Color& c);
  void setColor(const Color& c) { setColor(0, c); }
  /// The colour sub-mesh `subMesh` is drawn with, following `colorSource`.
  Color drawColor(int subMesh) const;

 protected:
  void onEnable() override;
  void onDisable() override;

 private:
  friend class RenderLists;
  int listIndex_ = -1;  ///< place in the engine's render list while enabled
  friend class Renderer;
  Ref<MeshFilter> filter_;  ///< the object's MeshFilter, looked up once
  // Where the renderer last drew this, to tell moving shadow casters from still ones.
  glm::mat4 drawnModel_{0.0f};
  const void* drawnMesh_ = nullptr;
  uint64_t drawnMeshVersion_ = 0;
  uint64_t movedFrame_ = 0;
  bool drawn_ = false, hasMoved_ = false;
};

}  // namespace kw
