#pragma once
// The advertising identifier, asked for asynchronously as on a phone. A desktop has none, so
// it is a random one made once per install and kept in the data folder ("advertising-id").
#include <functional>
#include <string>

namespace kw {

class Engine;

/// Answers on a following frame, with tracking off and no error.
using AdvertisingIdReply = std::function<void(std::string id, bool tracking, std::string error)>;
void requestAdvertisingIdentifier(Engine& engine, AdvertisingIdReply reply);

}  // namespace kw
