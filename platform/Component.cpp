/*
 * Reaches the engine and transform through the owning object, and passes changes of the enabled
 * flag on to the scene.
 */
#include "platform/Component.h"

#include "platform/Engine.h"
#include "platform/GameObject.h"
#include "platform/Scene.h"

namespace kw {

Transform& Component::transform() const { return gameObject_->transform(); }
Engine& Component::engine() const { return gameObject_->engine(); }

bool Component::isActiveAndEnabled() const { return enabled_ && gameObject_ && gameObject_->activeInHierarchy(); }

void Component::setEnabled(bool on) {
  if (enabled_ == on || (!on && !canDisable())) return;
  enabled_ = on;
  // Before awake, or during destruction, only the flag changes. The same holds for enabling on an
  // inactive object.
  if (!awakened_ || destroying_) return;
  Scene& scene = gameObject_->scene();
  if (on && gameObject_->activeInHierarchy())
    scene.enableComponent(*this);
  else if (!on)
    scene.disableComponent(*this);
}

}  // namespace kw
