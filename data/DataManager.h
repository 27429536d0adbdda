#pragma once
// The game's own progress: level reached, wool stock per type, wool balls taken per level,
// crafted and worn pyjamas, tutorial step. Named keys over the key-value store.
#include <algorithm>
#include <string>

#include "data/ADataManager.h"
#include "platform/Event.h"

namespace Quorvel {

class DataManager : public ADataManager {
 public:
  static inline const std::string PSEUDO = "PSEUDO";
  static inline const std::string LEVEL = "LEVEL";
  static inline const std::string NUMCHARACTER = "NUMCHARACTER";
  static inline const std::string WOOLBALL = "WOOLBALL";
  static inline const std::string PYJAMA = "PYJAMA";
  static inline const std::string TUTO_STEP = "TUTO_STEP";
  static inline const std::string CURRENT_PYJAMA = "CURRENT_PYJAMA";
  /// The template drawn for a level past the last one, and that level's number.
  static inline const std::string MAPDRAWN = "MAPDRAWN";
  static inline const std::string MAPDRAWN_LEVEL = "MAPDRAWN_LEVEL";
  static constexpr int DEFAULT_LEVEL = 1;

  DataManager() : ADataManager("", 1) {}

  /// Raised at pause and quit, for code that writes its own state at those points.
  kw::Event<>& onSave() { return _onSave; }

  /// Never below the first level, whatever the store holds.
  int GetLevel() const { return std::max(GetInt(LEVEL, DEFAULT_LEVEL), DEFAULT_LEVEL); }
  int NextLevel();
  int PrevLevel();

  int GetWoolBalls(int typeID) const { return GetInt(WOOLBALL + std::to_string(typeID), 0); }
  void AddWoolBalls(int typeID, int addValue = 1);
  /// No lower bound: the caller makes sure the stock suffices.
  void RemoveWoolBalls(int typeID, int removeValue = 1);
  /// Empties wool types 30 down to 0.
  void RemoveAllBalls();
  bool CheckWoolTaken(int woolSibilingIndex, int woolID) const;
  void SetWoolTaken(int woolSibilingIndex, int woolID);
  /// The ball comes back on the next load of this level.
  void ClearWoolTaken(int woolSibilingIndex, int woolID);

  bool CheckUnlockPyjama(int pyjamaID) const { return GetBool(PYJAMA + std::to_string(pyjamaID)); }
  void UnlockPyjama(int pyjamaID) { SetBool(PYJAMA + std::to_string(pyjamaID), true); }
  /// Locks every pyjama that has an icon in the resources manager.
  void LockAllPyjamas();
  int CurrentPyjamaID() const { return GetInt(CURRENT_PYJAMA, 0); }
  void SetPyjama(int pyjamaID) { SetInt(CURRENT_PYJAMA, pyjamaID); }

  int GetTutoStep() const { return GetInt(TUTO_STEP, 0); }
  void NextTutoStep() { SetInt(TUTO_STEP, AddSaturated(GetTutoStep(), 1)); }

  std::string GetPseudo() const { return GetString(PSEUDO, "Player"); }
  void SetPseudo(const std::string& pseudo) { SetString(PSEUDO, pseudo); }
  int GetNumCharacter() const { return GetInt(NUMCHARACTER, -1); }
  void SetNumCharacter(int num) { SetInt(NUMCHARACTER, num); }
  void UnlockNumCharacter(int num) { SetInt(NUMCHARACTER + std::to_string(num), 1); }
  /// Character 0 is unlocked by every query.
  bool IsUnlockNumCharacter(int num);

 protected:
  void awake() override;
  void onApplicationPause(bool paused) override;
  void onApplicationQuit() override;

 private:
  void Save();
  kw::Event<> _onSave;
};

}  // namespace Quorvel
