/*
 * Hands the step to the ads controller as its continuation, or calls it directly without one.
 */
#include "screens/Interstitial.h"

#include "ads/AdsManager.h"
#include "sdk/QVManager.h"

namespace Quorvel {

void ThroughInterstitial(ZezoDuvuz::QVManager* qv, std::function<void()> step) {
  if (qv && qv->adsManager) {
    qv->adsManager->ShowInterstitial(std::move(step), -1.0f, false);
    return;
  }
  if (step) step();
}

}  // namespace Quorvel
