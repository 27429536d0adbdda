#pragma once
// The cross-promotion box: fetches one promotion of another of the maker's games from the
// game server, plays its video in a box when asked, reports the display and each click,
// and opens the promoted game's store page on a click. The SDK managers find it on
// creation. Hidden, the box waits far off screen.
#include <optional>

#include "ads/UtilsAds.h"
#include "platform/GameObject.h"
#include "sdk/BaseManager.h"

namespace kw {
class Button;
class RawImage;
class Text;
class VideoPlayer;
}  // namespace kw

namespace Quorvel::ZezoDuvuz {

class Ads : public BaseManager {
 public:
  kw::Ref<UtilsAds> utilsAds;
  kw::Ref<kw::VideoPlayer> videoPlayer;
  kw::Ref<kw::RawImage> view;
  kw::Ref<kw::Text> nameGame;
  kw::Ref<kw::Button> button;
  std::optional<AdJson> ad;  ///< the current promotion; null until one arrived

  /// Shows the box once the video is ready (at once when it already is, on the next frame).
  void Show();
  void Hide();
  /// Shows the box and starts the video now.
  void Play();
  bool isShown() const { return _shown; }

 protected:
  void awake() override;
  void start() override;
  void update() override;

 private:
  void RequestAd();
  void OnAd(const std::optional<AdJson>& promotion);
  void MoveOffScreen();

  bool _willShow = false;
  bool _needRequesting = true;
  bool _shown = false;
};

}  // namespace Quorvel::ZezoDuvuz
