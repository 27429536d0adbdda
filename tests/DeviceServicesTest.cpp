// Device services: browser addresses, language, advertising identifier, randomness.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>

#include "platform/Engine.h"
#include "platform/Log.h"
#include "platform/UrlCheck.h"
#include "platform/services/AdvertisingId.h"
#include "platform/services/Browser.h"

namespace {

// Runs the device services through their public functions and checks what they answer, what they
// log and what they leave on disk. Browser requests go through an engine that records opened
// addresses, and refusals are looked for in the log, which the tests share. Identifier tests ask
// twice, with the storage path as the only link between the two. Their directories carry the
// process id, so test processes running side by side do not meet, and are removed at the end.
TEST(DeviceServices, OnlyWebAndMailAddressesOpen) {
  kw::log::setConsole(false);
  kw::Engine engine;  // headless: addresses are recorded, no browser starts
  struct Case {
    const char* url;
    bool opens;
  };
  for (Case c : {Case{"https://quorvel.example/privacy", true}, Case{"http://example.org", true},
                 Case{"HTTPS://EXAMPLE.ORG", true}, Case{"mailto:support@example.org", true},
                 Case{"file:///etc/passwd", false}, Case{"javascript:alert(1)", false}, Case{"ftp://x", false},
                 Case{"https://ok.example/\n--new-window", false}, Case{"no-scheme", false}, Case{"", false}}) {
    EXPECT_EQ(kw::openURL(engine, c.url), c.opens) << c.url;
  }
  // Matches the four rows marked true above, so a refused address must leave no entry. A new row
  // that opens raises this count.
  EXPECT_EQ(kw::Browser::of(engine)->opened().size(), 4u);
  EXPECT_TRUE(kw::log::contains("refused to open the address \"file:///etc/passwd\""));
}

TEST(DeviceServices, DeceptiveAddressesAreRefused) {
  kw::log::setConsole(false);
  // Drops lines logged by earlier tests, so the log checks at the end can be met only by refusals
  // made here.
  kw::log::clearLines();
  kw::Engine engine;
  struct Case {
    // Owns its text, unlike the table above: the last row is joined at run time, and a pointer
    // into that temporary would dangle.
    std::string url;
    bool opens;
  };
  // A hex escape takes in every hex digit after it, so the text following one must start with
  // another character, as the g after \xae does. In the escaped row %61 is the letter a, giving
  // ATTaCH, which is attach once case is ignored. The last row passes the limit by the 20
  // characters of its prefix.
  const Case cases[] = {
      {"mailto:support@example.org?subject=Hi%20there&body=x", true},
      {"https://example.org/caf\xc3\xa9?q=1#top", true},  // plain accented letters pass
      {"mailto:a@example.org?attach=/home/user/.ssh/id_rsa", false},
      {"mailto:a@example.org?subject=x&ATT%61CH=/etc/shadow", false},  // hidden by case and escapes
      {"mailto:", false},
      {"https://example.org/\xe2\x80\xaegpj.exe", false},  // right-to-left override
      {"https://exa\xe2\x80\x8bmple.org", false},          // zero-width space
      {"https://example.org/\xef\xbb\xbf", false},         // byte-order mark
      {"https://example.org/\xc2\x85", false},             // C1 next-line
      {"https://example.org/\xff", false},                 // not UTF-8
      {"https://example.org/\xc0\xaf", false},             // overlong '/'
      {"https://example.org/\xed\xa0\x80", false},         // surrogate
      {"https://example.org/\xe2\x82", false},             // cut short
      {"https://example.org/a b", false},
      {"https:example.org", false},
      {"https://", false},
      {"https://example.org/" + std::string(kw::kMaxUrlLength, 'a'), false},
  };
  for (const Case& c : cases) EXPECT_EQ(kw::openURL(engine, c.url), c.opens) << kw::printable(c.url);
  // A refused address is quoted short and escaped, never written raw into the log.
  EXPECT_TRUE(kw::log::contains("bytes)\": longer than"));
  EXPECT_TRUE(kw::log::contains("\\xe2\\x80\\xae"));
}

TEST(DeviceServices, LocaleMapsToLanguageNames) {
  struct Case {
    const char* locale;
    const char* language;
  };
  // The region decides only between the two Chinese entries here. The bare "de" needs none, and an
  // unknown locale falls back to English.
  for (Case c : {Case{"fr_FR.UTF-8", "French"}, Case{"de", "German"}, Case{"pt_BR", "Portuguese"},
                 Case{"zh_TW.UTF-8", "ChineseTraditional"}, Case{"zh_CN", "ChineseSimplified"},
                 Case{"nb_NO", "Norwegian"}, Case{"C", "English"}, Case{"", "English"}, Case{"xx_YY", "English"}})
    EXPECT_EQ(kw::languageFromLocale(c.locale), c.language) << c.locale;
}

TEST(DeviceServices, AdvertisingIdentifierAnswersOnALaterFrameAndIsKeptPerInstall) {
  const auto dir = std::filesystem::temp_directory_path() / ("kw-adid-" + std::to_string(::getpid()));
  std::filesystem::remove_all(dir);
  // The callback writes into a local through a reference, so it has to run within the single step,
  // before ask returns.
  auto ask = [&](kw::Engine& engine) {
    std::optional<std::string> id;
    kw::requestAdvertisingIdentifier(engine, [&](std::string value, bool, std::string) { id = value; });
    EXPECT_FALSE(id) << "answers on a later frame, not inside the call";
    engine.step();
    // Nine characters long, so a missing answer fails the size check below.
    return id.value_or("no answer");
  };
  kw::EngineSettings settings;
  settings.dataDir = dir;
  std::string first, second;
  {
    // This engine is gone before the next one starts on the same directory, so the identifier has
    // to outlive the engine that first gave it.
    kw::Engine engine(settings);
    first = ask(engine);
    EXPECT_EQ(first.size(), 32u);
    // Both identifiers have 32 characters, so the size check alone would pass if the device's own
    // were handed out.
    EXPECT_NE(first, engine.app().deviceUniqueIdentifier);
  }
  {
    kw::Engine engine(settings);
    second = ask(engine);
  }
  EXPECT_EQ(first, second);
  std::filesystem::remove_all(dir);
}

TEST(DeviceServices, SeedMakesRandomnessRepeatableAndRangesHold) {
  kw::Random a(42), b(42);
  for (int i = 0; i < 100; ++i) {
    // Drawn once and kept, as another draw from a would put it a step ahead of b. The upper end is
    // excluded: 2 to 9 may come, 10 may not.
    int x = a.range(2, 10);
    EXPECT_EQ(x, b.range(2, 10));
    EXPECT_GE(x, 2);
    EXPECT_LT(x, 10);
  }
  EXPECT_EQ(a.range(5, 5), 5);  // empty range answers its minimum
}

TEST(DeviceServices, DeviceIdentifierIsKeptAcrossRuns) {
  auto dir = std::filesystem::temp_directory_path() / ("kw-device-" + std::to_string(::getpid()));
  std::filesystem::remove_all(dir);
  kw::AppInfo first, second;
  // The directory does not exist yet, so this call starts with nothing stored. The next one fills
  // a fresh AppInfo and must reach the same identifier.
  kw::readDeviceInfo(first, (dir / "device-id").string());
  kw::readDeviceInfo(second, (dir / "device-id").string());
  EXPECT_EQ(first.deviceUniqueIdentifier.size(), 32u);
  EXPECT_EQ(first.deviceUniqueIdentifier, second.deviceUniqueIdentifier);
  EXPECT_GT(first.processorCount, 0);
  std::filesystem::remove_all(dir);
}

// Only a first line of exactly 32 hexadecimal digits is an identifier; the file is read in
// small chunks, so a line longer than one of them must come out whole, not as its first part.
TEST(DeviceServices, StoredIdentifierIsTheWholeFirstLine) {
  const std::string id = "0123456789abcdef0123456789ABCDEF";
  struct Case {
    const char* what;
    std::string text;
    bool kept;
  };
  // With chunks of 1024 bytes, the fourth row would show a perfect identifier in its second chunk,
  // though the line has 1056 characters. The last row has the right length, 31 + 1, and fails on
  // its g alone.
  const Case cases[] = {
      {"an identifier and more lines", id + "\nsomething else\n", true},
      {"an identifier without a newline", id, true},
      {"an identifier running on past a chunk", id + std::string(3000, 'a') + "\n", false},
      {"a line ending in an identifier past a chunk", std::string(1024, 'x') + id + "\n", false},
      {"an empty first line", "\n" + id + "\n", false},
      {"not hexadecimal", std::string(31, 'a') + "g\n", false},
  };
  auto dir = std::filesystem::temp_directory_path() / ("kw-device-line-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  for (const Case& c : cases) {
    const std::string file = (dir / "device-id").string();
    // The unnamed stream closes at the end of this statement, so the text is on file before it is
    // read back.
    std::ofstream(file, std::ios::trunc | std::ios::binary) << c.text;
    kw::AppInfo info;
    kw::readDeviceInfo(info, file);
    EXPECT_EQ(info.deviceUniqueIdentifier == id, c.kept) << c.what;
    // A refused line still yields a full-length identifier, just not the stored one.
    EXPECT_EQ(info.deviceUniqueIdentifier.size(), 32u) << c.what;
  }
  std::filesystem::remove_all(dir);
}

// The processor's name and speed are those of the first entry of /proc/cpuinfo.
TEST(DeviceServices, ProcessorIsReadFromTheFirstCpuinfoEntry) {
  std::ifstream cpu("/proc/cpuinfo");
  std::string model, mhz;
  for (std::string line; std::getline(cpu, line);) {
    if (line.rfind("model name", 0) == 0 && model.empty()) model = line.substr(line.find(':') + 2);
    if (line.rfind("cpu MHz", 0) == 0) {
      mhz = line.substr(line.find(':') + 2);
      // Later entries may show other speeds, so reading stops at the first.
      break;
    }
  }
  if (model.empty() || mhz.empty()) GTEST_SKIP() << "no model name and cpu MHz in /proc/cpuinfo here";
  kw::AppInfo info;
  kw::readDeviceInfo(info, "");
  EXPECT_EQ(info.processorType, model);
  // atoi stops at the decimal point, so 2400.75 counts as 2400: the speed is cut, not rounded.
  EXPECT_EQ(info.processorFrequencyMHz, std::atoi(mhz.c_str()));
}

}  // namespace
