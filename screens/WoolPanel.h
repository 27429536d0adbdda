#pragma once
// The in-game wool counters. This build has the refresh entry point only; the counters come
// with the crafting screens (docs/todo.md).
#include "core/QVBehaviour.h"

namespace Quorvel {

class WoolPanel : public QVBehaviour {
 public:
  /// Shows the stock of every wool type; counts the refreshes until the counters exist.
  void RefreshUI() { ++refreshes; }
  int refreshes = 0;
};

}  // namespace Quorvel
