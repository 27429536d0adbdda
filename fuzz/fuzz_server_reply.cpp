// Replies of the game server as the client reads them: the cross-promotion envelope and the
// house-ad creative list. Whatever arrives, parsing ends, and every address the client would
// hand to the browser passes the address check only if it is a plain web or mail address.
#include <cmath>

#include "FuzzSupport.h"
#include "ads/UtilsAds.h"
#include "platform/UrlCheck.h"
#include "platform/ads/HouseAdNetwork.h"
#include "platform/render/ColorField.h"

namespace {

bool startsWithScheme(std::string_view url) {
  auto has = [&](std::string_view scheme) {
    if (url.size() < scheme.size()) return false;
    for (size_t i = 0; i < scheme.size(); ++i)
      if (std::tolower(static_cast<unsigned char>(url[i])) != scheme[i]) return false;
    return true;
  };
  return has("http://") || has("https://") || has("mailto:");
}

void address(const std::string& url) {
  std::string why;
  if (!kw::checkUrl(url, why)) {
    fuzz::check(!why.empty(), "a refused address says why");
    return;
  }
  fuzz::check(url.size() <= kw::kMaxUrlLength, "an accepted address is not over-long");
  fuzz::check(startsWithScheme(url), "an accepted address is http, https or mailto");
  for (unsigned char c : url) fuzz::check(c > 0x20 && c != 0x7f, "an accepted address has no control or space");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::quiet();
  const std::string body(fuzz::text(data, size));

  if (auto ad = Quorvel::ZezoDuvuz::UtilsAds::JsonToObject<Quorvel::ZezoDuvuz::AdJson>(body))
    if (ad->link) address(*ad->link);

  kw::CreativeList list;
  if (kw::fromJson(body, list))
    for (const kw::HouseCreative& c : list.creatives) {
      address(c.link);
      kw::Color color;
      if (kw::parseColor(c.color, color))
        for (int i = 0; i < 4; ++i) fuzz::check(std::isfinite(color[i]), "a parsed colour is finite");
    }
  return 0;
}
