/*
 * Adds one JSON object named "player" to the dump, read from the live game; its last entry runs
 * the level start check on the current state.
 */
#include "autoplay/PlayerDump.h"

#include "autoplay/CleanStart.h"
#include "core/Cam.h"
#include "platform/Json.h"
#include "platform/physics/Physics.h"
#include "player/Player.h"

namespace Quorvel {

void PlayerDump::dumpState(kw::Engine& engine, kw::DumpMoment moment, kw::StateParts& parts) {
  if (moment != kw::DumpMoment::BeforeQuit) return;
  Player* p = QVBehaviour::PLAYER.get();
  Character* chara = p ? p->character.get() : nullptr;
  // Without a player or character the part is left out altogether, so a reader must allow for its
  // absence.
  if (!p || !chara) return;
  kw::JsonWriter w;
  w.beginObject();
  w.key("pushing");
  w.boolean(p->moveGrandma);
  w.key("flying");
  w.boolean(p->isFlying);
  w.key("climbing");
  w.boolean(p->_isClimbing);
  w.key("shown");
  w.boolean(chara->gameObject().activeInHierarchy());
  w.key("canMove");
  w.boolean(chara->canMove);
  w.key("scale");
  w.number(chara->transform().localScale().x);
  w.key("gravityNormal");
  // An exact comparison, stricter than the 0.001 tolerance in uncleanStart: a tiny drift gives
  // false here with no gravity line under "unclean".
  w.boolean(kw::Physics::gravity() == p->gravityBase());
  Cam* rig = QVBehaviour::CAM.get();
  w.key("cameraFollowing");
  w.boolean(rig && rig->PositionConstraint && rig->PositionConstraint->enabled() &&
            rig->PositionConstraint->constraintActive);
  // What a level's start would find out of place, were one to begin now.
  w.key("unclean");
  w.beginArray();
  for (const std::string& line : uncleanStart(engine)) w.string(line);
  w.endArray();
  w.endObject();
  parts.emplace_back("player", w.str());
}

}  // namespace Quorvel
