// knitwalk: boots the game scene and runs the frame loop, in a window or headless.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "autoplay/Autoplay.h"
#include "autoplay/Chaos.h"
#include "autoplay/PlayerDump.h"
#include "platform/Engine.h"
#include "platform/app/App.h"
#include "sdk/QVClock.h"

namespace {

/// `--chaos SEED` (with `--autoplay`), taken out of the arguments before the program reads them.
std::optional<uint64_t> takeChaosSeed(std::vector<char*>& args, bool& bad) {
  std::optional<uint64_t> seed;
  for (size_t i = 1; i < args.size(); ++i) {
    if (std::strcmp(args[i], "--chaos") != 0) continue;
    char* end = nullptr;
    // A missing value becomes an empty string, which the test below refuses together with one like
    // "12x", where end stops at the x. The minus sign is tested apart, because strtoull reads "-1"
    // without an error and wraps it round to a huge number.
    const char* value = i + 1 < args.size() ? args[i + 1] : "";
    const unsigned long long n = std::strtoull(value, &end, 10);
    if (!*value || *end || value[0] == '-') {
      std::fprintf(stderr, "knitwalk: --chaos needs a seed, a whole number\n");
      bad = true;
      return std::nullopt;
    }
    seed = n;
    // The flag and its value both go, and i steps back so that the argument that moved into their
    // place is looked at too: with i at 1, "--chaos 7 --autoplay" leaves "--autoplay" at index 1.
    // If the flag is repeated, the last seed wins.
    args.erase(args.begin() + static_cast<std::ptrdiff_t>(i), args.begin() + static_cast<std::ptrdiff_t>(i) + 2);
    --i;
  }
  return seed;
}

}  // namespace

int main(int argc, char** argv) {
  // A copy of the pointers, which can be shortened without touching argv; runApp() later gets the
  // reduced list and so does not see --chaos.
  std::vector<char*> args(argv, argv + argc);
  bool bad = false;
  const std::optional<uint64_t> chaosSeed = takeChaosSeed(args, bad);
  if (bad) return 2;
  bool autoplayGiven = false;
  for (char* a : args) autoplayGiven = autoplayGiven || std::strcmp(a, "--autoplay") == 0;
  if (chaosSeed && !autoplayGiven) {
    std::fprintf(stderr, "knitwalk: --chaos plays beside the autoplayer: give --autoplay too\n");
    return 2;
  }
  std::unique_ptr<Quorvel::ChaosRun> chaos;
  if (chaosSeed) {
    Quorvel::ChaosRun::Settings s;
    s.seed = *chaosSeed;
    if (const char* folder = std::getenv("KNITWALK_CHAOS_FAILURES")) s.failureFolder = folder;
    chaos = std::make_unique<Quorvel::ChaosRun>(s);
  }

  kw::AppExtension autoplay;
  autoplay.flag = "--autoplay";
  autoplay.help =
      "  --autoplay           play by itself (headless: every level template once, then quit)\n"
      "  --chaos SEED         with --autoplay: interrupt the play at seeded random moments, relaunch\n"
      "                       on the same data folder, and check every level can still be won\n";
  autoplay.endsRun = true;
  autoplay.install = [&chaos](kw::Engine& engine) {
    Quorvel::Autoplay::Settings s;
    s.levels = engine.settings().headless ? -1 : 0;
    // Under chaos the run's own count decides the end, across relaunches.
    if (chaos) s.levels = 0;
    engine.addSystem(std::make_unique<Quorvel::Autoplay>(s));
    // The ChaosRun belongs to main() and is created outside the launch loop, so its counts and
    // failures carry on from one launch to the next.
    if (chaos) engine.addSystem(std::make_unique<Quorvel::Chaos>(*chaos));
  };

  // The autoplayer's decisions for a driver outside the program, which performs them as real
  // touches (the browser test); the game hears nothing from it.
  kw::AppExtension guide;
  guide.flag = "--guide";
  guide.help = "  --guide              decide as --autoplay does, touch nothing: kw_guide_take() tells\n";
  guide.install = [](kw::Engine& engine) {
    Quorvel::Autoplay::Settings s;
    s.guide = true;
    engine.addSystem(std::make_unique<Quorvel::Autoplay>(s));
  };

  kw::AppExtension playerDump;  // every run: the player's part of the state dump
  playerDump.install = [](kw::Engine& engine) { engine.addSystem(std::make_unique<Quorvel::PlayerDump>()); };

  int status = 0;
  for (;;) {
    status = kw::runApp(static_cast<int>(args.size()), args.data(), {playerDump, autoplay, guide});
    // Another launch needs both a status of 0 and a request for it. The request is cleared before
    // the next run, so that run ends the loop unless it asks again.
    if (!chaos || !chaos->relaunch || status != 0) break;
    chaos->relaunch = false;
    ++chaos->launches;
    Quorvel::ZezoDuvuz::QVClock::reset();
  }
  if (!chaos) return status;
  std::printf("chaos seed %llu: %d interruptions over %d launches, %zu failures\n",
              static_cast<unsigned long long>(chaos->settings.seed), chaos->interruptions, chaos->launches,
              chaos->failures.size());
  for (const std::string& f : chaos->failures) std::printf("  %s\n", f.c_str());
  // The app's own error code comes before the chaos verdict. After a run with status 0, the result
  // is 1 if it stopped before done was set or any failure was recorded, else 0.
  if (status != 0) return status;
  if (!chaos->done) {
    std::printf("  the run ended before every level was won\n");
    return 1;
  }
  return chaos->failures.empty() ? 0 : 1;
}
