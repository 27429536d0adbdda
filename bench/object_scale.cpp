// How the headless frame grows with the work: the largest level (level 8) played, with the
// level's placed parts (wool balls, water lilies, the whirlwind) copied N times over, and the
// median of a steady frame, its cost per copy and its heap allocations printed for each N.
//
//   ./build/bench/object_scale [--copies 1,10,30,50,100] [--frames N] [--layout beside|over]
//
// "beside" (the default) lays each copy in a cell of its own next to the level, as a bigger
// world would be: most of it is out of the camera's view. "over" lays every copy on the level
// itself, a few centimetres apart, so that everything is in view and animates.
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/AllocationCounter.h"
#include "core/Game.h"
#include "core/Map.h"
#include "platform/Content.h"
#include "platform/Engine.h"
#include "platform/Log.h"
#include "platform/Resources.h"
#include "platform/render/AnimationController.h"
#include "platform/ui/Button.h"

namespace {

struct Placed {
  std::string path;
  glm::vec3 position;
  glm::vec3 rotation;
};

glm::vec3 vec3(kw::JsonView v) {
  if (!v.isArray() || v.size() != 3) return glm::vec3(0.0f);
  return {static_cast<float>(v[0].asNumber()), static_cast<float>(v[1].asNumber()),
          static_cast<float>(v[2].asNumber())};
}

bool copied(const std::string& path) {
  for (const char* p : {"Parts/WoolBall", "Parts/Nenuphar", "Parts/Whirlwind"})
    if (path.rfind(p, 0) == 0) return true;
  return false;
}

// The level's groups carry no rotation or scale, so positions add up.
void collect(kw::JsonView node, glm::vec3 at, std::vector<Placed>& out) {
  kw::JsonView children = node.get("children");
  for (size_t i = 0; i < children.size(); ++i) {
    kw::JsonView c = children[i];
    const glm::vec3 p = at + vec3(c.get("position"));
    if (const std::string t = c.get("template").asString(); copied(t))
      out.push_back({t, p, vec3(c.get("rotation"))});
    else
      collect(c, p, out);
  }
}

size_t countAnimated(kw::Transform& t) {
  size_t n = t.gameObject().getComponent<kw::AnimationController>() ? 1 : 0;
  for (kw::Transform* c : t.children()) n += countAnimated(*c);
  return n;
}

struct Row {
  int copies;
  size_t animated;
  double medianUs, allocsPerFrame;
};

Row measure(int copies, int frames, bool over, const std::vector<Placed>& parts) {
  kw::EngineSettings settings;
  settings.contentDir = KW_SOURCE_DIR "/content";
  settings.seed = 1;
  const auto data = std::filesystem::temp_directory_path() / ("kw-object-scale-" + std::to_string(::getpid()));
  std::filesystem::remove_all(data);
  settings.dataDir = data;
  settings.headless = true;
  settings.frameLength = 1.0 / 60.0;
  Row row{copies, 0, 0.0, 0.0};
  {
    kw::Engine engine(settings);
    engine.preferences().setInt("LEVEL1", 8);
    kw::loadScene(engine.scene(), engine.resources(), "Scenes/Game");
    engine.runFrames(120);
    kw::GameObject* play = engine.scene().findPath("Game/MenuHome/bPlay");
    auto* button = play ? play->getComponent<kw::Button>() : nullptr;
    if (!button || !button->press()) {
      std::fprintf(stderr, "object_scale: cannot press Game/MenuHome/bPlay\n");
      std::exit(1);
    }
    engine.runFrames(120);
    Quorvel::Game* game = Quorvel::QVBehaviour::GAME.get();
    kw::Transform* root = game && game->map() ? &game->map()->transform() : nullptr;
    if (!root) {
      std::fprintf(stderr, "object_scale: no level\n");
      std::exit(1);
    }
    for (int k = 1; k < copies; ++k) {
      // beside: a grid of 90 m cells around the level; over: stacked 2 cm apart.
      const int cell = k - 1;
      const glm::vec3 shift = over ? glm::vec3(0.02f * static_cast<float>(k % 10), 0.0f, 0.02f * (k / 10))
                                   : glm::vec3(90.0f * static_cast<float>(cell % 10 + 1), 0.0f, 90.0f * (cell / 10));
      for (const Placed& p : parts)
        if (auto tmpl = engine.resources().load<kw::Template>(p.path))
          kw::instantiate(engine.scene(), engine.resources(), *tmpl, p.position + shift, kw::eulerDegrees(p.rotation),
                          root);
    }
    engine.runFrames(120);
    for (kw::GameObject* o : engine.scene().roots()) row.animated += countAnimated(o->transform());
    std::vector<double> us;
    us.reserve(static_cast<size_t>(frames));
    const uint64_t before = kwbench::allocations();
    for (int i = 0; i < frames; ++i) {
      const auto t0 = std::chrono::steady_clock::now();
      engine.step();
      us.push_back(std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - t0).count());
    }
    row.allocsPerFrame = static_cast<double>(kwbench::allocations() - before) / frames;
    std::sort(us.begin(), us.end());
    row.medianUs = us[us.size() / 2];
    engine.shutdown();
  }
  std::error_code ec;
  std::filesystem::remove_all(data, ec);
  return row;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<int> copies{1, 10, 30, 50, 100};
  int frames = 600;
  bool over = false;
  for (int i = 1; i < argc; ++i) {
    if (!std::strcmp(argv[i], "--frames") && i + 1 < argc) frames = std::max(1, std::atoi(argv[++i]));
    if (!std::strcmp(argv[i], "--layout") && i + 1 < argc) over = !std::strcmp(argv[++i], "over");
    if (!std::strcmp(argv[i], "--copies") && i + 1 < argc) {
      copies.clear();
      for (char* s = argv[++i]; *s;) {
        char* end = nullptr;
        const long n = std::strtol(s, &end, 10);
        if (end == s) break;
        if (n > 0) copies.push_back(static_cast<int>(n));
        s = *end ? end + 1 : end;
      }
    }
  }
  kw::log::setConsole(false);
  std::vector<Placed> parts;
  {
    kw::Resources store(KW_SOURCE_DIR "/content");
    auto map = store.load<kw::Template>("Maps/Map7");
    if (!map) {
      std::fprintf(stderr, "object_scale: cannot read Maps/Map7\n");
      return 1;
    }
    collect(map->doc.root(), vec3(map->doc.root().get("position")), parts);
  }
  std::printf("level 8, %zu parts a copy, layout %s, %d frames measured each\n", parts.size(), over ? "over" : "beside",
              frames);
  std::printf("%8s %10s %12s %14s %13s\n", "copies", "animated", "median (us)", "us per copy", "allocs/frame");
  for (int n : copies) {
    const Row r = measure(n, frames, over, parts);
    std::printf("%8d %10zu %12.1f %14.2f %13.2f\n", r.copies, r.animated, r.medianUs, r.medianUs / r.copies,
                r.allocsPerFrame);
    std::fflush(stdout);
  }
  return 0;
}
