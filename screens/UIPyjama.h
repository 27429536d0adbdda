#pragma once
// One pyjama of the inventory: its requirement rows and craft button, or once crafted in
// this level, its equip button.
#include <vector>

#include "core/QVBehaviour.h"
#include "platform/GameObject.h"
#include "platform/ui/Button.h"
#include "screens/UIWoolNecessaries.h"

namespace Quorvel {

class UIPyjama : public QVBehaviour {
 public:
  static constexpr float kCraftWorkSeconds = 2.5f;
  static constexpr float kEquipWorkSeconds = 0.1f;

  int pyjamaID = 0;
  std::vector<kw::Ref<Quorvel::UIWoolNecessaries>> UIWoolNecessaries;  ///< filled on the first frame
  kw::Ref<kw::GameObject> craftInformations;
  kw::Ref<kw::Button> bEquip;
  kw::Ref<kw::Button> bCraft;

  void SetUI();
  void Craft();
  void Equip();

 protected:
  void start() override;
  void onEnable() override;
};

}  // namespace Quorvel
