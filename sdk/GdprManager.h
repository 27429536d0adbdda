#pragma once
// The data-privacy consent dialog: three steps on one canvas. Step 1 accepts everything or
// declines; step 2 explains and accepts everything or goes on; step 3 sets the analytics
// and personalised-ads consents apart, with the ad partners' privacy pages one tap away.
// The answers are stored in the SDK data; the ads controller passes the ads consent on.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/Content.h"
#include "platform/GameObject.h"
#include "sdk/BaseManager.h"

namespace kw {
class Button;
class Toggle;
class Text;
}  // namespace kw

namespace Quorvel::ZezoDuvuz {

class GdprManager : public BaseManager {
 public:
  struct Privacy {
    std::string label;
    std::string link;  ///< the partner's privacy policy
    bool display = true;
    Privacy(std::string label, std::string link, bool display)
        : label(std::move(label)), link(std::move(link)), display(display) {}
  };

  kw::Ref<kw::GameObject> canvas;
  std::shared_ptr<kw::Template> pfBPrivacy;  ///< one partner row: a button with a label
  kw::Ref<kw::GameObject> gridPrivacies;
  kw::Ref<kw::GameObject> step1, step2, step3;
  kw::Ref<kw::Button> bS1Accept, bS1No;
  kw::Ref<kw::Button> bS2Accept, bS2Next;
  kw::Ref<kw::Button> bS3Accept, bS3Back;
  kw::Ref<kw::Toggle> togAnalytics, togAds;
  std::vector<kw::Ref<kw::Text>> texts;  ///< "[GAME]" in them becomes the product name
  std::vector<Privacy> privacies;

  GdprManager();
  /// Opens the dialog at step 1; `action` runs once when it closes, whichever way.
  void Show(std::function<void()> action);
  bool isOpen() const { return canvas && canvas->activeSelf(); }

 protected:
  void awake() override;

 private:
  void ShowStep(kw::GameObject* step);
  void ShowStep2() { ShowStep(step2.get()); }
  void ShowStep3() { ShowStep(step3.get()); }
  void HideAllSteps();
  void Accept();
  void Confirm();
  void Close();
  void InitPrivacies();
  void ReplaceProductName();
  std::function<void()> _action;
};

}  // namespace Quorvel::ZezoDuvuz
