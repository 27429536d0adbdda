/*
 * Builds the game's scene in an engine of its own, reads the knitting recipes from its crafting
 * screen, then puts one level template at a time into that scene, checks it and removes it again.
 * checkLevels drives this order and compares the scene's level count with the templates on disk,
 * while a LevelChecker made for each level does the checks inside it. What they find goes as text
 * into one shared LevelCheckResult, and a problem seldom ends the work, so a single run can report
 * faults from many levels. engine.step() is not called, so the content is judged as built, not as
 * played.
 */
#include "levelcheck/LevelCheck.h"

#include <array>
#include <map>
#include <set>
#include <utility>

#include "autoplay/AutoplayStep.h"
#include "core/Game.h"
#include "core/Map.h"
#include "core/ResourcesManager.h"
#include "platform/Content.h"
#include "platform/Engine.h"
#include "screens/MenuGame.h"
#include "screens/UIPyjama.h"
#include "screens/UIWoolNecessaries.h"
#include "world/EndDoor.h"
#include "world/FingerTutoGameobject.h"
#include "world/Hole.h"
#include "world/PyjamaDependent.h"
#include "world/WoolBall.h"

namespace Quorvel {
namespace {

// Costume values 0 to 5 serve directly as indexes into kCostumeNames and Map.craftableCostume and
// as keys of Recipes, so the names must stay in the order of Game::Costumes.
constexpr int kPyjamas = 6;
constexpr std::array<const char*, kPyjamas> kCostumeNames{"bear", "cat", "rabbit", "frog", "mouse", "bird"};

// A value outside 0 to 5 comes out as its number, so a message about it can still be written
// without reading past the array.
std::string costumeName(Game::Costumes c) {
  const int i = static_cast<int>(c);
  return i >= 0 && i < kPyjamas ? kCostumeNames[i] : std::to_string(i);
}

/// What the crafting screen asks for each pyjama: wool type -> balls.
using Recipes = std::map<int, std::map<int, int>>;

Recipes readRecipes(kw::Scene& scene) {
  Recipes recipes;
  for (kw::GameObject* root : scene.roots())
    for (UIPyjama* entry : root->getComponentsInChildren<UIPyjama>(true)) {
      // Indexing creates the pyjama's entry even if no row follows, so check() can tell a pyjama
      // absent from the crafting screen from one whose recipe is empty.
      auto& rows = recipes[entry->pyjamaID];
      // The entry reads its rows under its child 0 on its first frame; so does this.
      kw::Transform* first = entry->transform().child(0);
      if (!first) continue;
      // Rows of the same wool type add up: rows of 3 and 2 balls make a recipe of 5.
      for (UIWoolNecessaries* row : first->gameObject().getComponentsInChildren<UIWoolNecessaries>(true))
        rows[row->woolID] += row->woolNecessariesNb;
    }
  return recipes;
}

// Serves one level: it keeps the template's path for the messages and a reference to the caller's
// result, which must outlive it.
class LevelChecker {
 public:
  LevelChecker(std::string file, LevelCheckResult& out) : file_(std::move(file)), out_(out) {}

  // Only records the problem and returns; the caller decides whether the check can go on.
  void refuse(const kw::GameObject& at, const std::string& message) {
    out_.problems.push_back({file_, at.path(), message});
  }

  // Reads the level without changing it. A missing Map ends the check at once, because the later
  // steps read its fields.
  void check(kw::GameObject& root, const Recipes& recipes, bool tutorial) {
    Map* map = root.getComponent<Map>();
    if (!map) {
      refuse(root, "the root carries no Map");
      return;
    }
    if (!map->startPos) refuse(root, "Map.startPos is not set");
    if (!map->grandma) refuse(root, "Map.grandma is not set");
    if (map->craftableCostume.size() != kPyjamas)
      refuse(root, "Map.craftableCostume has " + std::to_string(map->craftableCostume.size()) +
                       " entries; it needs one per pyjama (" + std::to_string(kPyjamas) + ")");
    // Tests the index against the list's real size, since a list of the wrong length has been
    // reported but not refused outright. With 4 entries, mouse (4) counts as not craftable.
    auto craftable = [&](Game::Costumes c) {
      const int i = static_cast<int>(c);
      return i >= 0 && i < static_cast<int>(map->craftableCostume.size()) && map->craftableCostume[i];
    };

    // Costumes some object of the level waits for: the run must be able to knit each of them.
    std::set<int> needed;
    for (PyjamaDependent* gated : root.getComponentsInChildren<PyjamaDependent>(true)) {
      needed.insert(static_cast<int>(gated->dependence));
      if (!craftable(gated->dependence))
        refuse(gated->gameObject(),
               "needs the " + costumeName(gated->dependence) + " pyjama, which Map.craftableCostume does not allow");
    }
    for (FingerTutoGameobject* finger : root.getComponentsInChildren<FingerTutoGameobject>(true)) {
      // A finger that waits for no costume asks nothing of the wool stock.
      if (finger->costumeDependence == Game::Costumes::none) continue;
      needed.insert(static_cast<int>(finger->costumeDependence));
      if (!craftable(finger->costumeDependence))
        refuse(finger->gameObject(), "waits for the " + costumeName(finger->costumeDependence) +
                                         " pyjama, which Map.craftableCostume does not allow");
    }

    if (root.getComponentsInChildren<EndDoor>(true).empty()) refuse(root, "the level has no end door");

    for (Hole* hole : root.getComponentsInChildren<Hole>(true)) {
      Hole* twin = hole->twinHole.get();
      // The order matters: the null test guards the dereference below, and a hole that is its own
      // twin would pass the points-back test. With A to B, B to C and C to B, only A is refused.
      if (!twin)
        refuse(hole->gameObject(), "Hole.twinHole is not set");
      else if (twin == hole)
        refuse(hole->gameObject(), "Hole.twinHole is the hole itself");
      else if (twin->twinHole.get() != hole)
        refuse(hole->gameObject(), "its twin " + twin->gameObject().path() + " does not point back");
      if (!hole->outPos) refuse(hole->gameObject(), "Hole.outPos is not set");
    }

    // Balls that vanish by themselves cannot be counted on.
    std::map<int, int> wool;
    std::map<std::pair<int, int>, const kw::GameObject*> records;
    for (WoolBall* ball : root.getComponentsInChildren<WoolBall>(true)) {
      const std::pair<int, int> record{ball->whoolBallTypeID, ball->woolObjectID()};
      // emplace keeps the first ball under a record, so a second and a third one with the same key
      // are both reported against that first ball.
      if (auto [it, fresh] = records.emplace(record, &ball->gameObject()); !fresh)
        refuse(ball->gameObject(), "shares its taken record (wool type " + std::to_string(record.first) +
                                       ", sibling index " + std::to_string(record.second) + ") with " +
                                       it->second->path() + ": taking one removes the other on the next load");
      // A ball with a positive lifeTime is left out of the stock, though its record was still
      // compared above.
      if (ball->lifeTime <= 0.0f) ++wool[ball->whoolBallTypeID];
    }
    auto held = [&](int type) { return wool.count(type) ? wool.at(type) : 0; };

    // The autoplayer's route: a hint that cannot be followed stops the autoplay test later,
    // far from the line at fault.
    static const std::set<std::string> actions{"walk",    "collect", "craft", "equip", "push",
                                               "release", "use",     "door",  "wait"};
    for (AutoplayStep* step : root.getComponentsInChildren<AutoplayStep>(true)) {
      // One chain, so a step yields at most one problem, and an unknown action is not examined
      // further.
      if (!actions.count(step->action)) {
        refuse(step->gameObject(), "unknown autoplay action \"" + step->action + "\"");
      } else if ((step->action == "craft" || step->action == "equip") && !craftable(step->costume)) {
        refuse(step->gameObject(), "the route " + step->action + "s the " + costumeName(step->costume) +
                                       " pyjama, which Map.craftableCostume does not allow");
      } else if (step->action == "use" && !(step->target && step->target->getComponent<PyjamaDependent>())) {
        refuse(step->gameObject(), "a use step needs a target with a costume-gated part");
      } else if (step->action == "door" && !(step->target && step->target->getComponent<EndDoor>())) {
        refuse(step->gameObject(), "a door step needs the end door as its target");
      }
    }

    // The first level teaches the push: the let-go is offered once the stock holds the
    // tutorial's wool, or once the level has no more of it to give. A level that holds less
    // would offer it before the counters read full, and teach nothing.
    if (tutorial)
      for (auto [type, want] : {std::pair{1, MenuGame::kTutoWoolType1}, std::pair{0, MenuGame::kTutoWoolType0}})
        if (held(type) < want)
          refuse(root, "the tutorial lets go of Grandma at " + std::to_string(want) + " balls of wool type " +
                           std::to_string(type) + "; the level holds " + std::to_string(held(type)));

    std::map<int, int> neededWool;
    for (int pyjama = 0; pyjama < kPyjamas; ++pyjama) {
      // A needed pyjama that is not craftable was refused where it was needed, so its wool is not
      // asked for as well.
      if (!craftable(static_cast<Game::Costumes>(pyjama))) continue;
      auto recipe = recipes.find(pyjama);
      if (recipe == recipes.end()) {
        refuse(root, "the " + costumeName(static_cast<Game::Costumes>(pyjama)) +
                         " pyjama is craftable here but the crafting screen has no entry for it");
        continue;
      }
      for (auto [type, count] : recipe->second) {
        if (held(type) < count)
          refuse(root, "the " + costumeName(static_cast<Game::Costumes>(pyjama)) + " pyjama needs " +
                           std::to_string(count) + " balls of wool type " + std::to_string(type) +
                           "; the level holds " + std::to_string(held(type)));
        // Craftable pyjamas nobody waits for are held to their own recipe only. If the needed bear
        // takes 5 balls of a type and the needed cat 4, a level holding 6 passes both single tests
        // but fails the joint one below, which wants 9. With one needed pyjama the sum would only
        // repeat the single test.
        if (needed.count(pyjama)) neededWool[type] += count;
      }
    }
    // Every pyjama the level needs comes out of one stock in one run.
    if (needed.size() > 1)
      for (auto [type, count] : neededWool)
        if (held(type) < count)
          refuse(root, "the pyjamas the level needs take " + std::to_string(count) + " balls of wool type " +
                           std::to_string(type) + " together; the level holds " + std::to_string(held(type)));
  }

 private:
  std::string file_;
  LevelCheckResult& out_;
};

void addErrors(const std::vector<kw::ContentError>& errors, LevelCheckResult& out) {
  for (const kw::ContentError& e : errors) out.problems.push_back({e.file, e.objectPath, e.message});
}

}  // namespace

LevelCheckResult checkLevels(const std::filesystem::path& contentDir) {
  LevelCheckResult out;
  kw::EngineSettings settings;
  settings.contentDir = contentDir;
  settings.seed = 1;
  kw::Engine engine(settings);

  const std::string scenePath = "Scenes/Game";
  kw::InstantiateResult scene = kw::loadScene(engine.scene(), engine.resources(), scenePath);
  addErrors(scene.errors, out);
  // Must come before any level is instantiated, because readRecipes searches every root in the
  // scene.
  const Recipes recipes = readRecipes(engine.scene());
  // The first level carries the tutorial where the game's in-game screen has its hints.
  bool tutorial = false;
  for (kw::GameObject* root : scene.roots)
    for (MenuGame* menu : root->getComponentsInChildren<MenuGame>(true)) tutorial |= !menu->fingersTuto.empty();

  ResourcesManager* resources = nullptr;
  for (kw::GameObject* root : scene.roots)
    if (!resources) resources = root->getComponentInChildren<ResourcesManager>(true);
  const int files = ResourcesManager::GetCount(contentDir, ResourcesManager::PATH_MAP, "Map*.json");
  // Stands in for the scene's own count when there is no ResourcesManager, so the templates are
  // still checked.
  int numberMaps = files;
  if (!resources) {
    out.problems.push_back({scenePath, "", "no ResourcesManager: numberMaps cannot be checked"});
  } else {
    numberMaps = resources->numberMaps;
    const std::string at = resources->gameObject().path();
    if (numberMaps != files)
      out.problems.push_back({scenePath, at,
                              "ResourcesManager.numberMaps is " + std::to_string(numberMaps) + " but " +
                                  ResourcesManager::PATH_MAP + " holds " + std::to_string(files) +
                                  " templates Map0 ... in a row"});
    // The lower bound of 1 lets an index of 0 pass when numberMaps is 0, rather than adding a
    // second complaint about the same count.
    if (resources->ignoreFirstMapRandom < 0 || resources->ignoreFirstMapRandom >= std::max(numberMaps, 1))
      out.problems.push_back({scenePath, at,
                              "ResourcesManager.ignoreFirstMapRandom is " +
                                  std::to_string(resources->ignoreFirstMapRandom) + "; it must lie in 0 ... " +
                                  std::to_string(numberMaps - 1)});
  }
  // With both counts at 0 the loop below does not run, so an empty folder has to be reported here.
  if (files == 0) out.problems.push_back({ResourcesManager::PATH_MAP + "Map0", "", "no level template"});

  // Templates past the count are checked too: a file numberMaps leaves out is still shipped.
  for (int i = 0; i < std::max(files, numberMaps); ++i) {
    // With 5 files and numberMaps at 7, i runs from 0 to 6 and Map5 is reported as missing; with
    // numberMaps at 3, Map3 and Map4 are still checked.
    const std::string path = ResourcesManager::PATH_MAP + "Map" + std::to_string(i);
    auto tmpl = engine.resources().load<kw::Template>(path);
    if (!tmpl) {
      out.problems.push_back({path, "", "the level template is missing or unreadable"});
      continue;
    }
    kw::InstantiateResult level = kw::instantiate(engine.scene(), engine.resources(), *tmpl);
    addErrors(level.errors, out);
    // Counts templates that loaded, even one that then gives no root to check.
    ++out.levels;
    if (!level.root) continue;
    LevelChecker(path, out).check(*level.root, recipes, tutorial && i == 0);
    // Keeps levels from piling up in the shared scene. The problems hold paths as strings, not
    // pointers to objects, so they stay valid afterwards.
    engine.scene().destroyImmediate(level.root);
  }
  return out;
}

}  // namespace Quorvel
