// The sound service and the haptics front end on the game's scene: switches and settings,
// pooling and throttling per element key on scaled time, the music source's life, and the
// game's own sounds (music at boot, a tap on buttons).
#include <gtest/gtest.h>

#include "GameTestScene.h"
#include "audio/SoundClips.h"
#include "audio/SoundManager.h"
#include "audio/VibrationManager.h"
#include "data/QVDataManager.h"
#include "platform/audio/AudioSystem.h"
#include "platform/haptics/HapticsSystem.h"
#include "platform/ui/Button.h"
#include "sdk/QVManager.h"

using namespace Quorvel::ZezoDuvuz;
using gametest::GameScene;

namespace {

// Some kept line says exactly `text`: the lines the service words must come out as worded.
bool loggedExactly(const std::string& text) {
  // Compares whole lines, so an extra word or a missing name fails. Lines from before the last
  // clearLines() no longer count.
  for (const kw::log::Line& l : kw::log::lines())
    if (l.text == text) return true;
  return false;
}

// The game's scene with shortcuts to the services under test. With `boot` false nothing is loaded
// yet, so a test can change the saved settings first and then call start() itself.
struct SoundScene : GameScene {
  explicit SoundScene(kw::EngineSettings settings = {}, bool boot = true) : GameScene(settings) {
    if (boot) start();
  }
  // The one frame matters: the game's music starts on it.
  void start() {
    load();
    frames(1);
  }
  QVManager* qv() { return QVManager::instance.get(); }
  SoundManager* sound() { return qv()->soundManager.get(); }
  VibrationManager* haptics() { return qv()->vibrationManager.get(); }
  QVDataManager* data() { return qv()->dataManager.get(); }
  // Sets the scaled clock directly without running a frame. Throttle limits can so be hit exactly,
  // and sounds already playing do not advance.
  void at(double seconds) { engine->time().time = seconds; }
  // An element is found by the effect's name with its key appended, such as kEffect + "a". For an
  // element that does not exist this gives 0, but the lookup also logs a NOT FOUND line, so keep
  // it out of tests that expect a quiet log.
  size_t shots(const std::string& elementKey) {
    kw::AudioSource* s = sound()->GetEffectAudioSource(elementKey);
    return s ? s->oneShots().size() : 0;
  }
  // The presets played since the last clearPlayed(), in order.
  std::vector<kw::HapticPreset> felt() {
    std::vector<kw::HapticPreset> out;
    for (const kw::HapticPlay& p : engine->system<kw::HapticsSystem>()->played()) out.push_back(p.preset);
    return out;
  }
  // Looks at the sound manager's direct children only. A spatial source hangs on its emitter and
  // is not counted.
  int childrenNamed(const std::string& name) {
    int n = 0;
    for (kw::Transform* c : sound()->transform().children()) n += c->gameObject().name() == name;
    return n;
  }
};

// For the switches in the config file, which are separate from the player's settings that the data
// manager toggles. Either one being off is enough to silence a service.
kw::EngineSettings withConfig(const std::string& json) {
  kw::EngineSettings s;
  s.configFile = gametest::writeFile("sound-config.json", json);
  return s;
}

const std::string kEffect = Quorvel::SoundClips::WoolPickUp;

}  // namespace

TEST(SoundCatalogue, LoadsEveryGameClipFromBothFolders) {
  SoundScene s;
  auto* rc = s.sound()->resources();
  ASSERT_NE(rc, nullptr);
  EXPECT_EQ(rc->gameObject().name(), "SoundResourcesManager");
  using namespace Quorvel::SoundClips;
  for (const char* name : {ButtonPress, WoolPickUp, Craft, CostumeChange, Door, Breakable})
    EXPECT_TRUE(rc->effects.count(name)) << name;
  // Asserted, because at() on the next line throws when the track is missing.
  ASSERT_TRUE(rc->musics.count(Music));
  EXPECT_GT(rc->musics.at(Music)->length(), 8.0);
}

// A loop clicks where its end does not meet its start: the jump across the seam must be no
// larger than the steps the track makes anyway.
TEST(SoundCatalogue, MusicLoopsWithoutAStepAtTheSeam) {
  SoundScene s;
  const kw::AudioClip& music = *s.sound()->resources()->musics.at(Quorvel::SoundClips::Music);
  // With one channel, neighbours in the array are neighbours in time. Interleaved stereo would
  // compare left with right and make the steps meaningless.
  ASSERT_EQ(music.channels, 1);
  ASSERT_GT(music.samples, 1000u);
  const std::vector<int16_t>& pcm = music.pcm();
  ASSERT_EQ(pcm.size(), music.samples);
  int largest = 0;
  // The 16-bit samples are widened to int before the subtraction, so even a jump across the full
  // range does not overflow.
  for (size_t i = 1; i < music.samples; ++i) largest = std::max(largest, std::abs(pcm[i] - pcm[i - 1]));
  const int seam = std::abs(pcm.front() - pcm.back());
  // Stricter than the largest step itself: with a largest step of 4000, the seam may jump by at
  // most 1000.
  EXPECT_LE(seam, largest / 4) << "seam " << seam << ", largest step " << largest;
}

// Each element remembers when it last played and refuses a repeat that comes sooner than delta,
// here 0.03 s by default.
TEST(SoundEffects, ThrottledPerElementKeyOnScaledTime) {
  SoundScene s;
  s.at(2.0);
  s.sound()->PlayEffect(kEffect);
  s.at(2.01);
  s.sound()->PlayEffect(kEffect);
  EXPECT_EQ(s.shots(kEffect), 1u) << "a repeat within delta is dropped";
  s.sound()->PlayEffect(kEffect, 1.0f, "a");
  EXPECT_EQ(s.shots(kEffect + "a"), 1u) << "another key has its own throttle";
  // Counted from the play at 2.0, not from the refused call at 2.01. Had the refusal stored its
  // time, only 0.02 s would have passed and this call would be dropped too.
  s.at(2.0 + 0.03);
  s.sound()->PlayEffect(kEffect);
  EXPECT_EQ(s.shots(kEffect), 2u) << "exactly delta later it plays, over the first";

  // Two elements, two sources, both named after the effect.
  EXPECT_EQ(s.sound()->effects().size(), 2u);
  // The key is not part of the object's name, so both sources are found under the same one,
  // although they are two different objects.
  EXPECT_NE(s.sound()->GetEffectAudioSource(kEffect), s.sound()->GetEffectAudioSource(kEffect + "a"));
  EXPECT_EQ(s.childrenNamed("AudioSourceEffects-" + kEffect), 2);

  // Scaled time stands still while the time scale is 0: the element stays refused.
  s.engine->time().timeScale = 0.0f;
  // Ten frames run and the clock does not move, so the second call for "b" still sees no time
  // passed and is refused. Once the scale is back at 1, three frames are enough to get past delta.
  s.frames(10);
  const double frozen = s.engine->time().time;
  s.sound()->PlayEffect(kEffect, 1.0f, "b");
  s.frames(10);
  s.sound()->PlayEffect(kEffect, 1.0f, "b");
  EXPECT_EQ(s.engine->time().time, frozen);
  EXPECT_EQ(s.sound()->GetEffectAudioSource(kEffect + "b")->oneShots().size(), 1u);
  s.engine->time().timeScale = 1.0f;
  s.frames(3);
  s.sound()->PlayEffect(kEffect, 1.0f, "b");
  EXPECT_EQ(s.sound()->GetEffectAudioSource(kEffect + "b")->oneShots().size(), 2u);
}

// Covers the two ways of turning effects off: the switch in the config, and the player's setting
// with the switch left at its default.
TEST(SoundEffects, SwitchOrSettingOffCreatesAndLogsNothing) {
  struct Case {
    const char* config;
    bool settingOn;
  } cases[] = {{R"({"SoundEffect": false})", true}, {"{}", false}};
  for (const Case& c : cases) {
    SoundScene s(withConfig(c.config));
    if (!c.settingOn) s.data()->ToggleSoundEffect();
    // Drops what was logged during boot, so that only the calls below are judged.
    kw::log::clearLines();
    s.sound()->PlayEffect(kEffect);
    // An unknown name must stay silent as well, which shows that the off check comes before the
    // clip is looked up.
    s.sound()->PlayEffect("NoSuchClip");
    EXPECT_TRUE(s.sound()->effects().empty()) << c.config;
    EXPECT_EQ(s.childrenNamed("AudioSourceEffects-" + kEffect), 0);
    EXPECT_FALSE(kw::log::contains("[SOUNDMANAGER]")) << c.config;
  }
}

TEST(SoundEffects, MissingNamesAreLoggedInTheServiceWords) {
  SoundScene s;
  s.sound()->PlayEffect("NoSuchClip");
  EXPECT_TRUE(loggedExactly("[SOUNDMANAGER] EFFECT NOT FOUND NoSuchClip"));
  EXPECT_TRUE(s.sound()->effects().empty());

  kw::log::clearLines();
  s.sound()->PauseEffect("NeverPlayed");  // no element: silently nothing
  EXPECT_FALSE(kw::log::contains("[SOUNDMANAGER]"));
  s.sound()->StopEffect("NeverPlayed");
  EXPECT_TRUE(loggedExactly("[SOUNDMANAGER] EFFECT NOT FOUND NeverPlayed"));
  EXPECT_EQ(s.sound()->GetEffectAudioSource("Other"), nullptr);
  EXPECT_TRUE(loggedExactly("[SOUNDMANAGER] EFFECT NOT FOUND Other"));

  // Now the element exists but does not loop. Pausing it is refused with the same line as a
  // missing one, and the source goes on.
  s.sound()->PlayEffect(kEffect);
  s.sound()->PauseEffect(kEffect);
  EXPECT_TRUE(loggedExactly("[SOUNDMANAGER] EFFECT NOT FOUND OR NOT LOOPING " + kEffect));
  EXPECT_FALSE(s.sound()->GetEffectAudioSource(kEffect)->isPaused()) << "a one-shot element is not paused";
}

TEST(SoundEffects, LoopingElementPausesResumesAndStopsByElementKey) {
  SoundScene s;
  // The arguments are volume, pitch and loop. A loop plays on the source's own clip voice, which
  // is what pausing and stopping act on.
  s.sound()->PlayEffect(kEffect, 0.8f, 1.2f, true);
  s.sound()->PlayEffect(kEffect, 0.8f, 1.0f, true, "a");
  kw::AudioSource* bare = s.sound()->GetEffectAudioSource(kEffect);
  kw::AudioSource* keyed = s.sound()->GetEffectAudioSource(kEffect + "a");
  ASSERT_TRUE(bare && keyed);
  EXPECT_TRUE(bare->loop);
  EXPECT_FLOAT_EQ(bare->volume, 0.8f);
  EXPECT_FLOAT_EQ(bare->pitch, 1.2f);
  EXPECT_NE(bare->clipVoice(), nullptr);

  s.sound()->PauseEffect(kEffect);
  EXPECT_TRUE(bare->isPaused());
  EXPECT_FALSE(keyed->isPaused()) << "the bare name reaches only the element of the empty key";
  s.sound()->UnPauseEffect(kEffect);
  EXPECT_FALSE(bare->isPaused());
  // The full element name, key included, reaches just that element; the one without a key plays
  // on.
  s.sound()->StopEffect(kEffect + "a");
  EXPECT_FALSE(keyed->isPlaying());
  EXPECT_TRUE(bare->isPlaying());
}

TEST(SoundEffects, SpatialElementStaysOnItsParent) {
  SoundScene s;
  kw::GameObject* emitter = s.engine->scene().createObject("Emitter");
  emitter->transform().setPosition({5.0f, 0.0f, 2.0f});
  // Given a parent and a maximum distance, the source is placed on the emitter at offset zero and
  // made fully 3D.
  s.sound()->PlayEffect(kEffect, 1.0f, 1.0f, &emitter->transform(), 25.0f);
  kw::AudioSource* source = s.sound()->GetEffectAudioSource(kEffect);
  ASSERT_NE(source, nullptr);
  EXPECT_EQ(source->transform().parent(), &emitter->transform());
  EXPECT_EQ(source->transform().localPosition(), glm::vec3(0.0f));
  EXPECT_FLOAT_EQ(source->spatialBlend, 1.0f);
  EXPECT_FLOAT_EQ(source->maxDistance, 25.0f);
  EXPECT_EQ(source->rolloffMode, kw::AudioRolloffMode::Custom);

  // Moves the clock far past the throttle without running a frame, so the first shot is still
  // there and the second brings the count to 2.
  s.at(10.0);
  s.sound()->PlayEffect(kEffect);  // not spatial, same element: still there, still 3D
  EXPECT_EQ(source->transform().parent(), &emitter->transform());
  EXPECT_FLOAT_EQ(source->spatialBlend, 1.0f);
  EXPECT_EQ(source->oneShots().size(), 2u);

  // The parent goes, and the source with it; the element gets a new source at home.
  s.engine->scene().destroy(emitter);
  // From here `source` points to a destroyed component and must not be used; the element is looked
  // up again below.
  s.frames(1);
  s.at(20.0);
  s.sound()->PlayEffect(kEffect);
  kw::AudioSource* again = s.sound()->GetEffectAudioSource(kEffect);
  ASSERT_NE(again, nullptr);
  EXPECT_EQ(again->transform().parent(), &s.sound()->transform());
  EXPECT_EQ(again->oneShots().size(), 1u);
}

TEST(SoundMusic, StartsAtBootAndFollowsTheSetting) {
  SoundScene s;
  kw::AudioSource* music = s.sound()->musicSource();
  ASSERT_NE(music, nullptr) << "the game's music starts on the first frame";
  EXPECT_EQ(music->gameObject().name(), "AudioSourceMusics");
  EXPECT_EQ(music->clip->name, Quorvel::SoundClips::Music);
  EXPECT_TRUE(music->loop);
  EXPECT_FLOAT_EQ(music->volume, 0.5f);
  s.frames(30);
  // Read just before the pause, with no frame between, so it is the exact place where the music
  // must resume.
  const double where = music->time();
  EXPECT_GT(where, 0.4);

  s.data()->ToggleSoundMusic();
  s.sound()->CheckStartStopMusic();
  EXPECT_TRUE(music->isPaused());
  s.sound()->UnPauseMusic();  // refused while the setting is off
  EXPECT_TRUE(music->isPaused());
  // Half a second of frames while paused: the position must not move on during them.
  s.frames(30);
  s.data()->ToggleSoundMusic();
  s.sound()->CheckStartStopMusic();
  EXPECT_FALSE(music->isPaused());
  EXPECT_NEAR(music->time(), where, 1e-6) << "resumes where it was";

  // Around a full-screen ad.
  s.sound()->PauseMusic();
  EXPECT_TRUE(music->isPaused());
  s.sound()->UnPauseMusic();
  EXPECT_TRUE(music->isPlaying());

  s.sound()->StopMusic();
  s.sound()->UnPauseMusic();
  EXPECT_FALSE(music->isPlaying()) << "nothing is left to resume";
  // An unknown track is logged and also clears the clip of the existing source, so the old track
  // cannot come back.
  s.sound()->PlayMusic("NoSuchTrack");
  EXPECT_TRUE(loggedExactly("[SOUNDMANAGER] MUSIC NOT FOUND NoSuchTrack"));
  EXPECT_EQ(music->clip, nullptr);
}

TEST(SoundMusic, OffBeforeTheFirstPlayNeverMakesASource) {
  SoundScene s({}, false);
  // Has to be set before start(), because the first frame would otherwise already have made the
  // source.
  s.prefs().setInt(QVDataManager::SOUNDMUSIC + "1", 0);
  s.start();
  EXPECT_EQ(s.sound()->musicSource(), nullptr);
  // Without a source none of these four calls may fail or create one. It is made only by the first
  // PlayMusic with the setting on.
  s.sound()->PauseMusic();
  s.sound()->UnPauseMusic();
  s.sound()->StopMusic();
  s.sound()->CheckStartStopMusic();
  EXPECT_EQ(s.sound()->musicSource(), nullptr);
  EXPECT_EQ(s.childrenNamed("AudioSourceMusics"), 0);

  s.data()->ToggleSoundMusic();
  s.sound()->PlayMusic(Quorvel::SoundClips::Music);
  ASSERT_NE(s.sound()->musicSource(), nullptr);
  EXPECT_TRUE(s.sound()->musicSource()->isPlaying());
}

TEST(SoundEffects, ButtonsTapThroughTheService) {
  SoundScene s;
  s.frames(1);
  ASSERT_TRUE(s.press("Game/MenuHome/bSetting"));
  EXPECT_EQ(s.shots(Quorvel::SoundClips::ButtonPress), 1u);
  s.data()->ToggleSoundEffect();
  // Lets the throttle time pass, so the missing tap can only come from the setting.
  s.frames(5);
  ASSERT_TRUE(s.press("Game/MenuHome/bSetting"));
  EXPECT_EQ(s.shots(Quorvel::SoundClips::ButtonPress), 1u) << "effects off: no tap";
}

TEST(SoundEffects, AButtonMadeAfterTheFirstFrameTapsToo) {
  SoundScene s;
  s.frames(1);
  kw::GameObject* o = s.engine->scene().createObject("Later");
  // Added long after the boot, so its tap shows that buttons are not wired up just once at the
  // start.
  auto* later = o->addComponent<kw::Button>();
  s.frames(1);
  ASSERT_TRUE(later->press());
  EXPECT_EQ(s.shots(Quorvel::SoundClips::ButtonPress), 1u);
}

TEST(Haptics, ThrottledPerOperationAndKey) {
  SoundScene s;
  using P = kw::HapticPreset;
  s.engine->system<kw::HapticsSystem>()->clearPlayed();
  s.at(1.0);
  // Of these five calls four play. Only the second is held back, as it repeats both the operation
  // and the key at the same time.
  s.haptics()->SoftImpact();
  s.haptics()->SoftImpact();
  s.haptics()->LightImpact();  // another operation: not held back
  s.haptics()->SoftImpact(0.03f, "a");
  s.haptics()->SoftImpact(0.03f, "b");
  EXPECT_EQ(s.felt(), (std::vector<P>{P::SoftImpact, P::LightImpact, P::SoftImpact, P::SoftImpact}));
  s.at(1.03);
  s.haptics()->SoftImpact();
  EXPECT_EQ(s.felt().size(), 5u) << "exactly delta later it plays";

  s.engine->system<kw::HapticsSystem>()->clearPlayed();
  // The time passed is 0, which is not less than a delta of 0, so all three play although the
  // clock stands still.
  for (int i = 0; i < 3; ++i) s.haptics()->Selection(0.0f);
  EXPECT_EQ(s.felt().size(), 3u) << "a delta of 0 never throttles";

  s.engine->system<kw::HapticsSystem>()->clearPlayed();
  s.engine->time().timeScale = 0.0f;
  s.haptics()->Success();
  s.frames(20);
  s.haptics()->Success();
  EXPECT_EQ(s.felt().size(), 1u) << "scaled time stands still";
}

TEST(Haptics, OffBySettingOrSwitchPlaysNothingAndLeavesTheThrottle) {
  SoundScene s;
  s.engine->system<kw::HapticsSystem>()->clearPlayed();
  s.at(3.0);
  // The clock stays at 3.0 throughout, so a time stored by the refused call would block the one
  // after it.
  s.data()->ToggleVibration();
  s.haptics()->HeavyImpact();
  EXPECT_TRUE(s.felt().empty());
  s.data()->ToggleVibration();
  s.haptics()->HeavyImpact();  // would be throttled had the refused call stored its time
  EXPECT_EQ(s.felt().size(), 1u);

  SoundScene off(withConfig(R"({"Vibration": false})"));
  off.engine->system<kw::HapticsSystem>()->clearPlayed();
  off.haptics()->Failure();
  EXPECT_TRUE(off.felt().empty());
}

// The limits belong to the weaker side: 0.66 is still medium and 0.33 already light. Values below
// zero count as light.
TEST(Haptics, SmartImpactPicksTheStrength) {
  using P = kw::HapticPreset;
  struct Case {
    float impact;
    P preset;
  } cases[] = {{0.9f, P::HeavyImpact},
               {0.66f, P::MediumImpact},
               {0.5f, P::MediumImpact},
               {0.33f, P::LightImpact},
               {-1.0f, P::LightImpact}};
  SoundScene s;
  for (const Case& c : cases) {
    s.engine->system<kw::HapticsSystem>()->clearPlayed();
    // A delta of 0 turns the throttle off. The medium and light impacts repeat at the same clock
    // time and would otherwise be dropped.
    s.haptics()->SmartImpact(c.impact, 0.0f);
    EXPECT_EQ(s.felt(), std::vector<P>{c.preset}) << c.impact;
  }
}
