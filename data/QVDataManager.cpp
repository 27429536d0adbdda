/*
 * Turns finished games and watched ads into stored totals, and chosen totals into attribution
 * events. The Increment methods hand Step a key, a milestone list and an event suffix; Step stores
 * the new total, then CheckMmpEvent looks for it in the list. The first awake also writes the
 * stamp from which the time since first launch is measured.
 */
#include "data/QVDataManager.h"

#include <chrono>

#include "platform/ComponentRegistry.h"
#include "sdk/MmpManager.h"
#include "sdk/QVClock.h"
#include "sdk/QVManager.h"

namespace Quorvel::ZezoDuvuz {

void QVDataManager::awake() {
  ADataManager::awake();
  // Written only when absent, so later launches keep the first one's time.
  if (!HasKey(TIMESTAMP)) SetInt(TIMESTAMP, GetTimestamp());
}

int QVDataManager::GetTimestamp() const {
  using namespace std::chrono;
  const auto ms = duration_cast<milliseconds>(QVClock::now().time_since_epoch()).count();
  return static_cast<int>(ms / 1000);
}

void QVDataManager::IncrementInterstitialsNb() {
  Step(INTERSTITIALS_NB, interstitialsWatchedMilestones, "_interstitials_watched");
}

void QVDataManager::IncrementRewardedsNb() { Step(REWARDEDS_NB, rewardedsWatchedMilestones, "_rewardeds_watched"); }

void QVDataManager::IncrementLevelPlayed(bool win) {
  Step(LEVEL_PLAYED, levelPlayedMilestones, "_level_played");
  if (win) Step(LEVEL_WON, _levelsReachedMilestones, "_level_reached");
}

void QVDataManager::Step(const std::string& key, const std::vector<int>& milestones, const std::string& endString) {
  // Stored before the event goes out; counters grow by one, so each milestone passes once.
  // A counter at the largest value stays there, past every milestone.
  const int c = AddSaturated(GetInt(key, 0), 1);
  SetInt(key, c);
  CheckMmpEvent(c, milestones, endString);
}

void QVDataManager::CheckMmpEvent(int value, const std::vector<int>& milestones, const std::string& endString) {
  for (int m : milestones) {
    if (m != value) continue;
    QVManager* qv = QVManager::instance.get();
    // The total is already stored by now, so a milestone reached without a manager is not sent by
    // a later step.
    if (qv && qv->mmpManager) qv->mmpManager->SendEvent(std::to_string(value) + endString);
    return;
  }
}

KW_REGISTER_COMPONENT(QVDataManager) {}

}  // namespace Quorvel::ZezoDuvuz
