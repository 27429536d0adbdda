// Audio on the silent output (every test engine is headless): the source state machine,
// placement and loudness, clip decoding and loading from content.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <thread>

#include "platform/Content.h"
#include "platform/Engine.h"
#include "platform/Log.h"
#include "platform/Transform.h"
#include "platform/audio/AudioClip.h"
#include "platform/audio/AudioListener.h"
#include "platform/audio/AudioSource.h"
#include "platform/audio/AudioSystem.h"

namespace {

std::shared_ptr<kw::AudioClip> tone(const std::string& name, double seconds, int channels = 1) {
  auto c = std::make_shared<kw::AudioClip>();
  c->name = name;
  c->channels = channels;
  c->frequency = 8000;
  c->samples = static_cast<size_t>(seconds * c->frequency);
  c->data.assign(c->samples * channels, 1000);
  return c;
}

void writeFile(const std::filesystem::path& file, const std::vector<uint8_t>& bytes) {
  std::filesystem::create_directories(file.parent_path());
  std::ofstream out(file, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

class AudioSourceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    kw::log::setConsole(false);
    kw::log::clearLines();
    audio = engine.system<kw::AudioSystem>();
    ASSERT_NE(audio, nullptr);
    source = engine.scene().createObject("Speaker")->addComponent<kw::AudioSource>();
  }
  kw::Engine engine;
  kw::AudioSystem* audio = nullptr;
  kw::AudioSource* source = nullptr;
};

TEST_F(AudioSourceTest, HeadlessEnginesRunSilent) {
  EXPECT_TRUE(audio->silent());
  EXPECT_EQ(audio->outputName(), "silent");
}

TEST_F(AudioSourceTest, PlayPauseResumeStop) {
  source->clip = tone("Hum", 5.0);
  source->play();
  EXPECT_TRUE(source->isPlaying());
  engine.runSeconds(0.5);
  EXPECT_NEAR(source->time(), 0.5, 1e-6);

  source->pause();
  EXPECT_FALSE(source->isPlaying());
  EXPECT_TRUE(source->isPaused());
  EXPECT_TRUE(audio->playing().empty());
  engine.runSeconds(1.0);
  EXPECT_NEAR(source->time(), 0.5, 1e-6) << "a paused clip keeps its place";

  source->unPause();
  EXPECT_TRUE(source->isPlaying());
  engine.runSeconds(0.25);
  EXPECT_NEAR(source->time(), 0.75, 1e-6);

  source->play();
  EXPECT_NEAR(source->time(), 0.0, 1e-9) << "play() restarts from the start";

  source->stop();
  EXPECT_FALSE(source->isPlaying());
  EXPECT_FALSE(source->isPaused());
  EXPECT_EQ(source->time(), 0.0);
  source->unPause();
  EXPECT_FALSE(source->isPlaying()) << "nothing to resume after stop";
}

TEST_F(AudioSourceTest, ClipEndsAfterItsLengthUnlessLooping) {
  struct Case {
    bool loop;
    float pitch;
    double seconds;
    bool playing;
    double time;  // expected position when still playing
  };
  const Case cases[] = {
      {false, 1.0f, 0.45, true, 0.45}, {false, 1.0f, 0.55, false, 0.0},
      {false, 2.0f, 0.30, false, 0.0},  // twice as fast: over after 0.25 s
      {true, 1.0f, 1.30, true, 0.30},   // wraps round
      {true, 2.0f, 0.40, true, 0.30},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("loop " + std::to_string(c.loop) + " pitch " + std::to_string(c.pitch) + " after " +
                 std::to_string(c.seconds));
    source->clip = tone("Half", 0.5);
    source->loop = c.loop;
    source->pitch = c.pitch;
    source->play();
    engine.runSeconds(c.seconds);
    EXPECT_EQ(source->isPlaying(), c.playing);
    if (c.playing) {
      EXPECT_NEAR(source->time(), c.time, 1e-6);
    }
    source->stop();
  }
}

TEST_F(AudioSourceTest, PlaybackRunsOnUnscaledTime) {
  source->clip = tone("Half", 0.5);
  engine.time().timeScale = 0.0f;
  source->play();
  engine.runSeconds(0.6);
  EXPECT_FALSE(source->isPlaying()) << "sounds go on while the game is frozen";
}

TEST_F(AudioSourceTest, OneShotsOverlapTheClipAndEachOther) {
  source->clip = tone("Music", 10.0);
  source->loop = true;
  source->volume = 0.8f;
  source->play();
  engine.runSeconds(0.2);
  auto pop = tone("Pop", 0.3);
  source->playOneShot(pop, 0.5f);
  engine.runSeconds(0.1);
  source->playOneShot(pop, 1.0f);

  EXPECT_NEAR(source->time(), 0.3, 1e-6) << "the clip is not cut by a one-shot";
  ASSERT_EQ(source->oneShots().size(), 2u);
  auto sounds = audio->playing();
  ASSERT_EQ(sounds.size(), 3u);
  EXPECT_EQ(sounds[0].clip, "Music");
  EXPECT_FALSE(sounds[0].oneShot);
  EXPECT_EQ(sounds[1].clip, "Pop");
  EXPECT_NEAR(sounds[1].gain, 0.4f, 1e-6) << "volume times the one-shot's scale";

  engine.runSeconds(0.25);
  EXPECT_EQ(source->oneShots().size(), 1u) << "the first pop ended, the second goes on";
  engine.runSeconds(0.1);
  EXPECT_TRUE(source->oneShots().empty());
  EXPECT_TRUE(source->isPlaying());
  EXPECT_NEAR(source->time(), 0.65, 1e-6);

  // A one-shot alone counts as playing; stop ends it too.
  source->stop();
  source->playOneShot(pop);
  EXPECT_TRUE(source->isPlaying());
  source->stop();
  EXPECT_FALSE(source->isPlaying());
}

TEST_F(AudioSourceTest, ApplicationPausePausesEverySource) {
  auto* other = engine.scene().createObject("Other")->addComponent<kw::AudioSource>();
  source->clip = tone("A", 5.0);
  other->clip = tone("B", 5.0);
  source->play();
  other->play();
  other->pause();  // paused by the game before the application pause
  engine.runSeconds(0.5);

  engine.setPaused(true);
  EXPECT_TRUE(audio->paused());
  EXPECT_FALSE(source->isPlaying());
  EXPECT_TRUE(audio->playing().empty());
  engine.runSeconds(2.0);
  EXPECT_NEAR(source->time(), 0.5, 1e-6);

  engine.setPaused(false);
  EXPECT_TRUE(source->isPlaying());
  EXPECT_FALSE(other->isPlaying()) << "a source the game paused stays paused";
  engine.runSeconds(0.5);
  EXPECT_NEAR(source->time(), 1.0, 1e-6);
}

TEST_F(AudioSourceTest, ReplacingOrClearingTheClipStopsIt) {
  source->clip = tone("Music", 5.0);
  source->loop = true;
  source->play();
  source->pause();
  source->clip = nullptr;  // how music is stopped for good
  source->unPause();
  EXPECT_FALSE(source->isPlaying());
  engine.step();
  EXPECT_TRUE(audio->playing().empty());

  source->clip = tone("Other", 1.0);
  EXPECT_FALSE(source->isPlaying()) << "a new clip waits for play()";
  source->play();
  EXPECT_TRUE(source->isPlaying());
  source->play();  // with no clip nothing plays and nothing breaks
  source->clip = nullptr;
  source->play();
  EXPECT_FALSE(source->isPlaying());
}

TEST_F(AudioSourceTest, DisabledOrDestroyedSourcesAreSilent) {
  source->clip = tone("Hum", 5.0);
  source->playOnAwake = true;
  source->play();
  source->setEnabled(false);
  EXPECT_FALSE(source->isPlaying());
  EXPECT_TRUE(audio->sources().empty());

  source->play();
  EXPECT_FALSE(source->isPlaying());
  EXPECT_TRUE(kw::log::contains("cannot play a disabled audio source"));

  source->setEnabled(true);
  EXPECT_TRUE(source->isPlaying()) << "play on awake starts the clip when enabled";
  engine.scene().destroy(&source->gameObject());
  engine.step();
  EXPECT_TRUE(audio->playing().empty());
  EXPECT_TRUE(audio->sources().empty());
}

TEST_F(AudioSourceTest, LoudnessFollowsDistanceToTheListener) {
  kw::GameObject* camera = engine.scene().createObject("Camera");
  camera->addComponent<kw::AudioListener>();
  camera->transform().setPosition({0, 0, -5});
  source->clip = tone("Hum", 10.0);
  source->loop = true;
  source->volume = 0.5f;
  source->spatialBlend = 1.0f;
  source->rolloffMode = kw::AudioRolloffMode::Linear;
  source->minDistance = 1.0f;
  source->maxDistance = 21.0f;
  source->play();
  engine.step();
  EXPECT_EQ(audio->listenerPosition(), glm::vec3(0, 0, -5));
  EXPECT_NEAR(source->clipVoice()->gain, 0.5f * (1.0f - 4.0f / 20.0f), 1e-5);

  source->transform().setPosition({0, 0, 6});  // 11 m away
  engine.step();
  EXPECT_EQ(source->position(), glm::vec3(0, 0, 6));
  EXPECT_NEAR(source->clipVoice()->gain, 0.5f * 0.5f, 1e-5);

  camera->transform().setPosition({0, 0, 6});  // the listener follows its transform too
  engine.step();
  EXPECT_NEAR(source->clipVoice()->gain, 0.5f, 1e-5);

  camera->transform().setPosition({0, 0, 100});
  source->spatialBlend = 0.5f;  // out of range: half of the sound still reaches
  engine.step();
  EXPECT_NEAR(source->clipVoice()->gain, 0.25f, 1e-5);
  source->spatialBlend = 0.0f;
  engine.step();
  EXPECT_NEAR(source->clipVoice()->gain, 0.5f, 1e-5) << "a 2D source ignores distance";
  source->mute = true;
  engine.step();
  EXPECT_EQ(source->clipVoice()->gain, 0.0f);
  EXPECT_TRUE(source->isPlaying()) << "muted sources keep playing";
}

TEST(AudioRolloff, Curves) {
  using M = kw::AudioRolloffMode;
  struct Case {
    M mode;
    float distance, min, max, gain;
  };
  const Case cases[] = {
      {M::Logarithmic, 0.5f, 1, 10, 1.0f}, {M::Logarithmic, 4, 1, 10, 0.25f},
      {M::Logarithmic, 100, 1, 10, 0.1f},  // stops fading at the maximum distance
      {M::Linear, 1, 1, 11, 1.0f},         {M::Linear, 6, 1, 11, 0.5f},
      {M::Linear, 11, 1, 11, 0.0f},        {M::Linear, 3, 5, 5, 1.0f},  // no range: full inside
      {M::Linear, 6, 5, 5, 0.0f},          {M::Custom, 0, 1, 10, 1.0f},
      {M::Custom, 5, 1, 10, 0.25f},        {M::Custom, 12, 1, 10, 0.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(kw::rolloffModeName(c.mode)) + " at " + std::to_string(c.distance));
    EXPECT_NEAR(kw::rolloffGain(c.mode, c.distance, c.min, c.max), c.gain, 1e-6);
  }
}

// -- decoding --------------------------------------------------------------------------

std::vector<uint8_t> wavBytes(uint16_t format, uint16_t channels, uint16_t bits, const std::vector<uint8_t>& data,
                              uint32_t declaredDataSize, bool oddChunkFirst = false) {
  std::vector<uint8_t> out;
  auto u32 = [&](uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
  };
  auto u16 = [&](uint16_t v) {
    out.push_back(static_cast<uint8_t>(v));
    out.push_back(static_cast<uint8_t>(v >> 8));
  };
  auto tag = [&](const char* t) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(t[i]));
  };
  tag("RIFF");
  u32(0);
  tag("WAVE");
  if (oddChunkFirst) {
    tag("LIST");
    u32(3);
    for (uint8_t b : {'a', 'b', 'c', '\0'}) out.push_back(b);  // padded to an even length
  }
  tag("fmt ");
  u32(16);
  u16(format);
  u16(channels);
  u32(8000);
  u32(8000u * channels * bits / 8);
  u16(static_cast<uint16_t>(channels * bits / 8));
  u16(bits);
  tag("data");
  u32(declaredDataSize);
  out.insert(out.end(), data.begin(), data.end());
  return out;
}

TEST(WavDecode, ReadsPcmLayouts) {
  std::string error;
  // 8-bit samples are unsigned around 128.
  auto eight = kw::decodeWav(wavBytes(1, 1, 8, {0, 128, 255}, 3, true), error);
  ASSERT_TRUE(eight) << error;
  EXPECT_EQ(eight->channels, 1);
  EXPECT_EQ(eight->frequency, 8000);
  ASSERT_EQ(eight->samples, 3u);
  EXPECT_EQ(eight->data, (std::vector<int16_t>{-32768, 0, 32512}));

  // 16-bit stereo, little-endian, interleaved; a data size past the end keeps whole frames.
  auto stereo = kw::decodeWav(wavBytes(1, 2, 16, {0x01, 0x00, 0xFF, 0xFF, 0x00, 0x80, 0xFF, 0x7F, 0x12}, 1000), error);
  ASSERT_TRUE(stereo) << error;
  EXPECT_EQ(stereo->channels, 2);
  ASSERT_EQ(stereo->samples, 2u);
  EXPECT_EQ(stereo->data, (std::vector<int16_t>{1, -1, -32768, 32767}));
  EXPECT_NEAR(stereo->length(), 2.0 / 8000.0, 1e-12);

  // What the tools write reads back the same.
  auto clip = tone("T", 0.25, 2);
  clip->data[3] = -1234;
  auto back = kw::decodeWav(kw::encodeWav(*clip), error);
  ASSERT_TRUE(back) << error;
  EXPECT_EQ(back->data, clip->data);
  EXPECT_EQ(back->samples, clip->samples);
}

TEST(WavDecode, RefusesWhatItCannotPlay) {
  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
    const char* reason;
  };
  std::vector<uint8_t> noData = wavBytes(1, 1, 16, {}, 0);
  noData.resize(noData.size() - 8);  // drop the data chunk header
  const Case cases[] = {
      {"empty", {}, "not a RIFF/WAVE"},
      {"other RIFF", {'R', 'I', 'F', 'F', 0, 0, 0, 0, 'A', 'V', 'I', ' '}, "not a RIFF/WAVE"},
      {"float samples", wavBytes(3, 1, 32, {0, 0, 0, 0}, 4), "unsupported encoding 3"},
      {"24-bit", wavBytes(1, 1, 24, {0, 0, 0}, 3), "unsupported sample size 24"},
      {"surround", wavBytes(1, 6, 16, {}, 0), "unsupported channel count 6"},
      {"no data", noData, "no data chunk"},
      {"format cut short",
       {'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'A', 'V', 'E', 'f', 'm', 't', ' ', 16, 0, 0, 0, 1, 0},
       "damaged format chunk"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string error;
    EXPECT_EQ(kw::decodeWav(c.bytes, error), nullptr);
    EXPECT_NE(error.find(c.reason), std::string::npos) << error;
  }
}

TEST(OggDecode, ReadsVorbisFixture) {
  std::ifstream in(std::string(KW_FIXTURE_DIR) + "/audio/chime.ogg", std::ios::binary);
  std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  ASSERT_FALSE(bytes.empty());
  std::string error;
  auto clip = kw::decodeOgg(bytes, error);
  ASSERT_TRUE(clip) << error;
  EXPECT_EQ(clip->channels, 1);
  EXPECT_EQ(clip->frequency, 22050);
  EXPECT_NEAR(clip->length(), 0.5, 0.01);
  EXPECT_EQ(clip->data.size(), clip->samples);

  bytes.resize(bytes.size() / 8);  // cut inside the headers
  EXPECT_EQ(kw::decodeOgg(bytes, error), nullptr);
  EXPECT_EQ(kw::decodeOgg({'O', 'g', 'g', 'S'}, error), nullptr);
}

// Damaged files once leaked the decoder's buffers: the sanitizer build checks every
// variant below for leaks and bad reads, and each either decodes or is refused.
TEST(OggDecode, DamagedFilesAreRefusedOrDecodedWithoutLeaks) {
  std::ifstream in(std::string(KW_FIXTURE_DIR) + "/audio/chime.ogg", std::ios::binary);
  const std::vector<uint8_t> good((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  ASSERT_FALSE(good.empty());
  int refused = 0;
  for (size_t at = 0; at < good.size(); at += 37) {
    for (uint8_t flip : {0x01, 0x80, 0xff}) {
      std::vector<uint8_t> bytes = good;
      bytes[at] ^= flip;
      std::string error;
      auto clip = kw::decodeOgg(bytes, error);
      if (!clip) {
        ++refused;
        EXPECT_FALSE(error.empty());
      } else {
        EXPECT_LE(clip->data.size(), kw::kMaxSoundSamples);
      }
    }
    std::vector<uint8_t> cut(good.begin(), good.begin() + static_cast<long>(at));
    std::string error;
    kw::decodeOgg(cut, error);
  }
  EXPECT_GT(refused, 0);
}

std::vector<uint8_t> readFile(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// What a deferred decode reports at load (refusal, format, length) and the samples it then
// gives must be those of a decode at once, for every Ogg file we hold, whether the samples
// are decoded on a worker or by their first reader. The length is the one the stream
// declares: where it is past what decodes, the rest is silence.
TEST(OggDecode, DecodingLaterAgreesWithDecodingAtOnceOnEveryFile) {
  kw::log::setConsole(false);
  struct Case {
    const char* file;
    size_t declared;  ///< sample frames the last page declares; 0: those that decode
  };
  const std::vector<Case> cases = {
      {"tests/fixtures/audio/chime.ogg", 0},
      {"tests/fixtures/fuzz/comment-length.ogg", 0},
      {"tests/fixtures/fuzz/wild-samples.ogg", 378000},  // the music's last page after damaged ones
      {"tests/fixtures/fuzz/zero-dimension-codebook.ogg", 0},
      {"content/Sounds/Musics/Lullaby.ogg", 0},
  };
  const std::filesystem::path root = KW_SOURCE_DIR;
  size_t held = 0;
  for (const char* dir : {"tests/fixtures/audio", "tests/fixtures/fuzz", "content/Sounds/Musics"})
    for (const auto& entry : std::filesystem::directory_iterator(root / dir))
      held += entry.path().extension() == ".ogg";
  EXPECT_EQ(held, cases.size()) << "every Ogg file is in the table";

  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    const std::vector<uint8_t> bytes = readFile(root / c.file);
    ASSERT_FALSE(bytes.empty());
    std::string directError;
    const auto direct = kw::decodeOgg(bytes, directError);
    for (bool onDemand : {true, false}) {
      SCOPED_TRACE(onDemand ? "on demand" : "on a worker");
      std::string error;
      const auto later = kw::decodeOggLater(bytes, error, onDemand);
      ASSERT_EQ(later != nullptr, direct != nullptr) << error << directError;
      if (!direct) {
        EXPECT_EQ(error, directError);
        continue;
      }
      EXPECT_EQ(later->channels, direct->channels);
      EXPECT_EQ(later->frequency, direct->frequency);
      EXPECT_EQ(later->samples, c.declared ? c.declared : direct->samples);
      std::vector<int16_t> expected = direct->data;
      expected.resize(later->samples * static_cast<size_t>(later->channels), 0);
      EXPECT_EQ(later->pcm(), expected);
    }
  }
}

// The music's length is read from its last page. Where that page is damaged or cut short,
// the length is the one the decoder's own search finds (the page before), and the samples
// are the decoded ones cut to it.
TEST(OggDecode, ALongFileWhoseLastPageIsDamagedKeepsTheLengthTheDecoderFinds) {
  kw::log::setConsole(false);
  const std::vector<uint8_t> good = readFile(std::string(KW_SOURCE_DIR) + "/content/Sounds/Musics/Lullaby.ogg");
  ASSERT_GT(good.size(), 1000u);
  std::string error;
  const auto whole = kw::decodeOgg(good, error);
  ASSERT_TRUE(whole) << error;
  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
  };
  std::vector<uint8_t> damaged = good;
  damaged[damaged.size() - 10] ^= 0x55;  // the last page's checksum no longer holds
  const std::vector<uint8_t> cut(good.begin(), good.end() - 100);
  for (const Case& c : {Case{"last page damaged", damaged}, Case{"last page cut short", cut}}) {
    SCOPED_TRACE(c.what);
    const auto later = kw::decodeOggLater(c.bytes, error, true);
    ASSERT_TRUE(later) << error;
    EXPECT_EQ(later->channels, whole->channels);
    EXPECT_EQ(later->samples, 372864u) << "the granule position of the page before the last";
    std::vector<int16_t> expected = kw::decodeOgg(c.bytes, error)->data;
    expected.resize(later->samples * static_cast<size_t>(later->channels), 0);
    EXPECT_EQ(later->pcm(), expected);
  }
}

// Headers the load reads itself are refused as a decode refuses them, with its reasons.
TEST(OggDecode, ALongFileWithABadHeaderIsRefusedAsADecodeRefusesIt) {
  kw::log::setConsole(false);
  const std::vector<uint8_t> good = readFile(std::string(KW_SOURCE_DIR) + "/content/Sounds/Musics/Lullaby.ogg");
  ASSERT_GT(good.size(), 100u);
  constexpr size_t kId = 28;  // the identification packet, alone on the first page
  struct Case {
    const char* what;
    size_t at;
    uint8_t value;
    const char* reason;
  };
  const auto setup = std::search(good.begin(), good.end(), std::begin("\x05vorbis"), std::end("\x05vorbis") - 1);
  ASSERT_NE(setup, good.end());
  const std::vector<Case> cases = {
      {"three channels", kId + 11, 3, "unsupported channel count 3"},
      {"no channels", kId + 11, 0, "damaged"},
      {"rate past any device", kId + 14, 0x10, "unsupported sample rate"},  // past 1 MHz
      {"block sizes the wrong way round", kId + 28, 0x8b, "damaged"},
      {"no framing bit", kId + 29, 0, "damaged"},
      {"vorbis version 1", kId + 7, 1, "damaged"},
      {"second page first", 5, 0, "damaged"},
      {"setup header of another type", static_cast<size_t>(setup - good.begin()), 4, "damaged"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<uint8_t> bytes = good;
    bytes[c.at] = c.value;
    std::string directError, error;
    EXPECT_EQ(kw::decodeOgg(bytes, directError), nullptr);
    EXPECT_EQ(kw::decodeOggLater(bytes, error, true), nullptr);
    EXPECT_EQ(error, directError);
    EXPECT_NE(error.find(c.reason), std::string::npos) << error;
  }
}

// A long file is checked at load from its headers alone; the decoder's set-up, which reads
// the codebooks, runs only when the samples are decoded. A damaged codebook is then found
// there: the clip stays silence of the length it declares, and its first reader says so
// once in the log, whether a worker decoded it or the reader did.
TEST(OggDecode, ALongFileWithADamagedCodebookIsSilenceSaidOnce) {
  kw::log::setConsole(false);
  std::vector<uint8_t> bytes = readFile(std::string(KW_SOURCE_DIR) + "/content/Sounds/Musics/Lullaby.ogg");
  const std::string setup = "\x05vorbis";
  const auto at = std::search(bytes.begin(), bytes.end(), setup.begin(), setup.end());
  ASSERT_NE(at, bytes.end());
  ASSERT_EQ(std::string(at + 8, at + 11), "BCV") << "the first codebook's sync pattern";
  at[8] ^= 0x01;
  std::string error;
  EXPECT_EQ(kw::decodeOgg(bytes, error), nullptr);

  for (bool onDemand : {true, false}) {
    SCOPED_TRACE(onDemand ? "on demand" : "on a worker");
    kw::log::clearLines();
    auto clip = kw::decodeOggLater(bytes, error, onDemand);
    ASSERT_TRUE(clip) << error;
    clip->name = "Lullaby";
    EXPECT_EQ(clip->samples, 378000u);
    EXPECT_EQ(clip->pcm(), std::vector<int16_t>(clip->samples, 0));
    clip->pcm();
    size_t said = 0;
    for (const kw::log::Line& line : kw::log::lines())
      said += line.level == kw::log::Level::Error && line.text.find("Lullaby") != std::string::npos;
    EXPECT_EQ(said, 1u);
  }
}

// -- OpenAL output ---------------------------------------------------------------------

// OpenAL Soft's "null" driver mixes without a sound card, so the real output's voice
// handling runs anywhere; it is skipped where OpenAL cannot start at all.
TEST(OpenAlOutput, VoicesStartPauseAndStop) {
  setenv("ALSOFT_DRIVERS", "null", 1);
  kw::log::setConsole(false);
  std::unique_ptr<kw::AudioDevice> device = kw::openOpenAlDevice();
  unsetenv("ALSOFT_DRIVERS");
  if (!device) GTEST_SKIP() << "OpenAL cannot open an output here";

  auto clip = tone("Long", 30.0);
  kw::VoiceParams params;
  params.loop = true;
  const kw::VoiceHandle a = device->start(clip, params);
  const kw::VoiceHandle b = device->start(clip, params);  // the clip's buffer is shared
  ASSERT_NE(a, 0u);
  ASSERT_NE(b, 0u);
  EXPECT_NE(a, b);
  EXPECT_FALSE(device->finished(a));
  device->setPaused(a, true);
  device->update(a, params);
  EXPECT_FALSE(device->finished(a)) << "paused is not finished";
  device->setPaused(a, false);
  device->stop(a);
  EXPECT_TRUE(device->finished(a)) << "a stopped voice is gone";
  EXPECT_EQ(device->start(std::make_shared<kw::AudioClip>(), params), 0u) << "an empty clip plays nothing";
  device->stop(b);
  clip.reset();
  device->collect();
}

// A clip whose samples a worker still decodes must not hold up the frame that plays it:
// the voice keeps time by the clock and sounds from there once the samples arrive.
TEST(OpenAlOutput, AVoiceOnAClipStillDecodingKeepsTimeThenSounds) {
  setenv("ALSOFT_DRIVERS", "null", 1);
  kw::log::setConsole(false);
  std::unique_ptr<kw::AudioDevice> device = kw::openOpenAlDevice();
  unsetenv("ALSOFT_DRIVERS");
  if (!device) GTEST_SKIP() << "OpenAL cannot open an output here";

  auto source = tone("Music", 30.0);
  std::promise<kw::AudioClip::Decoded> decoder;
  auto clip = std::make_shared<kw::AudioClip>();
  clip->name = "Music";
  clip->channels = 1;
  clip->frequency = source->frequency;
  clip->samples = source->samples;
  clip->decoding = decoder.get_future().share();
  kw::VoiceParams params;
  params.loop = true;
  const kw::VoiceHandle v = device->start(clip, params);
  ASSERT_NE(v, 0u) << "a voice, though nothing can sound yet";
  std::this_thread::sleep_for(std::chrono::milliseconds(30));
  device->update(v, params);
  const double waited = device->offset(v);
  EXPECT_GT(waited, 0.02) << "time runs while the samples are decoded";
  EXPECT_FALSE(device->finished(v));

  decoder.set_value({source->data, ""});
  device->update(v, params);  // the samples are there: the voice sounds from where it got to
  EXPECT_GE(device->offset(v), waited - 0.05);
  EXPECT_FALSE(device->finished(v));
  device->stop(v);
  EXPECT_TRUE(device->finished(v));

  // Stopped while waiting: nothing is left to sound later.
  std::promise<kw::AudioClip::Decoded> never;
  auto pending = std::make_shared<kw::AudioClip>(*clip);
  pending->decoding = never.get_future().share();
  const kw::VoiceHandle w = device->start(pending, params);
  device->stop(w);
  EXPECT_TRUE(device->finished(w));
  never.set_value({});
}

// -- content ---------------------------------------------------------------------------

class AudioContentTest : public ::testing::Test {
 protected:
  void SetUp() override {
    kw::log::setConsole(false);
    kw::log::clearLines();
    root = std::filesystem::temp_directory_path() /
           ("kw-audio-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "-" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::remove_all(root);
    writeFile(root / "Sounds/Effects/Pop.wav", kw::encodeWav(*tone("x", 0.25)));
    writeFile(root / "Sounds/Effects/Bad.wav", {'R', 'I', 'F', 'F', 1, 2, 3});
    std::ifstream in(std::string(KW_FIXTURE_DIR) + "/audio/chime.ogg", std::ios::binary);
    writeFile(root / "Sounds/Effects/Chime.ogg",
              std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>()));
  }
  void TearDown() override { std::filesystem::remove_all(root); }
  std::filesystem::path root;
};

TEST_F(AudioContentTest, LoadsClipsByPathAndByFolder) {
  kw::Resources res(root);
  auto pop = res.load<kw::AudioClip>("Sounds/Effects/Pop");
  ASSERT_TRUE(pop);
  EXPECT_EQ(pop->name, "Pop");
  EXPECT_NEAR(pop->length(), 0.25, 1e-9);

  EXPECT_EQ(res.load<kw::AudioClip>("Sounds/Effects/Missing"), nullptr);
  EXPECT_TRUE(kw::log::lines().empty()) << "a missing clip is not an error";

  auto all = res.loadAll<kw::AudioClip>("Sounds/Effects");
  ASSERT_EQ(all.size(), 2u) << "the damaged file is left out";
  EXPECT_EQ(all[0].first, "Chime");
  EXPECT_EQ(all[0].second->channels, 1);
  EXPECT_EQ(all[1].first, "Pop");
  EXPECT_TRUE(kw::log::contains("Bad.wav"));
  EXPECT_TRUE(res.loadAll<kw::AudioClip>("Sounds/Nothing").empty());
}

// Long music decodes on a worker: its length is known at load, from the stream, and the
// samples a reader waits for are those a decode at load gives.
TEST(AudioContent, LongOggDecodesOnAWorkerToTheSameSamples) {
  kw::Resources res(std::filesystem::path(KW_SOURCE_DIR) / "content");
  auto music = res.load<kw::AudioClip>("Sounds/Musics/Lullaby");
  ASSERT_TRUE(music);
  EXPECT_TRUE(music->decoding.valid()) << "decoded on a worker";
  EXPECT_TRUE(music->data.empty());

  std::ifstream in(std::string(KW_SOURCE_DIR) + "/content/Sounds/Musics/Lullaby.ogg", std::ios::binary);
  const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::string error;
  auto direct = kw::decodeOgg(bytes, error);
  ASSERT_TRUE(direct) << error;
  EXPECT_EQ(music->samples, direct->samples);
  EXPECT_EQ(music->channels, direct->channels);
  EXPECT_EQ(music->frequency, direct->frequency);
  EXPECT_EQ(music->pcm(), direct->data);
  EXPECT_TRUE(music->ready());

  // Short sounds are not worth a thread: decoded at once.
  std::ifstream chime(std::string(KW_FIXTURE_DIR) + "/audio/chime.ogg", std::ios::binary);
  auto shortClip = kw::decodeOggLater(
      std::vector<uint8_t>((std::istreambuf_iterator<char>(chime)), std::istreambuf_iterator<char>()), error);
  ASSERT_TRUE(shortClip) << error;
  EXPECT_FALSE(shortClip->decoding.valid());
  EXPECT_EQ(shortClip->pcm().size(), shortClip->samples);
}

// Where nothing plays sound, the first reader decodes the music: no worker runs at load,
// the clip counts as ready (an output waiting for it would never play it otherwise), and the
// samples are those of a decode at load.
TEST(AudioContent, LongOggLeftToItsFirstReaderDecodesToTheSameSamples) {
  kw::Resources res(std::filesystem::path(KW_SOURCE_DIR) / "content");
  res.setDecodeSoundsOnDemand(true);
  auto music = res.load<kw::AudioClip>("Sounds/Musics/Lullaby");
  ASSERT_TRUE(music);
  ASSERT_TRUE(music->decoding.valid());
  EXPECT_EQ(music->decoding.wait_for(std::chrono::seconds(0)), std::future_status::deferred) << "no worker started";
  EXPECT_TRUE(music->ready());

  std::ifstream in(std::string(KW_SOURCE_DIR) + "/content/Sounds/Musics/Lullaby.ogg", std::ios::binary);
  std::string error;
  auto direct = kw::decodeOgg(
      std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>()), error);
  ASSERT_TRUE(direct) << error;
  EXPECT_EQ(music->samples, direct->samples);
  EXPECT_EQ(music->pcm(), direct->data);
}

TEST_F(AudioContentTest, SourcesAreConfiguredFromContent) {
  kw::EngineSettings settings;
  settings.contentDir = root;
  kw::Engine engine(settings);
  kw::Template t;
  t.path = "Speaker";
  t.doc = kw::JsonDocument::parse(R"({"name": "Speaker", "components": [
      {"type": "AudioSource", "clip": "Sounds/Effects/Pop", "volume": 0.5, "loop": true, "playOnAwake": true,
       "spatialBlend": 1, "maxDistance": 12, "minDistance": 2, "rolloffMode": "Linear"},
      {"type": "AudioListener"}]})");
  auto made = kw::instantiate(engine.scene(), engine.resources(), t);
  ASSERT_TRUE(made.root);
  EXPECT_TRUE(made.errors.empty());
  auto* s = made.root->getComponent<kw::AudioSource>();
  ASSERT_TRUE(s);
  ASSERT_TRUE(s->clip);
  EXPECT_EQ(s->clip->name, "Pop");
  EXPECT_EQ(s->rolloffMode, kw::AudioRolloffMode::Linear);
  EXPECT_EQ(s->maxDistance, 12.0f);
  EXPECT_TRUE(s->isPlaying()) << "play on awake with a clip from content";
  EXPECT_EQ(engine.system<kw::AudioSystem>()->listener(), made.root->getComponent<kw::AudioListener>());

  kw::Template bad;
  bad.path = "Bad";
  bad.doc = kw::JsonDocument::parse(R"({"name": "Bad", "components": [
      {"type": "AudioSource", "clip": "Sounds/Effects/Missing", "rolloffMode": "Steep"}]})");
  auto broken = kw::instantiate(engine.scene(), engine.resources(), bad);
  ASSERT_TRUE(broken.root);
  ASSERT_EQ(broken.errors.size(), 2u);
  EXPECT_NE(broken.errors[0].message.find("no resource"), std::string::npos);
  EXPECT_NE(broken.errors[1].message.find("roll-off mode"), std::string::npos);
  EXPECT_EQ(broken.root->getComponent<kw::AudioSource>()->clip, nullptr);
}

}  // namespace
