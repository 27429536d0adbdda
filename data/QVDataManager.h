/*
 * Gives typed access to named keys in the key-value store, with a default for each value not yet
 * written. Getters read the store on every call and setters write straight to it, so no copy is
 * held here that could go stale. The counters are the exception to plain get and set: they change
 * through Step, which also checks the milestone lists held as members.
 */
#pragma once
// The SDK's persisted state: player settings, consents, advertising identifier, time of
// the first launch, and lifetime counters whose milestones send attribution events once.
#include <map>
#include <string>
#include <vector>

#include "data/ADataManager.h"

namespace Quorvel::ZezoDuvuz {

class QVDataManager : public ADataManager {
 public:
  // These texts are the names values are stored under; changing one leaves the value saved under
  // the old name unread, and the getter falls back to its default.
  static inline const std::string ADVERTISING_ID = "ADVERTISING_ID";
  static inline const std::string IOS_CONSENT_SHOWN = "IOS_CONSENT_SHOWN";
  static inline const std::string VIBRATION = "VIBRATION";
  static inline const std::string SOUNDEFFECT = "SOUNDEFFECT";
  static inline const std::string SOUNDMUSIC = "SOUNDMUSIC";
  static inline const std::string ASHVALE_REVENUE = "ASHVALE_REVENUE";
  static inline const std::string LANGUAGE = "LANGUAGE";
  static inline const std::string GDPR_ADS = "GDPR_ADS";
  static inline const std::string GDPR_ANALYTICS = "GDPR_ANALYTICS";
  static inline const std::string INTERSTITIALS_NB = "INTERSTITIALS_NB";
  static inline const std::string REWARDEDS_NB = "REWARDEDS_NB";
  static inline const std::string TIMESTAMP = "TIMESTAMP";
  static inline const std::string LEVEL_PLAYED = "LEVEL_PLAYED";
  static inline const std::string LEVEL_WON = "LEVEL_WON";
  static constexpr int DEFAULT_VIBRATION = 1;
  static constexpr int DEFAULT_SOUNDEFFECT = 1;
  static constexpr int DEFAULT_SOUNDMUSIC = 1;

  // Compared with the total just reached: the tenth interstitial sends "10_interstitials_watched",
  // the eleventh sends nothing.
  std::vector<int> interstitialsWatchedMilestones{10, 15, 20};
  std::vector<int> rewardedsWatchedMilestones{2, 5, 7};
  std::vector<int> levelPlayedMilestones{1, 5, 10, 20, 50};

  QVDataManager() : ADataManager("", 1) {}

  std::string GetAdvertisingId() const { return GetString(ADVERTISING_ID, ""); }
  void SetAdvertisingId(const std::string& id) { SetString(ADVERTISING_ID, id); }
  bool GetIosConsentFlowShown() const { return GetBool(IOS_CONSENT_SHOWN, false); }
  void SetIosConsentFlowShown() { SetBool(IOS_CONSENT_SHOWN, true); }

  // Only a stored 1 counts as on; a missing key takes the default, which is also 1.
  bool GetVibration() const { return GetInt(VIBRATION, DEFAULT_VIBRATION) == 1; }
  bool GetSoundEffect() const { return GetInt(SOUNDEFFECT, DEFAULT_SOUNDEFFECT) == 1; }
  bool GetSoundMusic() const { return GetInt(SOUNDMUSIC, DEFAULT_SOUNDMUSIC) == 1; }
  // Flips what the getter reports, default included: on a fresh store the first toggle reads on
  // and writes 0.
  void ToggleVibration() { SetInt(VIBRATION, GetVibration() ? 0 : 1); }
  void ToggleSoundEffect() { SetInt(SOUNDEFFECT, GetSoundEffect() ? 0 : 1); }
  void ToggleSoundMusic() { SetInt(SOUNDMUSIC, GetSoundMusic() ? 0 : 1); }
  void SetVibration(bool enable) { SetInt(VIBRATION, enable ? 1 : 0); }
  void SetSoundEffect(bool enable) { SetInt(SOUNDEFFECT, enable ? 1 : 0); }
  void SetSoundMusic(bool enable) { SetInt(SOUNDMUSIC, enable ? 1 : 0); }

  // With nothing stored, the fallback text "{}" reads as an empty map.
  std::map<std::string, double> GetAshvaleRevenue() const {
    return GetObject<std::map<std::string, double>>(ASHVALE_REVENUE, "{}");
  }
  // The whole map sits under one key, so adding an entry means reading the map, changing it and
  // passing all of it back.
  void SetAshvaleRevenue(const std::map<std::string, double>& dict) { SetObject(ASHVALE_REVENUE, dict); }

  std::string GetLanguage() const { return GetString(LANGUAGE, "EN"); }
  void SetLanguage(const std::string& lang) { SetString(LANGUAGE, lang); }
  // Tells a stored language from the "EN" that GetLanguage returns when none is stored.
  bool HasLanguage() const { return HasKey(LANGUAGE); }

  // Reads true until an answer has been stored.
  bool GetGdprAds() const { return GetBool(GDPR_ADS, true); }
  void SetGdprAds(bool consent) { SetBool(GDPR_ADS, consent); }
  bool GetGdprAnalytics() const { return GetBool(GDPR_ANALYTICS, true); }
  void SetGdprAnalytics(bool analytics) { SetBool(GDPR_ANALYTICS, analytics); }

  int GetInterstitialsNb() const { return GetInt(INTERSTITIALS_NB, 0); }
  int GetRewardedsNb() const { return GetInt(REWARDEDS_NB, 0); }
  void IncrementInterstitialsNb();
  void IncrementRewardedsNb();
  int GetLevelPlayed() const { return GetInt(LEVEL_PLAYED, 0); }
  int GetLevelWon() const { return GetInt(LEVEL_WON, 0); }
  /// One finished game: the games-played step first, then (won games only) games won.
  void IncrementLevelPlayed(bool win);

  /// Now, in whole seconds since 1970-01-01 UTC (from QVClock).
  int GetTimestamp() const;
  /// Seconds since the first launch.
  int GetDiffTimestamp() const { return GetTimestamp() - GetInt(TIMESTAMP, 0); }

 protected:
  void awake() override;

 private:
  // Adds one to the counter under key, then sends the new total followed by endString if it is a
  // milestone.
  void Step(const std::string& key, const std::vector<int>& milestones, const std::string& endString);
  void CheckMmpEvent(int value, const std::vector<int>& milestones, const std::string& endString);
  // Matched against the number of games won, not a level number: the third win sends
  // "3_level_reached", whichever level it was.
  std::vector<int> _levelsReachedMilestones{3, 5, 7, 10, 15, 20, 25, 30, 40, 50};
};

}  // namespace Quorvel::ZezoDuvuz
