#pragma once
// What the renderer draws, kept as lists that components join when enabled and leave when
// disabled, so a frame reads four short arrays instead of walking the scene tree and
// testing every component's type. Present in every engine (headless too), so the lists
// are right whenever a window is opened.
#include <vector>

#include "platform/EngineSystem.h"

namespace kw {

class Billboard;
class Camera;
class DirectionalLight;
class Engine;
class MeshRenderer;

class RenderLists final : public EngineSystem {
 public:
  /// The engine's lists (added to every engine; made on demand for hand-built ones).
  static RenderLists& of(Engine& engine);

  /// Enabled components in the order they were enabled (a removal moves the last one into
  /// the gap); each entry is enabled and its object active while it is listed.
  const std::vector<MeshRenderer*>& meshRenderers() const { return meshRenderers_; }
  const std::vector<Billboard*>& billboards() const { return billboards_; }
  const std::vector<Camera*>& cameras() const { return cameras_; }
  const std::vector<DirectionalLight*>& lights() const { return lights_; }

  void add(MeshRenderer& r);
  void remove(MeshRenderer& r);
  void add(Billboard& b);
  void remove(Billboard& b);
  void add(Camera& c);
  void remove(Camera& c);
  void add(DirectionalLight& l);
  void remove(DirectionalLight& l);

 private:
  template <class T>
  static void insert(std::vector<T*>& list, T* item);
  template <class T>
  static void erase(std::vector<T*>& list, T* item);
  std::vector<MeshRenderer*> meshRenderers_;
  std::vector<Billboard*> billboards_;
  std::vector<Camera*> cameras_;
  std::vector<DirectionalLight*> lights_;
};

}  // namespace kw
