// Every input the fuzz targets found to crash, leak or break a rule, kept in
// tests/fixtures/fuzz/ and replayed through the code that failed on it (the sanitizer build
// checks for the memory faults and undefined behaviour). Each is refused with a reason or,
// where the file is readable after all, read within the limits.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "platform/Content.h"
#include "platform/Engine.h"
#include "platform/Log.h"
#include "platform/audio/AudioClip.h"
#include "platform/render/Image.h"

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
