/*
 * Runs the rating dialog from button callbacks wired in awake. Show clears the choice, a star
 * click stores a new count through SetRating, and the rate button saves the rated flag, opens the
 * store page and closes the popup. The store identifiers are copied from the configuration in
 * start. A completed level asks for an unforced show, which the saved flag suppresses.
 */
#include "sdk/RateManager.h"

#include "platform/ComponentRegistry.h"
#include "platform/Engine.h"
#include "platform/Log.h"
#include "platform/services/Browser.h"
#include "platform/ui/Button.h"
#include "platform/ui/Image.h"
#include "platform/ui/Navigation.h"
#include "platform/ui/Text.h"
#include "sdk/QVManager.h"

namespace Quorvel::ZezoDuvuz {

namespace {
const kw::Color kStarOn{1.0f, 0.73f, 0.0f, 1.0f};
const kw::Color kStarOff{0.81f, 0.85f, 0.86f, 1.0f};
}  // namespace

void RateManager::awake() {
  BaseManager::awake();
  if (popup) popup->setActive(false);
  ReplaceProductName();
  // The index is captured by value, so each star keeps its own number: index 0 gives rating 1,
  // index 4 gives 5. An empty slot is skipped without shifting the stars after it.
  for (size_t i = 0; i < stars.size(); ++i)
    if (stars[i]) stars[i]->onClick.add(*this, [this, i] { SetRating(static_cast<int>(i) + 1); });
  if (bLater) bLater->onClick.add(*this, [this] { Close(); });
  if (bRate) bRate->onClick.add(*this, [this] { Rate(); });
  // On a desktop Escape is "later" and Enter rates (once a star is chosen).
  if (kw::Navigation* nav = kw::Navigation::of(engine()); nav && popup) {
    nav->addPanel(*popup, bLater.get());
    if (bRate) nav->addMainButton(*popup, *bRate);
  }
}

void RateManager::start() {
  QVManager* qv = qvManager();
  // With the rate box switched off the identifiers stay empty, and a forced show followed by Rate
  // falls back to the application identifier.
  if (!qv || !qv->qvConfig || !qv->qvConfig->RateBoxShow) return;
  _otherStoreId = qv->qvConfig->appleId;
  _storeId = qv->qvConfig->GetAndroidId();
}

void RateManager::ReplaceProductName() {
  if (!tTitle) return;
  const std::string& product = engine().app().productName;
  std::string& s = tTitle->text;
  // The search resumes behind the inserted name, so a product name that itself contains "[GAME]"
  // cannot loop forever. The 6 is the length of the token.
  for (size_t at = s.find("[GAME]"); at != std::string::npos; at = s.find("[GAME]", at + product.size()))
    s.replace(at, 6, product);
}

bool RateManager::IsShow() const { return popup && popup->activeSelf(); }

void RateManager::Show(bool force) {
  // An open dialog is left alone even when forced, so the stars already chosen are not reset.
  if (!popup || IsShow()) return;
  if (!force && engine().preferences().getInt(RATED) != 0) return;
  SetRating(0);
  popup->setActive(true);
  ReplaceProductName();  // the title is translated when the dialog first shows
}

void RateManager::OnGameFinished(bool levelComplete) {
  QVManager* qv = qvManager();
  if (qv && qv->qvConfig && qv->qvConfig->RateBoxShow && levelComplete) Show(false);
}

void RateManager::SetRating(int rating) {
  _rating = rating;
  // Rating 3 lights indexes 0 to 2 and greys the rest. Rating 0 greys them all and disables the
  // rate button.
  for (size_t i = 0; i < stars.size(); ++i)
    if (stars[i])
      if (auto* image = stars[i]->gameObject().getComponent<kw::Image>())
        image->color = static_cast<int>(i) < rating ? kStarOn : kStarOff;
  if (bRate) bRate->interactable = rating > 0;
}

void RateManager::Rate() {
  // Same rule as the disabled button: without a star, neither the flag is set nor the store
  // opened.
  if (_rating <= 0) return;
  engine().preferences().setInt(RATED, 1);
  const std::string id = _storeId.empty() ? engine().app().identifier : _storeId;
  kw::openURL(engine(), storeUrl + id);
  Close();
}

void RateManager::Close() {
  // Closing leaves RATED untouched, so after "later" the next completed level can open the dialog
  // again.
  if (popup) popup->setActive(false);
}

KW_REGISTER_COMPONENT(RateManager) {
  type.field("popup", &RateManager::popup)
      .field("stars", &RateManager::stars)
      .field("bLater", &RateManager::bLater)
      .field("bRate", &RateManager::bRate)
      .field("tTitle", &RateManager::tTitle)
      .field("storeUrl", &RateManager::storeUrl);
}

}  // namespace Quorvel::ZezoDuvuz
