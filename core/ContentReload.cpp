// What the game does when `--watch` reads a content file again: a level template or a part
// that changed rebuilds the level being played in place (the character put back where it
// stood when there is still ground under that spot; otherwise the level's start has it); a
// translation that changed is read again and every text translated again.
#include "core/Game.h"
#include "core/Map.h"
#include "core/ResourcesManager.h"
#include "platform/Engine.h"
#include "platform/Log.h"
#include "platform/SystemRegistry.h"
#include "platform/app/ContentWatch.h"
#include "platform/physics/Physics.h"
#include "player/Character.h"
#include "player/Player.h"
#include "sdk/I18nManager.h"
#include "sdk/I18nResourcesManager.h"
#include "sdk/QVManager.h"

namespace Quorvel {
namespace {

class ContentReload final : public kw::EngineSystem {
 public:
  void pollInput(kw::Engine& engine) override {
    if (hooked_) return;
    kw::ContentWatch* watch = engine.system<kw::ContentWatch>();
    if (!watch) return;
    hooked_ = true;
    auto rebuild = [this](kw::Engine&, const std::string& path, std::vector<kw::ContentError>& errors) {
      Game* game = QVBehaviour::GAME.get();
      ResourcesManager* resources = QVBehaviour::RESOURCESMANAGER.get();
      if (!game || !resources || !game->map()) return;
      const bool level = path.rfind("Maps/", 0) == 0;
      if (level && (!resources->mapLast() || resources->mapLast()->path != path)) return;  // not the one played
      rememberSpot();
      resources->setMapLast(nullptr);  // read again (or, put back, the old one)
      game->Reset();
      errors.insert(errors.end(), game->buildErrors().begin(), game->buildErrors().end());
    };
    watch->addReloader("Maps/", rebuild);
    watch->addReloader("Parts/", rebuild);
    // A translation: the language's table read again, every text on screen translated again.
    auto retranslate = [](kw::Engine&, const std::string& path, std::vector<kw::ContentError>& errors) {
      ZezoDuvuz::QVManager* qv = QVBehaviour::QVMANAGER.get();
      ZezoDuvuz::I18nManager* i18n = qv ? qv->i18nManager.get() : nullptr;
      ZezoDuvuz::I18nResourcesManager* tables = i18n ? i18n->i18NResourcesManager.get() : nullptr;
      if (!tables) return;
      const std::string code = path.substr(path.find('/') + 1);
      std::string error;
      if (!tables->ReloadLanguage(code, error)) {
        errors.push_back({path + ".json", "(root)", error});
        return;
      }
      i18n->Retranslate();
    };
    watch->addReloader("I18n/", retranslate);
    watch->addReloader("I18nBase/", retranslate);
  }

  // After the rebuilt level's start placed the character: back to its spot.
  void render(kw::Engine&) override {
    if (!spot_) return;
    Player* player = QVBehaviour::PLAYER.get();
    Character* character = player ? player->character.get() : nullptr;
    Game* game = QVBehaviour::GAME.get();
    if (!character || !game || !game->map()) return;
    const glm::vec3 at = *spot_;
    spot_.reset();
    kw::RaycastHit hit;
    // Ground within a couple of metres under the spot: the level still has it.
    if (!kw::Physics::raycast(at + glm::vec3(0, 1, 0), glm::vec3(0, -1, 0), hit, 3.0f, kw::kAllLayers,
                              kw::QueryTriggerInteraction::Ignore)) {
      kw::log::info("watch: no ground where the character stood; it starts the level again");
      return;
    }
    if (character->rb) character->rb->teleport();
    character->transform().setPosition(hit.point);
    character->transform().setRotation(rotation_);
  }

 private:
  void rememberSpot() {
    if (spot_) return;  // a second build (the old content put back) keeps the first spot
    Player* player = QVBehaviour::PLAYER.get();
    if (Character* character = player ? player->character.get() : nullptr) {
      spot_ = character->transform().position();
      rotation_ = character->transform().rotation();
    }
  }

  bool hooked_ = false;
  std::optional<glm::vec3> spot_;
  glm::quat rotation_{1, 0, 0, 0};
};

}  // namespace

KW_REGISTER_SYSTEM(ContentReload, 50) { engine.addSystem(std::make_unique<ContentReload>()); }

}  // namespace Quorvel
