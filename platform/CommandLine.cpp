/*
 * Turns argv into a CommandLine value in one left-to-right pass and holds the help text. An
 * argument is split into a name and an optional inline value, then matched by name; two local
 * lambdas decide whether a value must come with it or must not. The first problem ends the pass
 * with nullopt and one message in `error`, so a caller gets either a full result or none. Parsing
 * only records the choices: no file or folder named here is opened or checked.
 */
#include "platform/CommandLine.h"

#include <charconv>
#include <cmath>

namespace kw {
namespace {

// Accepts `s` only if the number uses up all of it: "12x" stops before the end and fails, as do
// "", " 5", "+5" and a value too large for T. With an unsigned T, "-1" fails too instead of
// wrapping round.
template <class T>
bool parseNumber(const std::string& s, T& out) {
  const char* end = s.data() + s.size();
  auto [p, ec] = std::from_chars(s.data(), end, out);
  return ec == std::errc() && p == end;
}

}  // namespace

// `extensionHelp` is pasted in unchanged, so its lines must bring their own indent and final
// newline.
std::string CommandLine::usage(const std::string& extensionHelp) {
  return "usage: knitwalk [options]\n"
         "  --headless           run without a window or audio device\n"
         "  --frames N           run N simulated frames, then quit\n"
         "  --seconds S          run S seconds of simulated time, then quit\n"
         "  --seed N             seed of the global random generator\n"
         "  --data-dir DIR       where preferences and the device id live\n"
         "                       (default $XDG_DATA_HOME/knitwalk)\n"
         "  --content DIR        content folder (default: the build's content)\n"
         "  --config FILE        JSON object overriding configuration fields\n"
         "  --dev-build          behave as a development build (debug logs on)\n"
         "  --store-build        behave as a store build (debug logs off)\n"
         "  --log-level L        info, warning, error or off (default info)\n"
         "  --log-file FILE      also write the log to FILE\n"
         "  --scenario FILE      play a scenario of timed actions (headless tests)\n"
         "  --dump-state FILE    write a JSON snapshot of the run at exit\n"
         "  --record FILE        write everything that drives the run as a scenario\n"
         "                       that replays it (--scenario FILE)\n"
         "  --watch              read content files again when saved (development builds)\n"
         "  --screenshot FILE    write the last frame as PNG (needs a window)\n"
         "  --quality Q          rendering quality: low, high or auto (default auto:\n"
         "                       low on a software rasteriser, high on a GPU)\n"
         "  --profile            print the median and p99 cost of each frame phase at exit\n" +
         extensionHelp +
         "  --help               show this help\n"
         "  --version            show the version\n";
}

std::optional<CommandLine> CommandLine::parse(int argc, const char* const* argv, std::string& error,
                                              const std::vector<std::string>& extensionFlags) {
  CommandLine cl;
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    std::string value;
    bool hasInline = false;
    // Only the first "=" splits, so "--config=a=b" gives the value "a=b". An argument without the
    // leading "--" is left whole.
    if (auto eq = arg.find('='); arg.rfind("--", 0) == 0 && eq != std::string::npos) {
      value = arg.substr(eq + 1);
      arg = arg.substr(0, eq);
      hasInline = true;
    }
    // Advancing `i` here keeps the loop from reading the value as an option. The next argument is
    // taken whatever it looks like: "--log-file --headless" sets a log file named "--headless".
    auto takeValue = [&](std::string& out) -> bool {
      if (hasInline) {
        out = value;
        return true;
      }
      if (i + 1 >= argc) {
        error = arg + " needs a value";
        return false;
      }
      out = argv[++i];
      return true;
    };
    auto flag = [&](bool& out, bool v) -> bool {
      if (hasInline) {
        error = arg + " takes no value";
        return false;
      }
      out = v;
      return true;
    };
    std::string v;
    bool extension = false;
    // Extension flags are matched before the built-in ones, so one that shares a built-in name
    // would hide it.
    for (const std::string& f : extensionFlags) extension |= arg == f;
    if (extension) {
      bool on = false;
      if (!flag(on, true)) return std::nullopt;
      cl.extensions.push_back(arg);
    } else if (arg == "--headless") {
      if (!flag(cl.headless, true)) return std::nullopt;
    } else if (arg == "--help" || arg == "-h") {
      if (!flag(cl.help, true)) return std::nullopt;
    } else if (arg == "--version") {
      if (!flag(cl.version, true)) return std::nullopt;
    } else if (arg == "--dev-build" || arg == "--store-build") {
      // `on` exists only so that `flag` can refuse an inline value; the mode comes from the name.
      // If both flags are given, the later one wins.
      bool on = false;
      if (!flag(on, true)) return std::nullopt;
      cl.devBuild = arg == "--dev-build";
    } else if (arg == "--frames") {
      int n = 0;
      if (!takeValue(v)) return std::nullopt;
      // An int is parsed, so "2.5" and "1e3" stop at the first character that isn't a digit and
      // are refused.
      if (!parseNumber(v, n) || n < 0) {
        error = "--frames needs a whole number >= 0, not \"" + v + "\"";
        return std::nullopt;
      }
      cl.frames = n;
    } else if (arg == "--seconds") {
      if (!takeValue(v)) return std::nullopt;
      // from_chars also reads "inf" and "nan". NaN compares false with both bounds and would slip
      // through, hence the separate isfinite test below.
      double s = 0;
      // Counted in frames of 1/60 s, which must fit an int.
      if (!parseNumber(v, s) || !std::isfinite(s) || s < 0 || s > kMaxSeconds) {
        error = "--seconds needs a number from 0 to " + std::to_string(static_cast<int>(kMaxSeconds)) + ", not \"" + v +
                "\"";
        return std::nullopt;
      }
      cl.seconds = s;
    } else if (arg == "--seed") {
      if (!takeValue(v)) return std::nullopt;
      uint32_t s = 0;
      if (!parseNumber(v, s)) {
        error = "--seed needs a whole number from 0 to 4294967295, not \"" + v + "\"";
        return std::nullopt;
      }
      cl.seed = s;
    } else if (arg == "--watch") {
      if (!flag(cl.watch, true)) return std::nullopt;
    } else if (arg == "--profile") {
      if (!flag(cl.profile, true)) return std::nullopt;
    } else if (arg == "--quality") {
      if (!takeValue(v)) return std::nullopt;
      if (v != "auto" && v != "low" && v != "high") {
        error = "--quality is one of low, high, auto; not \"" + v + "\"";
        return std::nullopt;
      }
      cl.quality = v;
    } else if (arg == "--log-level") {
      if (!takeValue(v)) return std::nullopt;
      if (v != "info" && v != "warning" && v != "error" && v != "off") {
        error = "--log-level is one of info, warning, error, off; not \"" + v + "\"";
        return std::nullopt;
      }
      cl.logLevel = v;
    } else {
      // The remaining options all store plain text, so picking the field first lets them share one
      // value step and one empty check.
      std::string* target = nullptr;
      if (arg == "--data-dir")
        target = &cl.dataDir;
      else if (arg == "--content")
        target = &cl.contentDir;
      else if (arg == "--config")
        target = &cl.configFile;
      else if (arg == "--log-file")
        target = &cl.logFile;
      else if (arg == "--scenario")
        target = &cl.scenario;
      else if (arg == "--dump-state")
        target = &cl.dumpState;
      else if (arg == "--record")
        target = &cl.record;
      else if (arg == "--screenshot")
        target = &cl.screenshot;
      if (!target) {
        error = "unknown option \"" + arg + "\" (see --help)";
        return std::nullopt;
      }
      if (!takeValue(*target)) return std::nullopt;
      // Since an empty value is refused, an empty field in the result means that the option was
      // not given.
      if (target->empty()) {
        error = arg + " needs a non-empty value";
        return std::nullopt;
      }
    }
  }
  return cl;
}

}  // namespace kw
