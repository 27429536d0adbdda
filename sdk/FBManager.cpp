/*
 * Brings up the social-network service and reports the activation to it. awake() goes straight to
 * InitCallback() when the service is already initialized; otherwise it starts the service and gets
 * there by callback.
 */
#include "sdk/FBManager.h"

#include "platform/ComponentRegistry.h"
#include "platform/Engine.h"
#include "platform/Log.h"
#include "platform/services/SocialNetwork.h"
#include "sdk/QVManager.h"

namespace Quorvel::ZezoDuvuz {

void FBManager::awake() {
  BaseManager::awake();
  QVManager* qv = qvManager();
  if (!qv || !qv->qvConfig) return;
  if (text(qv->qvConfig->FbAppId).empty()) {
    qv->qvConfig->LogNotConfigured("[Facebook] not init");
    return;
  }
  _isEnable = true;
  kw::SocialNetwork* sdk = engine().system<kw::SocialNetwork>();
  if (!sdk) return;
  if (sdk->isInitialized()) {
    InitCallback();
    return;
  }
  // The callbacks can run after awake() has returned, so they hold a Ref and test it in case the
  // manager is gone.
  kw::Ref<FBManager> self = this;
  sdk->initialize(
      [self] {
        if (self) self->InitCallback();
      },
      [self](bool shown) {
        if (self) self->OnHideGame(shown);
      });
}

void FBManager::InitCallback() {
  if (!_isEnable) return;
  kw::SocialNetwork* sdk = engine().system<kw::SocialNetwork>();
  if (sdk && sdk->isInitialized())
    sdk->activateApp();
  else
    kw::log::info("Failed to Initialize the Facebook SDK");
}

void FBManager::OnHideGame(bool isGameShown) {
  // A scale of 0 also stops the scaled clock by which AnalyticsManager measures playtimes.
  if (_isEnable) engine().time().timeScale = isGameShown ? 1.0f : 0.0f;
}

KW_REGISTER_COMPONENT(FBManager) {}

}  // namespace Quorvel::ZezoDuvuz
