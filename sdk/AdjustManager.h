#pragma once
// The first attribution service. This platform has no outside attribution SDK: starting
// it records what would have been sent (kw::OutsideServices, in the state dump).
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
