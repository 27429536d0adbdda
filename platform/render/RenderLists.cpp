/*
 * Maintains the arrays of renderers, billboards, cameras and lights that a frame reads. Each
 * listed item stores its place in listIndex_, and insert and erase keep that number in step with
 * the array, so leaving takes no search.
 */
#include "platform/render/RenderLists.h"

#include <memory>

#include "platform/Engine.h"
#include "platform/SystemRegistry.h"
#include "platform/render/Billboard.h"
#include "platform/render/Camera.h"
#include "platform/render/DirectionalLight.h"
#include "platform/render/MeshRenderer.h"

namespace kw {
template <class T>
void RenderLists::insert(std::vector<T*>& list, T* item) {
  item->listIndex_ = static_cast<int>(list.size());
  list.push_back(item);
}

// Swaps the last entry into the gap: order among the listed does not matter to drawing.
template <class T>
void RenderLists::erase(std::vector<T*>& list, T* item) {
  const int i = item->listIndex_;
  // Removing an item that is not listed does nothing: its index is out of range, or the slot holds
  // something else.
  if (i < 0 || i >= static_cast<int>(list.size()) || list[i] != item) return;
  list[i] = list.back();
  list[i]->listIndex_ = i;
  list.pop_back();
  // Must come last: when the item is itself the last entry, the swap has just written i into it.
  item->listIndex_ = -1;
}

RenderLists& RenderLists::of(Engine& engine) {
  if (auto* s = engine.system<RenderLists>()) return *s;
  return *engine.addSystem(std::make_unique<RenderLists>());
}

void RenderLists::add(MeshRenderer& r) { insert(meshRenderers_, &r); }
void RenderLists::remove(MeshRenderer& r) { erase(meshRenderers_, &r); }
void RenderLists::add(Billboard& b) { insert(billboards_, &b); }
void RenderLists::remove(Billboard& b) { erase(billboards_, &b); }
void RenderLists::add(Camera& c) { insert(cameras_, &c); }
void RenderLists::remove(Camera& c) { erase(cameras_, &c); }
void RenderLists::add(DirectionalLight& l) { insert(lights_, &l); }
void RenderLists::remove(DirectionalLight& l) { erase(lights_, &l); }

KW_REGISTER_SYSTEM(RenderLists, -900) { engine.addSystem(std::make_unique<RenderLists>()); }

}  // namespace kw
