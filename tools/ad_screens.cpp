// Plays the game in a window with every ad unit configured and writes a picture of each
// ad and SDK screen: interstitial with its countdown and with its close button, banner,
// the three consent steps, the rate dialog and the mediation debugger.
// With a reference server's address it also shows the cross-promotion box with its video.
//   ad_screens [output-folder [server-address]]   (needs a display: xvfb-run -a ad_screens out)
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "ads/Ads.h"
#include "ads/AdsManager.h"
#include "platform/Content.h"
#include "platform/Engine.h"
#include "platform/Log.h"
#include "platform/ads/HouseAdNetwork.h"
#include "platform/app/WindowHooks.h"
#include "platform/ui/Button.h"
#include "platform/ui/Toggle.h"
#include "sdk/GdprManager.h"
#include "sdk/QVManager.h"
#include "sdk/RateManager.h"

namespace fs = std::filesystem;
using namespace Quorvel::ZezoDuvuz;

namespace {

// Drives the engine through the tour; it borrows the engine and does not own it. A failed picture
// or press does not stop the run, so one broken screen does not cost the others.
struct Run {
  kw::Engine& engine;
  fs::path out;
  void seconds(double s) { engine.runSeconds(s); }
  void shot(const std::string& name) {
    // Runs one more frame first, so that the picture includes changes made just before the call.
    engine.step();
    const fs::path file = out / (name + ".png");
    if (kw::takeScreenshot(engine, file.string())) std::printf("%s\n", file.string().c_str());
  }
  void press(const std::string& path) {
    kw::GameObject* o = engine.scene().findPath(path);
    // An unknown path, an object without a control and a control that refuses the press all end in
    // the same message.
    auto* control = o ? o->getComponent<kw::Selectable>() : nullptr;
    if (!control || !control->press()) std::fprintf(stderr, "ad_screens: cannot press %s\n", path.c_str());
  }
};

}  // namespace

int main(int argc, char** argv) {
  const fs::path out = argc > 1 ? fs::path(argv[1]) : fs::path("ad-screens");
  fs::create_directories(out);
  if (!kw::windowAvailable()) {
    std::fprintf(stderr, "ad_screens: no display\n");
    return 2;
  }
  const std::string server = argc > 2 ? argv[2] : "";
  const fs::path config = out / "ads-config.json";
  // The stream is a temporary, closed at the end of this statement, so the file is complete before
  // the engine reads it. The server keys are added only when an address was given; the address
  // goes in as typed, with /v appended.
  std::ofstream(config) << R"({"AndroidInterstitial": "inter-demo", "AndroidRewarded": "rew-demo",
                               "AndroidBanner": "ban-demo", "InterstitialInterval": 1, "RateBoxShow": true)"
                        << (server.empty() ? std::string()
                                           : R"(, "ServerDevMode": true, "gameQvId": "knitwalk", "ServerDevUrl": ")" +
                                                 server + R"(/v")")
                        << "}";

  kw::EngineSettings settings;
  settings.contentDir = fs::path(KW_SOURCE_DIR) / "content";
  settings.headless = false;
  settings.seed = 7;
  settings.configFile = config;
  kw::Engine engine(settings);
  // The window systems must exist before the scene is loaded. Failure here gives the same exit
  // status as a missing display.
  if (!kw::createWindowSystems(engine)) return 2;
  kw::loadScene(engine.scene(), engine.resources(), "Scenes/Game");
  Run run{engine, out};

  run.seconds(1.5);
  run.shot("banner");

  QVManager* qv = QVManager::instance.get();
  AdsManager* ads = qv->adsManager.get();
  run.press("Game/MenuHome/bPlay");  // the first request only arms
  run.seconds(1.5);
  run.press("Game/MenuGame/bBack");
  run.seconds(0.5);
  run.shot("interstitial-countdown");
  if (auto* net = engine.system<kw::HouseAdNetwork>()) {
    // Long enough for the countdown to run out and the close button to take its place.
    run.seconds(5.0);
    run.shot("interstitial-close");
    // The ad has to be closed before the consent screens are opened. Without this network both the
    // picture and the closing are skipped.
    net->pressClose();
    run.seconds(0.5);
  }

  ads->DisplayGDPR();
  run.seconds(0.2);
  run.shot("consent-step1");
  // Refusing in the first step is what leads to the second, so all three steps can be pictured.
  run.press("ZezoDuvuz/GdprManager/Canvas/Step1/bS1No");
  run.seconds(0.2);
  run.shot("consent-step2");
  run.press("ZezoDuvuz/GdprManager/Canvas/Step2/bS2Next");
  run.press("ZezoDuvuz/GdprManager/Canvas/Step3/togAdsRow/togAds");
  run.seconds(0.2);
  run.shot("consent-step3");
  run.press("ZezoDuvuz/GdprManager/Canvas/Step3/bS3Accept");
  run.seconds(0.2);

  qv->rateManager->Show(true);
  // A star is chosen before the picture, so the dialog is shown with a rating in it.
  run.press("ZezoDuvuz/RateManager/Popup/Panel/Star4");
  run.seconds(0.2);
  run.shot("rate");
  run.press("ZezoDuvuz/RateManager/Popup/Panel/bLater");

  ads->ShowMediationDebugger();
  run.seconds(0.2);
  run.shot("mediation-debugger");
  run.press("MediationDebugger/Panel/Close");

  if (Ads* box = BaseManager::CROSSPROMO.get(); box && !server.empty()) {
    ads->HideBanner(true);
    box->Show();
    // Gives up after 600 rounds, which is 30 s of game time (600 * 0.05) and at least 3 s of real
    // time. Game time alone would pass too quickly, as the download and the decoder work in real
    // time. The picture is taken even if the box never appeared.
    for (int i = 0; i < 600 && !box->isShown(); ++i) {
      run.seconds(0.05);
      std::this_thread::sleep_for(std::chrono::milliseconds(5));  // the download and the decoder
    }
    run.seconds(1.3);
    run.shot("cross-promotion");
  }
  engine.shutdown();
  return 0;
}
