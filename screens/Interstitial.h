#pragma once
// Every screen button that changes the game's flow asks for an interstitial first and does
// its work in the continuation (at once when no ad is due).
#include <functional>

namespace Quorvel {
namespace ZezoDuvuz {
class QVManager;
}

/// AdsManager.ShowInterstitial(step, -1, not forced); without an ads controller the step
/// runs at once.
void ThroughInterstitial(ZezoDuvuz::QVManager* qv, std::function<void()> step);

}  // namespace Quorvel
