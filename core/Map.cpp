#include "core/Map.h"

#include "core/Cam.h"
#include "core/Game.h"
#include "platform/ComponentRegistry.h"
#include "platform/Engine.h"
#include "platform/render/PositionConstraint.h"
#include "player/Character.h"
#include "player/Grandma.h"
#include "player/Player.h"
#include "screens/MenuGame.h"

namespace kw {
// A content array of booleans; std::vector<bool> hands out proxies, not references.
template <>
struct FieldCodec<std::vector<bool>, void> {
  static bool read(JsonView in, std::vector<bool>& out, LoadContext&, std::string& err) {
    if (!in.isArray()) {
      err = std::string("expected an array of booleans, found ") + in.typeName();
      return false;
    }
    std::vector<bool> result;
    for (size_t i = 0; i < in.size(); ++i) {
      bool b = false;
      if (!readJson(in[i], b, err)) {
        err = "[" + std::to_string(i) + "]: " + err;
        return false;
      }
      result.push_back(b);
    }
    out = std::move(result);
    return true;
  }
};
}  // namespace kw

namespace Quorvel {

void Map::start() {
  if (grandma) _grandmaBasePos = grandma->transform().position();
  Player* p = player();
  if (!p) return;
  // Whatever the last attempt was doing when it ended (BACK mid-push, mid-dive, mid-flight,
  // mid-jump) ends here, before this level places anyone.
  p->ResetForLevelStart();
  if (Cam* rig = cam()) rig->ResetForLevelStart();
  if (Game* g = game())
    if (MenuGame* menu = g->menuGame.get()) menu->ResetForLevelStart();
  p->Stop();
  p->currentCostume = Game::Costumes::none;
  p->SetNewPyjama(Game::Costumes::none);

  Character* character = p->character.get();
  if (!character) return;
  kw::Transform& body = character->transform();
  // Out of the world while it is carried to the start: a kinematic body moved by its
  // transform is swept, and the sweep would cross this level's trigger volumes (Grandma's
  // among them) on the way. Active again below, it comes back in at the start.
  character->gameObject().setActive(false);
  if (startPos) body.setRotation(startPos->rotation());
  body.setLocalScale(glm::vec3(1.0f));

  // The rig rides along with the character's jump to the start, so the camera keeps its
  // offset to the character.
  Cam* rig = cam();
  if (rig) rig->transform().setParent(&body, true);
  // A jump to the start, not a run: nothing on the way is touched (wool, gated objects).
  if (character->rb) character->rb->teleport();
  if (startPos) body.setPosition(startPos->position());
  if (rig) {
    Game* g = game();
    rig->transform().setParent(g ? &g->transform() : nullptr, true);
    if (kw::PositionConstraint* follow = rig->PositionConstraint.get()) follow->constraintActive = true;
  }

  // A Grandma of the previous level survives its level when she was being pushed (a child
  // of the character); she goes now.
  if (p->grandma && p->grandma.get() != grandma.get()) engine().scene().destroy(&p->grandma->gameObject());
  p->grandma = grandma;
  character->gameObject().setActive(true);
}

KW_REGISTER_COMPONENT(Map) {
  type.field("startPos", &Map::startPos)
      .field("grandma", &Map::grandma)
      .field("craftableCostume", &Map::craftableCostume);
}

}  // namespace Quorvel
