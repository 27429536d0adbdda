#pragma once
// The rate-this-game dialog: five stars, "later" and "rate". Rating opens the store page
// of the configured store address with this application's store identifier. A forced show
// always opens it; otherwise it opens only for a player who has not rated yet.
#include <string>
#include <vector>

#include "platform/GameObject.h"
#include "sdk/BaseManager.h"

namespace kw {
class Button;
class Image;
class Text;
}  // namespace kw

namespace Quorvel::ZezoDuvuz {

class RateManager : public BaseManager {
 public:
  /// Preferences key set once the player rated; a rated player is not asked again.
  static inline const std::string RATED = "QV_RATED";

  kw::Ref<kw::GameObject> popup;  ///< the dialog; active exactly while it is open
  std::vector<kw::Ref<kw::Button>> stars;
  kw::Ref<kw::Button> bLater;
  kw::Ref<kw::Button> bRate;
  kw::Ref<kw::Text> tTitle;  ///< "[GAME]" in it becomes the product name
  /// Store page address; this platform's store identifier is appended.
  std::string storeUrl = "https://play.google.com/store/apps/details?id=";

  /// The dialog is open; the ads controller shows no interstitial meanwhile.
  bool IsShow() const;
  /// Opens the dialog: `force` ignores whether the player already rated.
  void Show(bool force);
  void OnGameFinished(bool levelComplete);

  int rating() const { return _rating; }
  /// Store identifiers given to the dialog on the first frame ("" until then).
  const std::string& otherStoreId() const { return _otherStoreId; }
  const std::string& storeId() const { return _storeId; }

 protected:
  void awake() override;
  void start() override;

 private:
  void SetRating(int rating);
  void ReplaceProductName();
  void Rate();
  void Close();

  int _rating = 0;  ///< stars chosen, 0 for none
  std::string _otherStoreId;
  std::string _storeId;
};

}  // namespace Quorvel::ZezoDuvuz
