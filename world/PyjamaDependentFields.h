#pragma once
// The content fields every costume-gated object shares, for the subclasses' registrations.
#include "platform/ComponentRegistry.h"
#include "world/CostumeField.h"
#include "world/PyjamaDependent.h"

namespace Quorvel {

template <class T>
kw::TypeBuilder<T>& describePyjamaDependent(kw::TypeBuilder<T>& type) {
  return type.field("iBubble", &PyjamaDependent::iBubble)
      .field("iPyjamaIcon", &PyjamaDependent::iPyjamaIcon)
      .field("dependence", &PyjamaDependent::dependence)
      .field("bubbleSize", &PyjamaDependent::bubbleSize);
}

}  // namespace Quorvel
