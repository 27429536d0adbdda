// Templates, scenes and the resource store.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "core/ResourcesManager.h"
#include "platform/Content.h"
#include "platform/Engine.h"
#include "platform/Log.h"
#include "platform/StopSignal.h"
#include "platform/physics/Rigidbody.h"

namespace {

// Filled by Linker::awake as the hooks run and shared by the tests here; the Content fixture
// empties it before each test, so an order read from it is that test's own.
std::vector<std::string> g_awakeOrder;

// A probe: content files fill its registered fields, and its hook notes what was already in place
// at the moment it ran.
class Linker : public kw::Behaviour {
 public:
  kw::Ref<kw::GameObject> target;
  kw::Ref<Linker> linker;
  std::string label;
  int count = 0;
  // The creation hook must already see references set.
  bool sawTargetOnAwake = false;
  // World position at the time of the hook. A position read after instantiate returns could not
  // tell whether the object was placed before or after its hook.
  glm::vec3 awakePosition{0};
  void awake() override {
    // Taken here and not in the test, because once instantiate has returned the reference is set
    // whichever came first.
    sawTargetOnAwake = static_cast<bool>(target);
    awakePosition = transform().position();
    g_awakeOrder.push_back(label);
  }
};

// Lets content files name the type "Linker" and set these four fields. The two values noted by
// awake stay out, since they are results and not settings.
KW_REGISTER_COMPONENT(Linker) {
  type.field("target", &Linker::target)
      .field("linker", &Linker::linker)
      .field("label", &Linker::label)
      .field("count", &Linker::count);
}

class Content : public ::testing::Test {
 protected:
  void SetUp() override {
    kw::log::setConsole(false);
    // The engine is a member, so it is built before SetUp runs; clearing here also drops what its
    // construction logged, and the log checks then see only lines from the test itself.
    kw::log::clearLines();
    g_awakeOrder.clear();
  }
  // Called while the fixture is still being constructed, so it must not rely on anything SetUp
  // prepares.
  kw::EngineSettings settings() {
    kw::EngineSettings s;
    // The two strings are joined by the compiler, so KW_FIXTURE_DIR has to be a string literal.
    s.contentDir = KW_FIXTURE_DIR "/content";
    return s;
  }
  kw::Engine engine{settings()};
};

TEST_F(Content, InstancesGetTheirOwnInnerReferences) {
  auto tmpl = engine.resources().load<kw::Template>("Maps/Map0");
  ASSERT_TRUE(tmpl);
  kw::GameObject* parent = engine.scene().createObject("Game");
  // An offset of 100 keeps local and world positions apart in the checks below.
  parent->transform().setPosition({100, 0, 0});
  auto first = kw::instantiate(engine.scene(), engine.resources(), *tmpl, &parent->transform());
  // A second copy of the same template under the same parent: a reference resolved by name over
  // the whole scene could end up in the wrong copy.
  auto second = kw::instantiate(engine.scene(), engine.resources(), *tmpl, &parent->transform());
  ASSERT_TRUE(first.root && second.root);
  EXPECT_TRUE(first.errors.empty());

  Linker* map1 = first.root->getComponent<Linker>();
  Linker* map2 = second.root->getComponent<Linker>();
  // Both copies hold a Grandma, so the target must be the one under this copy's own root.
  EXPECT_EQ(map1->target.get(), &first.root->transform().find("Grandma")->gameObject());
  EXPECT_NE(map1->target.get(), map2->target.get());
  Linker* holeA = first.root->transform().find("Holes/HoleA")->gameObject().getComponent<Linker>();
  Linker* holeB = first.root->transform().find("Holes/HoleB")->gameObject().getComponent<Linker>();
  // The two holes point at each other, so whichever is created first names one that does not exist
  // yet; references can be resolved only once both are there.
  EXPECT_EQ(holeA->linker.get(), holeB);
  EXPECT_EQ(holeB->linker.get(), holeA);
  EXPECT_TRUE(map1->sawTargetOnAwake);

  // Placed in the parent's local space; the nested wall keeps its own settings.
  kw::Transform* start = first.root->transform().find("Start");
  // 100 from the parent plus 1 of its own inside the map.
  EXPECT_NEAR(start->position().x, 101.0f, 1e-4);
  kw::Transform* wall = first.root->transform().find("NorthWall");
  ASSERT_TRUE(wall);
  EXPECT_EQ(wall->gameObject().tag(), "Climbable");
  EXPECT_NEAR(wall->localScale().x, 4.0f, 1e-5);
  EXPECT_NEAR(wall->localPosition().z, 10.0f, 1e-5);
  // A reference in the nested part resolves within that part: the wall points at itself, not at
  // something in the map around it.
  EXPECT_EQ(wall->gameObject().getComponent<Linker>()->target.get(), &wall->gameObject());

  // A level tunes an instance: the part's own component takes the fields, none is added,
  // and references in the level's keys point into the level.
  kw::Transform* south = first.root->transform().find("SouthWall");
  ASSERT_TRUE(south);
  auto linkers = south->gameObject().getComponents<Linker>();
  // Two components here would mean the level's entry was added beside the part's own one instead
  // of being merged into it.
  ASSERT_EQ(linkers.size(), 1u);
  EXPECT_EQ(linkers[0]->label, "south");
  EXPECT_EQ(linkers[0]->target.get(), &first.root->transform().find("Grandma")->gameObject());

  // The "order" key runs the map's hook first although it comes first in no walk.
  ASSERT_FALSE(g_awakeOrder.empty());
  // The list holds the labels of both copies, so only its front is compared.
  EXPECT_EQ(g_awakeOrder.front(), "map");
}

TEST_F(Content, InstancesAtAWorldPlacementAreThereBeforeTheirHooksRun) {
  auto tmpl = engine.resources().load<kw::Template>("Parts/Wall");
  ASSERT_TRUE(tmpl);
  kw::GameObject* parent = engine.scene().createObject("Parent");
  parent->transform().setPosition({0, 10, 0});
  // This overload takes a world position and rotation. With the parent at y = 10, a position taken
  // as local would give y = 10 instead of the 0 expected below.
  auto r = kw::instantiate(engine.scene(), engine.resources(), *tmpl, {5, 0, 0}, kw::eulerDegrees({0, 90, 0}),
                           &parent->transform());
  ASSERT_TRUE(r.root);
  EXPECT_EQ(r.root->transform().parent(), &parent->transform());
  EXPECT_NEAR(r.root->transform().position().x, 5.0f, 1e-4);
  EXPECT_NEAR(r.root->transform().position().y, 0.0f, 1e-4);
  // A quarter turn about y points forward along +x.
  EXPECT_NEAR(r.root->transform().forward().x, 1.0f, 1e-4);
  EXPECT_NEAR(r.root->getComponent<Linker>()->awakePosition.x, 5.0f, 1e-4);  // placed before its hook
}

TEST_F(Content, ErrorsNameFileAndObjectAndTheRestStillLoads) {
  auto tmpl = engine.resources().load<kw::Template>("Maps/Broken");
  ASSERT_TRUE(tmpl);
  auto r = kw::instantiate(engine.scene(), engine.resources(), *tmpl);
  ASSERT_TRUE(r.root);
  std::vector<std::string> texts;
  for (auto& e : r.errors) texts.push_back(e.text());
  // Looks for a fragment in any of the errors, so neither their order nor the rest of their
  // wording matters.
  auto has = [&](const std::string& fragment) {
    for (auto& t : texts)
      if (t.find(fragment) != std::string::npos) return true;
    return false;
  };
  // The whole form of an error: file, then object, then key, then what is wrong with it.
  EXPECT_TRUE(has("Maps/Broken: Broken: colour: unknown key")) << testing::PrintToString(texts);
  EXPECT_TRUE(has("unknown component type \"NoSuchType\""));
  EXPECT_TRUE(has("Linker.count: expected a number"));
  EXPECT_TRUE(has("Linker.unknownField: no such field"));
  EXPECT_TRUE(has("reference @Nowhere points at no object"));
  // A nested object is named by its path from the template's root, not by its bare name.
  EXPECT_TRUE(has("Broken/Ok: layer: layer must be 0 to 31"));
  EXPECT_TRUE(has("'..' segment"));
  // The errors are both returned to the caller and written to the log, there with a "content: "
  // prefix.
  EXPECT_TRUE(kw::log::contains("content: Maps/Broken"));
  // A bad field costs only that field: the component with the wrong count and the child with the
  // wrong layer are still created.
  EXPECT_TRUE(r.root->getComponent<Linker>());
  EXPECT_TRUE(r.root->transform().find("Ok"));
}

TEST_F(Content, NestingCyclesAndUnreadableFilesAreReportedNotFatal) {
  auto loop = engine.resources().load<kw::Template>("Maps/Loop");
  // Loading succeeds although the template leads back to itself; the cycle comes up only when
  // instantiate follows the nesting.
  ASSERT_TRUE(loop);
  auto r = kw::instantiate(engine.scene(), engine.resources(), *loop);
  EXPECT_TRUE(r.root);
  EXPECT_FALSE(r.errors.empty());
  // Text that cannot be parsed gives no template at all, unlike a bad key, which leaves the rest
  // usable. A missing file ends the same way.
  EXPECT_FALSE(engine.resources().load<kw::Template>("Maps/NotJson"));
  EXPECT_TRUE(kw::log::contains("not valid JSON"));
  EXPECT_FALSE(engine.resources().load<kw::Template>("Maps/Missing"));
}

TEST_F(Content, ResourcePathsStayInsideTheContentFolder) {
  struct Case {
    const char* path;
    bool valid;
  };
  // The refused rows each break one rule: a parent segment at the front or in the middle, a
  // leading slash, an empty segment, a backslash, an empty path, a "." segment, a drive letter and
  // a name starting with a dot.
  for (Case c : {Case{"Maps/Map0", true}, Case{"Sounds/Effects/pop", true}, Case{"../etc/passwd", false},
                 Case{"Maps/../../secret", false}, Case{"/etc/passwd", false}, Case{"Maps//Map0", false},
                 Case{"Maps\\Map0", false}, Case{"", false}, Case{"./Maps/Map0", false}, Case{"C:/x", false},
                 Case{".hidden/x", false}}) {
    std::string why;
    // Called on the class without a store, so it judges the text of the path alone and knows
    // nothing of the folder or its links.
    EXPECT_EQ(kw::Resources::validPath(c.path, why), c.valid) << c.path;
    // The reason is filled exactly when the path is refused.
    EXPECT_EQ(why.empty(), c.valid) << c.path;
  }
  EXPECT_FALSE(engine.resources().readText("../ContentTest.cpp"));
  EXPECT_TRUE(kw::log::contains("'..' segment"));
}

TEST_F(Content, SymbolicLinksOutOfTheFolderAreRefused) {
  namespace fs = std::filesystem;
  // The process id keeps test runs going on at the same time out of each other's folders.
  fs::path dir = fs::temp_directory_path() / ("kw-content-" + std::to_string(::getpid()));
  // "inner" serves as the content folder; everything beside it in dir counts as outside.
  fs::create_directories(dir / "inner");
  { std::ofstream(dir / "secret.txt") << "secret"; }
  // The path "link" is well formed, so only following the link to its real place can show that it
  // leaves the folder.
  fs::create_symlink(dir / "secret.txt", dir / "inner" / "link.txt");
  // A linked folder too, its file an ordinary one.
  fs::create_directories(dir / "outside");
  { std::ofstream(dir / "outside" / "plain.txt") << "secret"; }
  // Here the last segment is no link, so looking at the file alone would miss it; the folders on
  // the way have to be resolved too.
  fs::create_directory_symlink(dir / "outside", dir / "inner" / "folder");
  { std::ofstream(dir / "inner" / "own.txt") << "ours"; }
  // A folder beside the content one whose name starts with the content folder's.
  fs::create_directories(dir / "inner2");
  { std::ofstream(dir / "inner2" / "near.txt") << "secret"; }
  // The real path begins with the same characters as the content folder's: ".../inner2/near.txt"
  // starts with ".../inner". A plain text prefix test would let it through; the comparison has to
  // stop at whole segments.
  fs::create_directory_symlink(dir / "inner2", dir / "inner" / "sibling");
  kw::Resources res(dir / "inner");
  EXPECT_FALSE(res.readText("link"));
  EXPECT_TRUE(kw::log::contains("leads outside the content folder"));
  // Without this the line from the previous read would satisfy the next check.
  kw::log::clearLines();
  EXPECT_FALSE(res.readText("folder/plain"));
  EXPECT_TRUE(kw::log::contains("leads outside the content folder"));
  kw::log::clearLines();
  EXPECT_FALSE(res.readText("sibling/near"));
  EXPECT_TRUE(kw::log::contains("leads outside the content folder"));
  // An ordinary file still reads, so the refusals above do not come from a store that reads
  // nothing.
  EXPECT_EQ(res.readText("own"), "ours");
  fs::remove_all(dir);
}

TEST_F(Content, LoadAllIsNameKeyedAndSortedAndReleaseDropsUnheldAssets) {
  auto texts = engine.resources().loadAll<kw::TextAsset>("Texts");
  ASSERT_EQ(texts.size(), 2u);
  // The key is the bare file name, without the folder or the extension.
  EXPECT_EQ(texts[0].first, "a");
  EXPECT_EQ(texts[1].first, "b");
  EXPECT_EQ(texts[1].second->text, "plain\n");
  // This copy keeps "a" in use after the list is cleared, while "b" loses its last holder: of two
  // cached assets one is released and one stays. The fixture's engine is new for each test, so the
  // counts are exact.
  auto held = texts[0].second;
  texts.clear();
  EXPECT_EQ(engine.resources().releaseUnused(), 1u);
  EXPECT_EQ(engine.resources().cachedCount(), 1u);
}

TEST_F(Content, SceneFilesReferenceAcrossRoots) {
  namespace fs = std::filesystem;
  fs::path dir = fs::temp_directory_path() / ("kw-scene-" + std::to_string(::getpid()));
  fs::create_directories(dir / "Scenes");
  // The stream is a temporary, closed at the end of this statement, so the file is complete before
  // the scene is loaded. A comes first in the file yet points at a child of B, and has the higher
  // order.
  std::ofstream(dir / "Scenes" / "S.json") << R"({ "objects": [
      { "name": "A", "components": [ { "type": "Linker", "target": "@B/Child", "label": "a", "order": 5 } ] },
      { "name": "B", "children": [ { "name": "Child", "components": [ { "type": "Linker", "label": "child", "order": -5 } ] } ] }
    ] })";
  // A second engine, because the fixture's own one reads the fixture folder.
  kw::EngineSettings s;
  s.contentDir = dir;
  kw::Engine e(s);
  auto r = kw::loadScene(e.scene(), e.resources(), "Scenes/S");
  EXPECT_TRUE(r.errors.empty());
  ASSERT_EQ(e.scene().roots().size(), 2u);
  // In a scene file a reference starts with the name of a root object, so it can reach from A into
  // B.
  EXPECT_EQ(e.scene().roots()[0]->getComponent<Linker>()->target.get(), e.scene().findPath("B/Child"));
  // -5 runs before 5 although A is first in the file; hooks run root by root would give "a" first.
  EXPECT_EQ(g_awakeOrder, (std::vector<std::string>{"child", "a"}));  // one batch across roots
  fs::remove_all(dir);
}

// Hostile content: each file below once crashed, hung or ate gigabytes.
class ContentLimits : public ::testing::Test {
 protected:
  void SetUp() override {
    kw::log::setConsole(false);
    kw::log::clearLines();
    // Process id and test name together give every test a folder of its own, even when several run
    // at once.
    dir = std::filesystem::temp_directory_path() / ("kw-limits-" + std::to_string(::getpid()) + "-" +
                                                    ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::create_directories(dir / "Parts");
    std::filesystem::create_directories(dir / "Scenes");
  }
  void TearDown() override {
    // The stop flag belongs to the process, not to an engine; left set, it would end the loads of
    // the tests that follow. TearDown also runs after a failed assertion.
    kw::setStopRequested(false);
    std::filesystem::remove_all(dir);
  }
  // The path is relative to dir. Opening a file creates no folders, so it must lie in one SetUp
  // has made.
  void write(const std::string& path, const std::string& text) { std::ofstream(dir / path) << text; }
  // Built on request, because dir is known only after SetUp and the files should be written before
  // the engine reads them.
  std::unique_ptr<kw::Engine> engine() {
    kw::EngineSettings s;
    s.contentDir = dir;
    return std::make_unique<kw::Engine>(s);
  }
  static std::string joined(const std::vector<kw::ContentError>& errors) {
    std::string all;
    for (const auto& e : errors) all += e.text() + "\n";
    return all;
  }
  std::filesystem::path dir;
};

TEST_F(ContentLimits, DeepNestingIsRefusedAtParseTime) {
  // A children chain 20,000 deep in a few hundred kilobytes.
  std::string chain;
  // Each turn opens an object and an array, so the innermost object sits inside 40,000 brackets.
  for (int i = 0; i < 20000; ++i) chain += R"({"name":"n","children":[)";
  chain += "{}";
  for (int i = 0; i < 20000; ++i) chain += "]}";
  write("Parts/Chain.json", chain);
  auto e = engine();
  // The load itself has to fail, before instantiate could recurse through the chain.
  EXPECT_FALSE(e->resources().load<kw::Template>("Parts/Chain"));
  EXPECT_TRUE(kw::log::contains("nested deeper than")) << "the error names the cause";
}

TEST_F(ContentLimits, SelfIncludingTemplateStopsAtTheObjectCapNamingTheFile) {
  // Every copy asks for two more, so the count doubles with each nesting: twenty levels down it
  // would pass a million. A depth limit alone would not hold that back.
  write("Parts/Twice.json", R"({"name": "T", "children": [{"template": "Parts/Twice"}, {"template": "Parts/Twice"}]})");
  auto e = engine();
  auto tmpl = e->resources().load<kw::Template>("Parts/Twice");
  ASSERT_TRUE(tmpl);
  auto r = kw::instantiate(e->scene(), e->resources(), *tmpl);
  const std::string errors = joined(r.errors);
  EXPECT_NE(errors.find("instantiating \"Parts/Twice\" would create more than"), std::string::npos) << errors;
  // Placeholders for the refused children may come on top, never a second copy of the cap.
  EXPECT_LE(e->scene().objectCount(), 2 * kw::kMaxInstantiatedObjects);
  EXPECT_LT(r.errors.size(), 100u) << "one error for the cap, not one per object left out" << errors.substr(0, 3000);
}

// A level of a thousand stacked bodies (each a part with a body and a collider): far under
// the object cap, but every physics step pays for each. The cap leaves the rest out with one
// line, counted with the other content errors of the run.
TEST_F(ContentLimits, BodiesAndCollidersPerInstantiationStopAtTheirCapsWithOneLine) {
  write("Parts/Box.json", R"({"name": "Box", "components": [{"type": "Rigidbody"}, {"type": "BoxCollider"}]})");
  std::string level = R"({"name": "Level", "children": [)";
  for (int i = 0; i < 1000; ++i) level += std::string(i ? "," : "") + R"({"template": "Parts/Box"})";
  level += "]}";
  write("Parts/Stack.json", level);
  auto e = engine();
  // The counter runs on through the whole process, so only the difference across this load means
  // anything.
  const size_t before = kw::contentErrorsReported();
  auto r = kw::instantiate(e->scene(), e->resources(), *e->resources().load<kw::Template>("Parts/Stack"));
  ASSERT_TRUE(r.root);
  size_t bodies = 0;
  // Each box is a direct child of the level, so one pass over the children finds every body.
  for (kw::Transform* t : r.root->transform().children())
    bodies += t->gameObject().getComponent<kw::Rigidbody>() != nullptr;
  // Exactly the cap: 512 of the 1000 boxes keep their body, and the 488 left out share the one
  // error checked below.
  EXPECT_EQ(bodies, kw::kMaxRigidbodies);
  const std::string errors = joined(r.errors);
  EXPECT_EQ(r.errors.size(), 1u) << errors;
  EXPECT_NE(errors.find("instantiating \"Parts/Stack\" would create more than 512 rigid bodies"), std::string::npos)
      << errors;
  EXPECT_EQ(kw::contentErrorsReported() - before, 1u);
  // The boxes have no positions of their own and so overlap; the physics still has to get through
  // its steps with them.
  e->runFrames(2);
}

TEST_F(ContentLimits, DeepTemplateChainsStopAtTheDepthLimit) {
  // Each copy adds 20 levels and includes itself once: depth grows with every nesting.
  std::string chain;
  // One object per level and one inclusion per copy: the chain grows in depth without doubling, so
  // the depth limit has to stop it and not the object cap.
  for (int i = 0; i < 20; ++i) chain += R"({"name":"n","children":[)";
  chain += R"({"template":"Parts/Deep"})";
  for (int i = 0; i < 20; ++i) chain += "]}";
  write("Parts/Deep.json", chain);
  auto e = engine();
  auto r = kw::instantiate(e->scene(), e->resources(), *e->resources().load<kw::Template>("Parts/Deep"));
  ASSERT_TRUE(r.root);
  EXPECT_NE(joined(r.errors).find("nested deeper than"), std::string::npos) << joined(r.errors);
  int deepest = 0;
  // Following the first child reaches the bottom, since no object in the chain has more than one;
  // the root counts as 1.
  for (kw::Transform* t = &r.root->transform(); t; t = t->childCount() ? t->child(0) : nullptr) ++deepest;
  EXPECT_LE(deepest, kw::kMaxObjectDepth + 1);
}

TEST_F(ContentLimits, NumbersOutsideTheirFieldsRangeAreErrorsAndLeaveTheField) {
  struct Case {
    const char* value;
    int expected;  // numberMaps after the load
    const char* says;
  };
  // 3 is accepted; 0 is an integer but below the field's own minimum; 4294967296 is 2^32, which
  // cut to 32 bits would become 0; 2.5 is no integer. The refused rows expect 1, the value the
  // field had before the load.
  const Case cases[] = {
      {"3", 3, nullptr},
      {"0", 1, "numberMaps: must be 1 to 100000"},
      {"4294967296", 1, "integer out of range"},
      {"2.5", 1, "expected an integer"},
  };
  for (const Case& c : cases) {
    write("Parts/R.json",
          std::string(R"({"name": "R", "components": [{"type": "ResourcesManager", "numberMaps": )") + c.value + "}]}");
    // Every row rewrites the same file, so each needs a new engine: a template cached from the row
    // before would hide the new text.
    auto e = engine();
    auto r = kw::instantiate(e->scene(), e->resources(), *e->resources().load<kw::Template>("Parts/R"));
    ASSERT_TRUE(r.root) << c.value;
    EXPECT_EQ(r.root->getComponent<Quorvel::ResourcesManager>()->numberMaps, c.expected) << c.value;
    if (c.says)
      EXPECT_NE(joined(r.errors).find(c.says), std::string::npos) << c.value << ": " << joined(r.errors);
    else
      EXPECT_TRUE(r.errors.empty()) << joined(r.errors);
  }
}

TEST_F(ContentLimits, AStopRequestEndsALoadBetweenObjects) {
  write("Scenes/S.json", R"({"objects": [{"name": "A"}, {"name": "B"}]})");
  auto e = engine();
  // Set before the load starts, so the request is noticed before the first object: neither A nor B
  // is created.
  kw::setStopRequested(true);
  auto r = kw::loadScene(e->scene(), e->resources(), "Scenes/S");
  EXPECT_NE(joined(r.errors).find("loading stopped by a signal"), std::string::npos) << joined(r.errors);
  EXPECT_EQ(e->scene().objectCount(), 0u);
}

}  // namespace
