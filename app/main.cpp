// knitwalk: boots the game scene and runs the frame loop, in a window or headless.
#include <memory>

#include "autoplay/Autoplay.h"
#include "platform/Engine.h"
#include "platform/app/App.h"

int main(int argc, char** argv) {
  kw::AppExtension autoplay;
  autoplay.flag = "--autoplay";
  autoplay.help = "  --autoplay           play by itself (headless: every level template once, then quit)\n";
  autoplay.endsRun = true;
  autoplay.install = [](kw::Engine& engine) {
    Quorvel::Autoplay::Settings s;
    s.levels = engine.settings().headless ? -1 : 0;
    engine.addSystem(std::make_unique<Quorvel::Autoplay>(s));
  };
  return kw::runApp(argc, argv, {autoplay});
}
