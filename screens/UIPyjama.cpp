/*
 * Shows one pyjama's entry in the inventory and carries out its two actions. SetUI picks the view
 * from the level's craftable list, the unlocked pyjamas and the wool rows; it runs on enable and
 * again after each action. Craft pays the wool and unlocks the pyjama, Equip skips both, and the
 * two end by closing the inventory and giving Grandma the work. The craft button also completes
 * the tutorial's step 3.
 */
#include "screens/UIPyjama.h"

#include "audio/GameEffect.h"
#include "core/Game.h"
#include "core/Map.h"
#include "data/DataManager.h"
#include "platform/ComponentRegistry.h"
#include "player/Grandma.h"
#include "player/Player.h"
#include "screens/Interstitial.h"
#include "screens/MenuGame.h"

namespace Quorvel {

void UIPyjama::start() {
  // Rows under a hidden part of the entry count too (the requirements are hidden while the
  // pyjama is unlocked, maybe already when this first frame runs); a row switched off itself
  // is left out.
  UIWoolNecessaries.clear();
  if (transform().childCount() > 0)
    for (auto* row : transform().child(0)->gameObject().getComponentsInChildren<Quorvel::UIWoolNecessaries>(true))
      if (row->gameObject().activeSelf()) UIWoolNecessaries.emplace_back(row);

  if (bCraft)
    bCraft->onClick.add(*this, [this] {
      // The ad flow may run the step later: by then the entry may be gone.
      kw::Ref<UIPyjama> self(this);
      ThroughInterstitial(qvManager(), [self] {
        if (!self) return;
        self->Craft();
        DataManager* data = self->dataManager();
        // Read after Craft has run, and only step 3 is advanced, so crafting at another step
        // leaves the tutorial where it is.
        if (data && data->GetTutoStep() == 3) {
          Game* g = self->game();
          MenuGame* menu = g ? g->menuGame.get() : nullptr;
          if (menu) menu->SetHint(3, false);
          data->NextTutoStep();
        }
      });
    });
  if (bEquip)
    bEquip->onClick.add(*this, [this] {
      kw::Ref<UIPyjama> self(this);
      ThroughInterstitial(qvManager(), [self] {
        if (self) self->Equip();
      });
    });
  // An enable that came before this point found the row list still empty and took the wool as
  // covered; this call repeats the refresh with the real rows.
  SetUI();
}

void UIPyjama::onEnable() { SetUI(); }

void UIPyjama::SetUI() {
  Game* g = game();
  Map* map = g ? g->map() : nullptr;
  // An id outside the list counts as not craftable: with 3 entries, ids 0 to 2 are looked up,
  // while -1 and 3 are refused before the list is indexed.
  const bool craftable = map && pyjamaID >= 0 && pyjamaID < static_cast<int>(map->craftableCostume.size()) &&
                         map->craftableCostume[pyjamaID];
  if (!craftable) {
    if (craftInformations) craftInformations->setActive(false);
    return;
  }
  DataManager* data = dataManager();
  if (data && data->CheckUnlockPyjama(pyjamaID)) {
    if (craftInformations) craftInformations->setActive(false);
    if (bEquip) {
      bEquip->gameObject().setActive(true);
      // The current pyjama keeps its equip button in view but cannot be equipped again.
      bEquip->interactable = data->CurrentPyjamaID() != pyjamaID;
    }
    return;
  }
  if (bEquip) bEquip->gameObject().setActive(false);
  if (craftInformations) craftInformations->setActive(true);
  // One short row is enough to disable crafting; an entry without rows counts as covered.
  bool covered = true;
  for (const kw::Ref<Quorvel::UIWoolNecessaries>& row : UIWoolNecessaries)
    if (row && !row->Covered()) covered = false;
  if (bCraft) bCraft->interactable = covered;
}

namespace {
// The first row speaks for the whole pyjama; without one the cloth is white.
glm::vec4 ClothColor(const std::vector<kw::Ref<UIWoolNecessaries>>& rows) {
  return !rows.empty() && rows.front() ? rows.front()->pyjamaColor() : glm::vec4(1.0f);
}
}  // namespace

// The order matters. The wool is removed before the panel refresh, so the counters show the
// reduced stock, and the unlock comes before the closing SetUI, so the entry changes from its
// requirements to the equip button.
void UIPyjama::Craft() {
  DataManager* data = dataManager();
  if (data)
    for (const kw::Ref<Quorvel::UIWoolNecessaries>& row : UIWoolNecessaries)
      if (row) data->RemoveWoolBalls(row->woolID, row->woolNecessariesNb);
  Game* g = game();
  MenuGame* menu = g ? g->menuGame.get() : nullptr;
  if (menu && menu->woolPanel) menu->woolPanel->RefreshUI();
  if (data) data->UnlockPyjama(pyjamaID);
  PlayGameEffect(*this, SoundClips::Craft);
  if (menu && menu->menuPyjamaInventory) menu->menuPyjamaInventory->setActive(false);
  Player* p = player();
  // Crafting keeps Grandma at work for 2.5 s, against 0.1 s in Equip.
  if (p && p->grandma) p->grandma->Work(ClothColor(UIWoolNecessaries), pyjamaID, kCraftWorkSeconds);
  SetUI();
}

void UIPyjama::Equip() {
  Game* g = game();
  MenuGame* menu = g ? g->menuGame.get() : nullptr;
  if (menu && menu->menuPyjamaInventory) menu->menuPyjamaInventory->setActive(false);
  Player* p = player();
  if (p && p->grandma) p->grandma->Work(ClothColor(UIWoolNecessaries), pyjamaID, kEquipWorkSeconds);
  SetUI();
}

KW_REGISTER_COMPONENT(UIPyjama) {
  type.field("pyjamaID", &UIPyjama::pyjamaID)
      .field("craftInformations", &UIPyjama::craftInformations)
      .field("bEquip", &UIPyjama::bEquip)
      .field("bCraft", &UIPyjama::bCraft);
}

}  // namespace Quorvel
