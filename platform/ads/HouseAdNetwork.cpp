/*
 * Serves ads from a list of creatives read from the content, with more appended from a server if a
 * source is set. A full-screen ad unit goes from loading to ready or failed, then to showing and
 * back to idle; banners reload themselves on a timer. Events are raised from timers queued by
 * after() and run in processInput() on unscaled time, so a caller is not called back from inside
 * its own load or show. One full-screen ad can be up at a time, tracked by showingUnit_. Loads are
 * answered with an ad only once initializeSdk() has taken effect.
 */
#include "platform/ads/HouseAdNetwork.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "platform/Content.h"
#include "platform/Engine.h"
#include "platform/Json.h"
#include "platform/Log.h"
#include "platform/SystemRegistry.h"
#include "platform/ads/AdView.h"
#include "platform/net/HttpClient.h"
#include "platform/render/Image.h"
#include "platform/services/Browser.h"
#include "platform/ui/Button.h"
#include "platform/ui/Image.h"
#include "platform/ui/Navigation.h"
#include "platform/ui/Text.h"

namespace kw {

const char* adFormatName(AdFormat format) {
  switch (format) {
    case AdFormat::Interstitial:
      return "INTER";
    case AdFormat::Rewarded:
      return "REWARDED";
    case AdFormat::Banner:
      return "BANNER";
  }
  return "";
}

namespace {

const char* kNetwork = "House";

bool isWebAddress(const std::string& url) {
  auto starts = [&](const char* p) {
    std::string lower = url.substr(0, std::char_traits<char>::length(p));
    std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
    return lower == p;
  };
  return starts("http://") || starts("https://");
}

// Returns null after logging when the template is missing, so callers must test the result.
GameObject* instantiateView(Engine& engine, const std::string& path) {
  auto tmpl = engine.resources().load<Template>(path);
  if (!tmpl) {
    log::error("[HouseAds] no view template \"" + path + "\"");
    return nullptr;
  }
  return instantiate(engine.scene(), engine.resources(), *tmpl).root;
}

// The creative's texts, colour and picture into the view's parts; a view may lack any part.
void fillView(Engine& engine, AdView& view, const HouseCreative& c) {
  if (view.title) view.title->text = c.title;
  if (view.body) view.body->text = c.body;
  if (view.cta) view.cta->text = c.cta;
  Color color;
  // A colour that cannot be parsed leaves the old one. In the reused banner view that is the
  // colour of the creative before.
  if (view.background && parseColor(c.color, color)) view.background->color = color;
  if (view.picture) {
    std::shared_ptr<Sprite> sprite = c.image.empty() ? nullptr : engine.resources().load<Sprite>(c.image);
    view.picture->sprite = sprite;
    // An empty image name and a picture that fails to load end the same way: the picture's object
    // is switched off. It is switched on again when a later creative has one.
    view.picture->gameObject().setActive(sprite != nullptr);
  }
}

}  // namespace

KW_REGISTER_SYSTEM(HouseAdNetwork, 45) { engine.addSystem(std::make_unique<HouseAdNetwork>(engine)); }

// The seed is derived from the game's, so the same game seed gives the same draws for fills and
// display failures.
HouseAdNetwork::HouseAdNetwork(Engine& engine) : engine_(engine) {
  // Its own generator, so serving ads never shifts the game's random sequence.
  random_.setSeed(engine.random().seed() ^ 0x5eedad5u);
}

HouseAdNetwork::~HouseAdNetwork() = default;

void HouseAdNetwork::readSettings() {
  if (settingsSet_) return;
  // Set before reading, so a missing or broken settings file is not tried again.
  settingsSet_ = true;
  auto text = engine_.resources().readText("HouseAdNetwork");
  if (!text) return;
  std::string error;
  if (!fromJson(*text, settings_, &error)) log::error("[HouseAds] HouseAdNetwork: " + error);
}

// Once a list is set, even an empty one, initializeSdk() no longer reads the creatives from the
// content.
void HouseAdNetwork::setCreatives(std::vector<HouseCreative> creatives) { creatives_ = std::move(creatives); }

const std::vector<HouseCreative>& HouseAdNetwork::creatives() const {
  static const std::vector<HouseCreative> none;
  return creatives_ ? *creatives_ : none;
}

// The action does not run at once, even for a delay of 0 or less: it waits for processInput(). The
// sequence number keeps actions with the same due time in the order they were requested.
void HouseAdNetwork::after(float seconds, std::function<void()> fn) {
  timers_.push_back({engine_.time().unscaledTime + std::max(0.0f, seconds), ++timerSeq_, std::move(fn)});
}

void HouseAdNetwork::processInput(Engine& engine) {
  const double now = engine.time().unscaledTime;
  // Due timers in due order; those added meanwhile wait for the next frame.
  std::vector<Timer> due;
  // Due timers are moved out before any of them runs, because their actions call after() and would
  // otherwise change the list during the walk.
  for (auto it = timers_.begin(); it != timers_.end();) {
    if (it->due <= now + 1e-9) {
      due.push_back(std::move(*it));
      it = timers_.erase(it);
    } else {
      ++it;
    }
  }
  // Several zero-delay actions queued in one frame share a due time; the sequence number then
  // decides, so an ad's displayed event comes before its hidden event.
  std::stable_sort(due.begin(), due.end(),
                   [](const Timer& a, const Timer& b) { return a.due < b.due || (a.due == b.due && a.seq < b.seq); });
  for (auto& t : due)
    if (t.fn) t.fn();

  if (!showingUnit_.empty()) {
    if (!fullscreen_) {
      // The view went away under us (a scene change): the ad is over.
      close();
    } else if (AdView* view = fullscreenView()) {
      const Unit& u = units_[showingUnit_];
      const float length =
          u.format == AdFormat::Rewarded ? settings_.rewardedDuration : settings_.interstitialCountdown;
      // Measured from the moment of showing in unscaled time, so pausing or slowing the game does
      // not stop the countdown.
      const double left = length - (now - shownAt_);
      if (left <= 0.0) {
        // For an interstitial this is what allows closing. A rewarded ad was closable from the
        // start, and what it gains here is the reward.
        closable_ = true;
        if (u.format == AdFormat::Rewarded) rewardEarned_ = true;
      }
      if (view->countdown) {
        view->countdown->gameObject().setActive(left > 0.0);
        // Rounded up, so 2.7 seconds left shows 3, and the last fraction of a second still shows
        // 1.
        view->countdown->text = std::to_string(static_cast<int>(std::ceil(std::max(0.0, left))));
      }
      if (view->close) view->close->gameObject().setActive(closable_);
    }
  }
  if (debugger_) refreshDebugger();
}

// Drops the actions still waiting, and with them the events they would have raised.
void HouseAdNetwork::applicationQuit(Engine&) { timers_.clear(); }

void HouseAdNetwork::initializeSdk() {
  if (initializing_ || initialized_) return;
  initializing_ = true;
  readSettings();
  if (!creatives_) {
    // The list exists from here on even if the content has none, so server creatives have
    // somewhere to go.
    creatives_.emplace();
    if (auto text = engine_.resources().readText(settings_.creatives)) {
      CreativeList list;
      std::string error;
      if (fromJson(*text, list, &error))
        creatives_ = std::move(list.creatives);
      else
        log::error("[HouseAds] " + settings_.creatives + ": " + error);
    } else {
      log::warning("[HouseAds] no creatives at \"" + settings_.creatives + "\": every load fails");
    }
  }
  // Must come after the list is created, since the fetch returns without one.
  fetchServerCreatives();
  if (verbose_) log::info("[HouseAds] initialising for user " + userId_);
  after(settings_.initLatency, [this] {
    // Set before the event, so listeners already get the real consent state from
    // sdkConfiguration().
    initialized_ = true;
    onSdkInitialized.invoke(sdkConfiguration());
  });
}

// Works before or after initializeSdk(). Called earlier, it stores the address and the fetch
// starts during initialisation; called later, it fetches immediately.
void HouseAdNetwork::addCreativeSource(std::string url) {
  creativeSource_ = std::move(url);
  fetchServerCreatives();
}

void HouseAdNetwork::fetchServerCreatives() {
  HttpClient* http = engine_.system<HttpClient>();
  if (!http || creativeSource_.empty() || !creatives_) return;
  HttpRequest request;
  request.url = creativeSource_;
  http->send(std::move(request), [this](const HttpTransfer& t) {
    CreativeList list;
    // The transfer's failure is checked first, so the body is parsed only after a successful
    // reply. Any error leaves the present list untouched.
    std::string error =
        t.result().succeeded() ? "" : t.result().error + " (status " + std::to_string(t.result().status) + ")";
    if (error.empty() && !fromJson(t.result().body, list, &error)) error = "not a creative list: " + error;
    if (!error.empty()) {
      log::warning("[HouseAds] server creatives: " + error + "; serving the content's only");
      return;
    }
    // Server creatives join the content's instead of replacing them. Entries with another format
    // are dropped, because pickCreative() looks for these two names.
    for (HouseCreative& c : list.creatives)
      if (c.format == "fullscreen" || c.format == "banner") creatives_->push_back(std::move(c));
  });
}

AdSdkConfiguration HouseAdNetwork::sdkConfiguration() const {
  AdSdkConfiguration c;
  c.countryCode = settings_.countryCode;
  // Until initialisation is done the consent state stays Unknown, whatever the settings say.
  if (initialized_)
    c.consentDialogState = settings_.consentRulesApply ? AdSdkConfiguration::ConsentDialogState::Applies
                                                       : AdSdkConfiguration::ConsentDialogState::DoesNotApply;
  return c;
}

// Finds or creates the unit. The format of the first call sticks; a later call with the same id
// and another format does not change it. New ids also go into unitOrder_, which adUnits() relies
// on.
HouseAdNetwork::Unit& HouseAdNetwork::unit(const std::string& id, AdFormat format) {
  auto [it, fresh] = units_.try_emplace(id);
  if (fresh) {
    it->second.id = id;
    it->second.format = format;
    unitOrder_.push_back(id);
  }
  return it->second;
}

const HouseAdNetwork::Unit* HouseAdNetwork::findUnit(const std::string& id) const {
  auto it = units_.find(id);
  return it == units_.end() ? nullptr : &it->second;
}

AdUnitEvents& HouseAdNetwork::events(AdFormat format) {
  switch (format) {
    case AdFormat::Rewarded:
      return rewarded;
    case AdFormat::Banner:
      return banner;
    default:
      return interstitial;
  }
}

// Takes the fitting creatives in turn, with a counter for each format: with three that fit, a
// counter of 4 picks index 1. Interstitial and rewarded share the "fullscreen" creatives but
// rotate separately. A copy is returned, so it stays valid when server creatives make the list
// grow.
std::optional<HouseCreative> HouseAdNetwork::pickCreative(AdFormat format) {
  if (!creatives_) return std::nullopt;
  const std::string wanted = format == AdFormat::Banner ? "banner" : "fullscreen";
  std::vector<const HouseCreative*> fit;
  for (const auto& c : *creatives_)
    if (c.format == wanted) fit.push_back(&c);
  if (fit.empty()) return std::nullopt;
  return *fit[nextCreative_[format]++ % fit.size()];
}

AdInfo HouseAdNetwork::info(const Unit& u) const {
  AdInfo i;
  i.adUnitIdentifier = u.id;
  i.adFormat = adFormatName(u.format);
  i.networkName = kNetwork;
  i.networkPlacement = u.creative ? "house_" + u.creative->id : "";
  i.placement = u.placement;
  i.creativeIdentifier = u.creative ? u.creative->id : "";
  i.revenue = settings_.revenuePerImpression;
  return i;
}

void HouseAdNetwork::load(const std::string& adUnit, AdFormat format) {
  if (adUnit.empty()) return;
  Unit& u = unit(adUnit, format);
  // A repeated request is ignored without an event of its own; for a unit being loaded, the
  // pending answer serves both.
  if (u.state == "loading" || u.state == "ready" || u.state == "showing") return;
  u.state = "loading";
  ++u.loads;
  // The answer is drawn now so that the run is repeatable whatever else happens meanwhile.
  const bool filled = random_.value() < settings_.fillRate;
  // Picking here also moves the rotation on at request time, not when the answer arrives.
  std::optional<HouseCreative> creative = filled ? pickCreative(format) : std::nullopt;
  after(settings_.loadLatency, [this, adUnit, format, creative] {
    Unit& u = unit(adUnit, format);
    // A show() made too early has put the unit back to idle, and this answer is then dropped
    // without an event.
    if (u.state != "loading") return;
    // Initialisation is tested when the answer is due, so a load requested before it finished can
    // still succeed.
    if (creative && initialized_) {
      u.state = "ready";
      u.creative = creative;
      u.lastError.clear();
      events(format).onLoaded.invoke(adUnit, info(u));
    } else {
      u.state = "failed";
      AdError e{204, initialized_ ? "No Fill" : "SDK not initialized"};
      u.lastError = e.message;
      events(format).onLoadFailed.invoke(adUnit, e);
    }
  });
}

bool HouseAdNetwork::ready(const std::string& adUnit, AdFormat) const {
  const Unit* u = findUnit(adUnit);
  // While a full-screen ad is up, no unit counts as ready, even if its creative is loaded.
  return u && u->state == "ready" && showingUnit_.empty();
}

void HouseAdNetwork::show(const std::string& adUnit, AdFormat format) {
  Unit& u = unit(adUnit, format);
  // Every failure ends here: the unit goes to idle, so it has to be loaded again before the next
  // try, even if the cause was another ad on screen. The caller learns of it through
  // onDisplayFailed.
  auto fail = [this, &u, format](std::string why) {
    u.lastError = why;
    u.state = "idle";
    AdInfo i = info(u);
    std::string id = u.id;
    after(0.0f, [this, id, format, why, i] { events(format).onDisplayFailed.invoke(id, AdError{-23, why}, i); });
  };
  if (u.state != "ready" || !showingUnit_.empty())
    return fail(!showingUnit_.empty() ? "Another ad is showing" : "Ad not ready");
  // Drawn only after the state checks, so a call that could not succeed anyway does not use up a
  // random number.
  if (random_.value() < settings_.displayFailureRate) return fail("Display failed");
  GameObject* root = instantiateView(engine_, settings_.fullscreenView);
  AdView* view = root ? root->getComponentInChildren<AdView>(true) : nullptr;
  if (!view) {
    // A view without an AdView could be neither filled nor closed, so it is removed again.
    if (root) engine_.scene().destroy(root);
    return fail("No ad view");
  }
  u.state = "showing";
  ++u.impressions;
  showingUnit_ = adUnit;
  shownAt_ = engine_.time().unscaledTime;
  closable_ = false;
  rewardEarned_ = false;
  fullscreen_ = root;
  // The creative can be dereferenced because a unit becomes ready only together with one, and
  // close() clears it when the unit goes idle.
  fillView(engine_, *view, *u.creative);
  // Rewarded ads can be left at any time, without the reward.
  if (format == AdFormat::Rewarded) closable_ = true;
  if (view->close) {
    view->close->gameObject().setActive(closable_);
    view->close->onClick.add([this] { pressClose(); });
  }
  if (view->click) view->click->onClick.add([this, adUnit] { click(adUnit); });
  // Over everything: Escape presses its close button once that shows, and until then
  // neither Escape nor Enter reaches the screen under it.
  if (Navigation* nav = Navigation::of(engine_)) nav->addPanel(*root, view->close.get());
  // Copied now, because the ad may be closed and its creative cleared before the events run.
  const AdInfo i = info(u);
  after(0.0f, [this, adUnit, format, i] {
    events(format).onDisplayed.invoke(adUnit, i);
    events(format).onRevenuePaid.invoke(adUnit, i);
  });
}

bool HouseAdNetwork::pressClose() {
  // Refuses during an interstitial's countdown. processInput() calls close() directly when the
  // view has vanished, so that path is not held up.
  if (showingUnit_.empty() || !closable_) return false;
  close();
  return true;
}

void HouseAdNetwork::close() {
  if (showingUnit_.empty()) return;
  Unit& u = units_[showingUnit_];
  const AdFormat format = u.format;
  // Read now, since a following show() resets rewardEarned_ before the queued events run.
  const bool reward = format == AdFormat::Rewarded && rewardEarned_;
  // Must be taken before the creative is reset, or the events would carry empty creative fields.
  const AdInfo i = info(u);
  const std::string id = showingUnit_;
  u.state = "idle";
  u.creative.reset();
  // Cleared before the events are raised, so a listener of onHidden can show the next ad straight
  // away.
  showingUnit_.clear();
  if (fullscreen_) engine_.scene().destroy(fullscreen_.get());
  fullscreen_ = nullptr;
  after(0.0f, [this, id, format, reward, i] {
    // The reward comes before hidden, so a listener that settles the result on hidden already
    // knows about it.
    if (reward) events(format).onReceivedReward.invoke(id, i);
    events(format).onHidden.invoke(id, i);
  });
}

void HouseAdNetwork::click(const std::string& adUnit) {
  const Unit* u = findUnit(adUnit);
  if (!u || !u->creative) return;
  const AdInfo i = info(*u);
  const AdFormat format = u->format;
  if (isWebAddress(u->creative->link))
    openURL(engine_, u->creative->link);
  else
    log::warning("[HouseAds] creative " + u->creative->id + ": not a web address, nothing opened");
  // The click is reported even when the link was refused and nothing opened.
  after(0.0f, [this, adUnit, format, i] { events(format).onClicked.invoke(adUnit, i); });
}

// Presses the ad on screen, the full-screen one before the banner, and returns false when there is
// none.
bool HouseAdNetwork::pressAd() {
  if (!showingUnit_.empty()) {
    click(showingUnit_);
    return true;
  }
  if (bannerVisible()) {
    click(bannerUnit_);
    return true;
  }
  return false;
}

// -- banner --------------------------------------------------------------------------------

void HouseAdNetwork::createBanner(const std::string& adUnit) {
  if (adUnit.empty()) return;
  unit(adUnit, AdFormat::Banner);
  bannerUnit_ = adUnit;
  loadBanner(adUnit);
}

void HouseAdNetwork::setBannerPlacement(const std::string& adUnit, const std::string& placement) {
  // Creates the unit if needed, so the placement can be set before createBanner().
  unit(adUnit, AdFormat::Banner).placement = placement;
}

void HouseAdNetwork::loadBanner(const std::string& adUnit) {
  Unit& u = unit(adUnit, AdFormat::Banner);
  // No check of the current state, unlike load(), because a refresh has to replace a banner that
  // is ready. The old creative stays in the unit, and on screen, until a new one arrives, and also
  // when the load fails.
  u.state = "loading";
  ++u.loads;
  const bool filled = random_.value() < settings_.fillRate;
  std::optional<HouseCreative> creative = filled ? pickCreative(AdFormat::Banner) : std::nullopt;
  after(settings_.loadLatency, [this, adUnit, creative] {
    Unit& u = unit(adUnit, AdFormat::Banner);
    if (creative && initialized_) {
      u.state = "ready";
      u.creative = creative;
      u.lastError.clear();
      // A banner loaded while hidden earns no impression or revenue here; showBanner() counts it
      // when it appears.
      if (u.shown) {
        ++u.impressions;
        showBannerView(u);
      }
      banner.onLoaded.invoke(adUnit, info(u));
      if (u.shown) banner.onRevenuePaid.invoke(adUnit, info(u));
    } else {
      u.state = "failed";
      AdError e{204, "No Fill"};
      u.lastError = e.message;
      banner.onLoadFailed.invoke(adUnit, e);
    }
    // Banners refresh by themselves, failed or not.
    after(settings_.bannerRefresh, [this, adUnit] { loadBanner(adUnit); });
  });
}

void HouseAdNetwork::showBannerView(Unit& u) {
  // The view is built on first need and reused by later creatives. The click handler is added only
  // then, so refreshes do not stack up handlers, and it stays tied to the unit that built the
  // view.
  if (!banner_) {
    GameObject* root = instantiateView(engine_, settings_.bannerView);
    if (!root) return;
    banner_ = root;
    if (AdView* view = root->getComponentInChildren<AdView>(true); view && view->click) {
      std::string id = u.id;
      view->click->onClick.add([this, id] { click(id); });
    }
  }
  banner_->setActive(u.shown && u.creative);
  AdView* view = bannerView();
  if (!view || !u.creative) return;
  fillView(engine_, *view, *u.creative);
}

void HouseAdNetwork::showBanner(const std::string& adUnit) {
  Unit& u = unit(adUnit, AdFormat::Banner);
  u.shown = true;
  // Without a creative yet, the shown flag is enough: the pending load puts the banner on screen
  // when it is answered.
  if (u.creative) {
    showBannerView(u);
    // A banner coming back on screen is a new impression.
    ++u.impressions;
    const AdInfo i = info(u);
    after(0.0f, [this, adUnit, i] { banner.onRevenuePaid.invoke(adUnit, i); });
  }
}

void HouseAdNetwork::hideBanner(const std::string& adUnit) {
  Unit& u = unit(adUnit, AdFormat::Banner);
  u.shown = false;
  // The view is kept for the next showBanner(), and the refresh timer goes on while the banner is
  // hidden.
  if (banner_) banner_->setActive(false);
}

bool HouseAdNetwork::bannerVisible() const { return banner_ && banner_->activeSelf(); }

AdView* HouseAdNetwork::fullscreenView() const {
  return fullscreen_ ? fullscreen_->getComponentInChildren<AdView>(true) : nullptr;
}
AdView* HouseAdNetwork::bannerView() const { return banner_ ? banner_->getComponentInChildren<AdView>(true) : nullptr; }
AdDebuggerView* HouseAdNetwork::debuggerView() const {
  return debugger_ ? debugger_->getComponentInChildren<AdDebuggerView>(true) : nullptr;
}

// -- mediation debugger -------------------------------------------------------------------

std::vector<AdUnitState> HouseAdNetwork::adUnits() const {
  std::vector<AdUnitState> out;
  for (const std::string& id : unitOrder_) {
    // at() finds every id, because unit() adds to the map and to the order list together.
    const Unit& u = units_.at(id);
    out.push_back({u.id, u.format, u.state, u.lastError, u.loads, u.impressions});
  }
  return out;
}

void HouseAdNetwork::showMediationDebugger() {
  if (debugger_) return;
  GameObject* root = instantiateView(engine_, settings_.debuggerView);
  if (!root) return;
  debugger_ = root;
  if (AdDebuggerView* view = debuggerView(); view && view->close) {
    view->close->onClick.add([this] {
      if (debugger_) engine_.scene().destroy(debugger_.get());
      debugger_ = nullptr;
    });
    if (Navigation* nav = Navigation::of(engine_)) nav->addPanel(*root, view->close.get());
  }
  // Fills the text now, so the screen does not appear with the template's text until the next
  // processInput().
  refreshDebugger();
}

void HouseAdNetwork::refreshDebugger() {
  AdDebuggerView* view = debuggerView();
  if (!view || !view->list) return;
  // Rebuilt completely on each call, and processInput() calls it every frame while the screen is
  // open, so states and counts stay current. Consent has three states here: unset, given and
  // refused.
  std::string text = "<b>Network</b> House  " + std::string(initialized_ ? "initialised" : "not initialised") +
                     "\n<b>Consent</b> " + (consent_ ? (*consent_ ? "given" : "refused") : "unset") + "\n";
  if (unitOrder_.empty()) text += "\nNo ad unit.";
  for (const AdUnitState& s : adUnits()) {
    text += "\n<b>" + std::string(adFormatName(s.format)) + "</b> " + s.adUnitIdentifier + "\n  " + s.state +
            ", loads " + std::to_string(s.loads) + ", shown " + std::to_string(s.impressions);
    if (!s.lastError.empty()) text += "\n  <color=#E05050>last error: " + s.lastError + "</color>";
  }
  view->list->text = text;
}

}  // namespace kw
