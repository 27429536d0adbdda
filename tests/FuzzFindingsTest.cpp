// Every input the fuzz targets found to crash, leak or break a rule, kept in
// tests/fixtures/fuzz/ and replayed through the code that failed on it (the sanitizer build
// checks for the memory faults and undefined behaviour). Each is refused with a reason or,
// where the file is readable after all, read within the limits.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <thread>

#include "platform/Content.h"
#include "platform/Engine.h"
#include "platform/GameObject.h"
#include "platform/Log.h"
#include "platform/Scene.h"
#include "platform/audio/AudioClip.h"
#include "platform/render/Image.h"
#include "platform/video/VideoPlayer.h"

namespace {

namespace fs = std::filesystem;

std::vector<uint8_t> readBytes(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(FuzzFindings, EachFoundInputIsRefusedWithAReason) {
  kw::log::setConsole(false);
  size_t replayed = 0;
  for (const auto& entry : fs::directory_iterator(KW_FIXTURE_DIR "/fuzz")) {
    const fs::path& file = entry.path();
    const std::string ext = file.extension().string();
    const std::vector<uint8_t> bytes = readBytes(file);
    std::string error;
    SCOPED_TRACE(file.filename().string());
    if (ext == ".ogg" || ext == ".wav") {
      // Refused, or decoded within the limits (a file whose samples are wild but readable).
      auto clip = ext == ".ogg" ? kw::decodeOgg(bytes, error) : kw::decodeWav(bytes, error);
      if (clip) {
        EXPECT_LE(clip->data.size(), kw::kMaxSoundSamples);
        error = "decoded";
      }
    } else if (ext == ".png") {
      EXPECT_EQ(kw::decodeImage(bytes, error), nullptr);
    } else if (ext == ".mp4") {
      // As the promotion video: refused, or decoded a window at a time.
      kw::Engine engine(kw::EngineSettings{});
      auto* player = engine.scene().createObject("Video")->addComponent<kw::VideoPlayer>();
      player->url = file.string();
      player->prepare();
      for (int i = 0; i < 5000 && !player->isPrepared() && !player->failed(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
      EXPECT_TRUE(player->isPrepared() || player->failed());
      EXPECT_LE(player->framesAhead(), kw::VideoPlayer::kWindowFrames);
      error = player->failed() ? player->error() : "decoded";
    } else if (ext == ".json") {
      // Content: loaded and built as the fuzz target does; the errors say what was wrong.
      kw::EngineSettings s;
      s.contentDir = KW_FIXTURE_DIR "/fuzz";
      kw::Engine engine(s);
      auto tmpl = engine.resources().load<kw::Template>(file.stem().string());
      if (tmpl) {
        auto r = kw::instantiate(engine.scene(), engine.resources(), *tmpl);
        error = r.errors.empty() ? "" : r.errors.front().text();
        engine.runFrames(1);
      } else {
        error = "refused by the loader";
      }
    } else {
      continue;
    }
    EXPECT_FALSE(error.empty());
    ++replayed;
  }
  EXPECT_GT(replayed, 0u);
}

}  // namespace

namespace {

// Media whose headers declare far more than the file holds: each is refused before the
// allocation it asks for, with one line that names the file where it is drawn.
TEST(MediaBombs, DeclaredSizesPastWhatTheFileHoldsAreRefused) {
  kw::log::setConsole(false);
  std::string error;
  // Three header pages, zeros, and a last page claiming 64 Mi samples.
  const std::vector<uint8_t> ogg = readBytes(KW_FIXTURE_DIR "/bombs/declared-length.ogg");
  ASSERT_GT(ogg.size(), 100000u);
  for (bool onDemand : {true, false}) {
    EXPECT_EQ(kw::decodeOggLater(ogg, error, onDemand), nullptr);
    EXPECT_NE(error.find("declares 67108864 sample frames"), std::string::npos) << error;
  }

  // A 16-bit picture of 3000 x 3000 in 70 KB: within the pixel bound, twice the bytes.
  const std::vector<uint8_t> deep = readBytes(KW_FIXTURE_DIR "/bombs/deep-3000x3000.png");
  EXPECT_EQ(kw::decodeImage(deep, error), nullptr);
  EXPECT_NE(error.find("more than images may"), std::string::npos) << error;

  // A picture whose data chunk claims 2 GiB.
  const fs::path small = fs::temp_directory_path() / ("kw-bomb-" + std::to_string(::getpid()) + ".png");
  const std::vector<uint8_t> rgba(16 * 16 * 4, 200);
  ASSERT_TRUE(kw::writePng(small.string(), 16, 16, rgba.data(), error)) << error;
  std::vector<uint8_t> png = readBytes(small);
  std::string text(png.begin(), png.end());
  const size_t idat = text.find("IDAT");
  ASSERT_NE(idat, std::string::npos);
  std::vector<uint8_t> huge = png;
  huge[idat - 4] = 0x7f, huge[idat - 3] = 0xff, huge[idat - 2] = 0xff, huge[idat - 1] = 0xf0;
  EXPECT_EQ(kw::decodeImage(huge, error), nullptr);
  EXPECT_NE(error.find("past the end of the file"), std::string::npos) << error;

  // A picture that fails only when drawn says which file it was.
  kw::ImageData lazy;
  lazy.width = lazy.height = 16;
  lazy.source = small;
  {
    std::ofstream out(small, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(huge.data()), static_cast<std::streamsize>(huge.size()));
  }
  kw::log::clearLines();
  EXPECT_TRUE(lazy.pixels().empty());
  EXPECT_TRUE(kw::log::contains("a picture cannot be decoded: " + small.string()));
  fs::remove(small);
}

}  // namespace
