// The state dump holds what a run leaves behind: sounds playing at the quit, haptics played.
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <unistd.h>

#include <filesystem>

#include "platform/Engine.h"
#include "platform/Log.h"
#include "platform/app/Scenario.h"
#include "platform/audio/AudioSource.h"
#include "platform/haptics/HapticsSystem.h"
#include "platform/services/OutsideServices.h"

namespace {

// Each system writes its own part: the sounds as they were before the quit, the haptics and the
// calls to outside services as the quit left them.
TEST(StateDump, ListsSoundsPlayingBeforeTheQuitAndEveryHapticPlayed) {
  kw::log::setConsole(false);
  kw::Engine engine;
  kw::GameObject* speaker = engine.scene().createObject("Music");
  auto* source = speaker->addComponent<kw::AudioSource>();
  source->clip = std::make_shared<kw::AudioClip>();
  source->clip->name = "Lullaby";
  source->clip->channels = 1;
  source->clip->frequency = 8000;
  source->clip->samples = 8000 * 4;
  source->clip->data.assign(source->clip->samples, 500);
  source->loop = true;
  source->play();
  engine.system<kw::HapticsSystem>()->play(kw::HapticPreset::SoftImpact);
  engine.system<kw::OutsideServices>()->record("attribution.second", "event", "1_level_played");
  engine.runFrames(3);

  kw::RunSnapshot snap = kw::snapshotBeforeQuit(engine);
  engine.shutdown();
  auto doc = kw::JsonDocument::parse(kw::stateDumpJson(engine, snap));
  ASSERT_TRUE(doc.ok()) << doc.error();
  kw::JsonView audio = doc.root().get("audio");
  ASSERT_EQ(audio.size(), 1u);
  EXPECT_EQ(audio[0].get("object").asString(), "Music");
  EXPECT_EQ(audio[0].get("clip").asString(), "Lullaby");
  EXPECT_GT(audio[0].get("time").asNumber(), 0.0);
  kw::JsonView haptics = doc.root().get("haptics");
  ASSERT_EQ(haptics.size(), 1u);
  EXPECT_EQ(haptics[0].get("preset").asString(), kw::hapticPattern(kw::HapticPreset::SoftImpact).name);
  EXPECT_EQ(doc.root().get("scene")[0].get("path").asString(), "Music");
  kw::JsonView services = doc.root().get("services");
  ASSERT_GE(services.size(), 1u);
  EXPECT_EQ(services[0].get("service").asString(), "attribution.second");
  EXPECT_EQ(services[0].get("detail").asString(), "1_level_played");
}

// Rows a hand or another program put in the store: bytes that are no text must not make the
// dump unreadable, and the level row holding text must not read as level 0.
TEST(StateDump, StaysValidJsonOverDamagedStoredRows) {
  kw::log::setConsole(false);
  const auto dir = std::filesystem::temp_directory_path() / ("kw-dump-damaged-" + std::to_string(getpid()));
  // Process ids come round again, so a folder left by an earlier run is cleared first.
  std::filesystem::remove_all(dir);
  kw::EngineSettings settings;
  settings.dataDir = dir;
  { kw::Engine first(settings); }  // creates the store
  // The first engine is already destroyed here, so the second one meets these rows when it starts.
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open((dir / "preferences.sqlite").c_str(), &db), SQLITE_OK);
  // Three damaged rows and a good one: the bytes ff and c0 af occur in no valid UTF-8, once in a
  // value and once in a key, and 'seven' stands under the same type 0 that OK1 uses for a number.
  ASSERT_EQ(sqlite3_exec(db,
                         "INSERT INTO prefs VALUES ('NOTE1', 2, x'ff00fe'), ('LEVEL1', 0, 'seven'),"
                         "(CAST(x'c0af' AS TEXT), 0, 3), ('OK1', 0, 4)",
                         nullptr, nullptr, nullptr),
            SQLITE_OK);
  sqlite3_close(db);

  kw::Engine engine(settings);
  engine.runFrames(1);
  kw::RunSnapshot snap = kw::snapshotBeforeQuit(engine);
  engine.shutdown();
  auto doc = kw::JsonDocument::parse(kw::stateDumpJson(engine, snap));
  ASSERT_TRUE(doc.ok()) << doc.error();
  kw::JsonView prefs = doc.root().get("preferences");
  EXPECT_EQ(prefs.get("OK1").asInt(), 4);
  EXPECT_FALSE(prefs.has("NOTE1"));
  EXPECT_FALSE(prefs.has("LEVEL1"));
  // A dropped row must leave a trace: the console is off, yet the log still has to hold a line
  // naming the key.
  EXPECT_TRUE(kw::log::contains("NOTE1"));
  std::filesystem::remove_all(dir);
}

}  // namespace
