#pragma once
// The first attribution service. Its outside SDK is not part of this build: starting it
// only records that it was started (docs/todo.md).
#include "sdk/MmpBaseManager.h"

namespace Quorvel::ZezoDuvuz {

class AdjustManager : public MmpBaseManager {
 public:
  void Init() override;
  bool started() const { return _started; }

 private:
  bool _started = false;
};

}  // namespace Quorvel::ZezoDuvuz
