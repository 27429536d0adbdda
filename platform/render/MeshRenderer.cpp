/*
 * Stores slot colours, decides which one a sub-mesh is drawn with, and enters or leaves the
 * engine's RenderLists as the component is enabled or disabled.
 */
#include "platform/render/MeshRenderer.h"

#include "platform/ComponentRegistry.h"
#include "platform/render/MeshFilter.h"
#include "platform/render/RenderLists.h"

namespace kw {

Color MeshRenderer::color(int slot) const {
  if (slot < 0 || slot >= materialCount()) return Color(1);
  return materials[slot];
}

void MeshRenderer::setColor(int slot, const Color& c) {
  if (slot < 0) return;
  // The new slots in between become white: with one slot present, setColor(3, c) adds slots 1 to 3
  // and then overwrites 3.
  if (slot >= materialCount()) materials.resize(slot + 1, Color(1));
  materials[slot] = c;
}

Color MeshRenderer::drawColor(int subMesh) const {
  // One level only: a chain of sources would make a cycle possible.
  if (MeshRenderer* src = colorSource.get(); src && src != this) return src->color(sourceSlot);
  if (materials.empty()) return Color(1);
  // The check above matters here: with no slots the index would be -1.
  return materials[std::min(subMesh, materialCount() - 1)];
}

void MeshRenderer::onEnable() { RenderLists::of(engine()).add(*this); }
void MeshRenderer::onDisable() { RenderLists::of(engine()).remove(*this); }

KW_REGISTER_COMPONENT(MeshRenderer) {
  type.field("materials", &MeshRenderer::materials)
      .field("castShadows", &MeshRenderer::castShadows)
      .field("receiveShadows", &MeshRenderer::receiveShadows)
      .field("colorSource", &MeshRenderer::colorSource)
      .field("sourceSlot", &MeshRenderer::sourceSlot);
}

}  // namespace kw
