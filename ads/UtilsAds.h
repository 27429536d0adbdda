#pragma once
// The cross-promotion box's server companion: the identified GET requests under "ads/"
// (request a promotion, report its display and each click), each carrying the current
// promotion's identifiers once one arrived.
#include <functional>
#include <optional>
#include <string>

#include "platform/Json.h"
#include "sdk/BaseManager.h"

namespace Quorvel::ZezoDuvuz {

/// One promotion as the server sends it.
struct AdJson {
  std::optional<std::string> game_key;
  int game_id = 0;
  int video_id = 0;
  int device_id = 0;
  std::optional<std::string> link;   ///< the promoted game's store page
  std::optional<std::string> video;  ///< address of the promotion video
  std::optional<std::string> name;
  template <class V>
  void fields(V& v) {
    v("game_key", game_key);
    v("game_id", game_id);
    v("video_id", video_id);
    v("device_id", device_id);
    v("link", link);
    v("video", video);
    v("name", name);
  }
};

/// The server's envelope: the payload under "data".
template <class T>
struct ObjectJson {
  std::optional<T> data;
  template <class V>
  void fields(V& v) {
    v("data", data);
  }
};

class UtilsAds : public BaseManager {
 public:
  /// Receives the promotion, or null when none arrived.
  using OnComplete = std::function<void(const std::optional<AdJson>&)>;

  /// GET "request"; `action` hears the parsed promotion (null on failure). Without a game
  /// key nothing is sent and `action` is never called.
  void RequestAd(OnComplete action);
  void DisplayAd();
  void ClickAd();
  /// The identified URL of "ads/" + `action`, with the promotion's identifiers after it.
  std::string GetUrl(const std::string& action) const;

  /// The envelope's "data" read from `str`; null when `str` is not such an envelope.
  template <class T>
  static std::optional<T> JsonToObject(const std::string& str) {
    ObjectJson<T> envelope;
    if (!kw::fromJson(str, envelope)) return std::nullopt;
    return envelope.data;
  }
};

}  // namespace Quorvel::ZezoDuvuz
