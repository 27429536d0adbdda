#pragma once
// Owns every scene object and runs their lifecycle. Creating, activating and destroying
// objects from inside any callback is safe: destruction waits for the end of the frame,
// and lists being walked are indexed, never iterated by pointer.
#include <memory>
#include <string>
#include <unordered_set>
#include <vector>

#include "platform/GameObject.h"

namespace kw {

class Behaviour;

class Scene {
 public:
  explicit Scene(Engine& engine);
  ~Scene();
  Scene(const Scene&) = delete;
  Scene& operator=(const Scene&) = delete;

  Engine& engine() const { return *engine_; }

  // -- tree ---------------------------------------------------------------------------
  /// A new active object; under `parent` (local placement identity) or as the last root.
  /// Its creation hooks run at once when it is active in the hierarchy.
  GameObject* createObject(std::string name, Transform* parent = nullptr);
  /// Root objects of the scene in order.
  const std::vector<GameObject*>& roots() const { return roots_; }
  size_t objectCount() const { return objects_.size(); }
  /// The object at a path of names from the roots ("Level/Door/Frame"), inactive ones included.
  GameObject* findPath(std::string_view path) const;
  /// Keeps a root object (and its children) when the scene's objects are unloaded.
  void keepOnLoad(GameObject& object);
  /// Destroys every object not kept, at once (a scene change).
  void unloadObjects();

  // -- destruction --------------------------------------------------------------------
  void destroy(GameObject* object);  ///< at the end of the frame
  void destroy(Component* component);
  void destroyImmediate(GameObject* object);
  void destroyImmediate(Component* component);
  /// Completes the pending destructions; the engine calls it at the end of each frame.
  void flushDestroyed();
  /// Destroys everything, running onDisable and onDestroy (application quit, teardown).
  void destroyAll();

  // -- creation batches ---------------------------------------------------------------
  /// While a batch is open, objects created under `holdRoot` do not run their creation
  /// hooks; closing it runs them for the whole hierarchy in execution order. Used by
  /// template instantiation so that inner references are set before any hook runs.
  void beginBatch(GameObject& holdRoot);
  void endBatch(const std::vector<GameObject*>& holdRoots);

  // -- behaviours, for the frame loop -------------------------------------------------
  std::vector<Behaviour*>& behaviours() { return behaviours_; }
  void runPendingStarts();
  void compactBehaviours();

 private:
  friend class GameObject;
  friend class Component;
  friend class Transform;

  void refreshActive(GameObject& root);
  void refreshActive(const std::vector<GameObject*>& roots);
  void onComponentAdded(Component& c);
  void enableComponent(Component& c);
  void disableComponent(Component& c);
  void destroyComponentNow(Component& c);
  void destroyObjectNow(GameObject& object);
  void detachFromParent(GameObject& object);
  bool computeActive(const GameObject& object) const;

  Engine* engine_;
  std::vector<std::unique_ptr<GameObject>> objects_;  // owning pool, unordered
  std::vector<GameObject*> roots_;
  std::vector<Ref<GameObject>> pendingObjects_;
  std::vector<Ref<Component>> pendingComponents_;
  std::vector<Behaviour*> behaviours_;  // awakened behaviours; null slots once destroyed
  size_t deadBehaviours_ = 0;           // null slots waiting for compaction
  std::vector<Ref<Behaviour>> pendingStarts_;
  std::vector<Ref<Behaviour>> startsRunning_, startsKept_;  ///< runPendingStarts' reused buffers
  std::unordered_set<GameObject*> held_;                    // roots of open creation batches
  bool tearingDown_ = false;
};

/// Whether `a` comes before `b` in a depth-first walk of the scene (distinct objects of one
/// scene).
bool comesBefore(const GameObject& a, const GameObject& b);

}  // namespace kw
