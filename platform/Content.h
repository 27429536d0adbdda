#pragma once
// Object templates and scenes as content files (JSON, comments allowed; see docs/content.md).
// Instantiating builds a fresh copy in which "@path" references point into the copy; the
// copy's creation hooks run once every reference is set, in execution order.
#include <glm/gtc/quaternion.hpp>
#include <memory>
#include <string>
#include <vector>

#include "platform/ComponentRegistry.h"
#include "platform/Json.h"
#include "platform/Resources.h"

namespace kw {

class Scene;

/// A stored hierarchy: one object node (a template) or {"objects": [...]} (a scene).
struct Template {
  std::string path;  ///< resource path, for messages
  JsonDocument doc;
};

template <>
struct ResourceTraits<Template> {
  static std::vector<std::string> extensions() { return {".json", ".jsonc"}; }
  static std::shared_ptr<Template> load(const std::filesystem::path& file, std::string_view path, Resources& store,
                                        std::string& error);
};

/// What one instantiation or scene load may create; past it the rest is left out with an
/// error naming the file.
constexpr size_t kMaxInstantiatedObjects = 100000;
/// Rigid bodies and colliders one instantiation or scene load may create: each costs every
/// physics step. Past them the rest is left out with one error naming the file.
constexpr size_t kMaxRigidbodies = 512;
constexpr size_t kMaxColliders = 4096;
/// Parents above an object, templates included; deeper objects are left out with an error.
constexpr int kMaxObjectDepth = 256;

struct InstantiateResult {
  GameObject* root = nullptr;        ///< null when the template could not be read at all
  std::vector<GameObject*> roots;    ///< scene files: every top-level object
  std::vector<ContentError> errors;  ///< also written to the log
};

/// Builds a copy of `tmpl` under `parent` in the parent's local space (or as a root).
InstantiateResult instantiate(Scene& scene, Resources& resources, const Template& tmpl, Transform* parent = nullptr);
/// Builds a copy at a world placement, optionally under `parent`.
InstantiateResult instantiate(Scene& scene, Resources& resources, const Template& tmpl, const glm::vec3& position,
                              const glm::quat& rotation, Transform* parent = nullptr);
/// Content errors written to the log by every instantiation and scene load of the process
/// so far: the boot scene's and each level's.
size_t contentErrorsReported();

/// Loads a scene file: its objects become roots of `scene`, after the existing ones.
InstantiateResult loadScene(Scene& scene, Resources& resources, std::string_view path);

}  // namespace kw
