#pragma once
// Base of every SDK manager. On creation it finds the orchestrator and the cross-promotion
// object among the scene's roots and keeps them in two process-wide slots.
#include "platform/Behaviour.h"
#include "platform/Object.h"

namespace Quorvel::ZezoDuvuz {

class QVManager;
class Ads;

class BaseManager : public kw::Behaviour {
 public:
  static inline kw::Ref<QVManager> QVMANAGER;
  static inline kw::Ref<Ads> CROSSPROMO;

  bool isQuitting = false;

  QVManager* qvManager() const { return QVMANAGER.get(); }
  Ads* crossPromo() const { return CROSSPROMO.get(); }

 protected:
  /// Registry search; derived managers that override it call this first.
  void awake() override;
  void onApplicationQuit() override { isQuitting = true; }
  void onDestroy() override {
    if (!isQuitting) OnDestroyNotQuitting();
  }
  virtual void OnDestroyNotQuitting() {}

 private:
  static bool IsInit() { return QVMANAGER && CROSSPROMO; }
};

}  // namespace Quorvel::ZezoDuvuz
