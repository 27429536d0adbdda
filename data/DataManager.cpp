/*
 * Keeps game progress as named values in the inherited store, reading, adjusting and writing back
 * on each change. Taken-ball flags are keyed by the current level, so changing level switches to
 * another set. Pause and quit raise the save event before forcing the store out.
 */
#include "data/DataManager.h"

#include <algorithm>

#include "core/ResourcesManager.h"
#include "platform/ComponentRegistry.h"

namespace Quorvel {

void DataManager::awake() {
  ADataManager::awake();
  setDataManager(this);
  if (!GetBool("FirstConnexion")) {
    SetBool("FirstConnexion", true);
    // CurrentPyjamaID falls back to 0, so -1 must be stored once to keep a new player from
    // starting with pyjama 0.
    SetPyjama(-1);
  }
}

int DataManager::NextLevel() {
  const int next = AddSaturated(GetLevel(), 1);
  SetInt(LEVEL, next);
  return next;
}

int DataManager::PrevLevel() {
  const int prev = std::max(GetLevel() - 1, DEFAULT_LEVEL);
  SetInt(LEVEL, prev);
  return prev;
}

void DataManager::AddWoolBalls(int typeID, int addValue) {
  SetInt(WOOLBALL + std::to_string(typeID), AddSaturated(GetWoolBalls(typeID), addValue));
}

void DataManager::RemoveWoolBalls(int typeID, int removeValue) {
  // Widened before negating, since negating the smallest int would overflow.
  SetInt(WOOLBALL + std::to_string(typeID), AddSaturated(GetWoolBalls(typeID), -static_cast<long long>(removeValue)));
}

void DataManager::RemoveAllBalls() {
  for (int t = 30; t >= 0; --t) SetInt(WOOLBALL + std::to_string(t), 0);
}

static std::string woolKey(int level, int woolID, int index) {
  // The words between the numbers keep keys distinct: level 1, type 12 and level 11, type 2 would
  // otherwise both begin WOOLMAP112.
  return "WOOLMAP" + std::to_string(level) + "TYPE" + std::to_string(woolID) + "ID" + std::to_string(index);
}

bool DataManager::CheckWoolTaken(int woolSibilingIndex, int woolID) const {
  return GetBool(woolKey(GetLevel(), woolID, woolSibilingIndex));
}

void DataManager::SetWoolTaken(int woolSibilingIndex, int woolID) {
  SetBool(woolKey(GetLevel(), woolID, woolSibilingIndex), true);
}

void DataManager::ClearWoolTaken(int woolSibilingIndex, int woolID) {
  const std::string key = woolKey(GetLevel(), woolID, woolSibilingIndex);
  if (HasKey(key)) DeleteKey(key);
}

void DataManager::LockAllPyjamas() {
  ResourcesManager* r = resourcesManager();
  const int n = r ? static_cast<int>(r->pyjamaIcons.size()) : 0;
  for (int i = n - 1; i >= 0; --i) SetBool(PYJAMA + std::to_string(i), false);
}

bool DataManager::IsUnlockNumCharacter(int num) {
  // Written before the read, so asking about 0 succeeds even on a new store.
  UnlockNumCharacter(0);
  return GetInt(NUMCHARACTER + std::to_string(num), 0) == 1;
}

void DataManager::Save() { _onSave.invoke(); }

void DataManager::onApplicationPause(bool paused) {
  if (!paused) return;
  // Listeners write their values first so that the forced save includes them.
  Save();
  ForceSave();
}

void DataManager::onApplicationQuit() {
  Save();
  ForceSave();
  ADataManager::onApplicationQuit();
}

KW_REGISTER_COMPONENT(DataManager) {}

}  // namespace Quorvel
