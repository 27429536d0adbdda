#pragma once
// The session upload's wire format: the application record with its nested session, as
// the game writes it. Checks member types (unset strings may be null); extra members are
// allowed so that a newer game still reaches an older server.
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

namespace server {

/// Deepest nesting accepted before parsing: the format needs 4 levels, and a bound keeps a
/// hostile body from costing more than its size.
constexpr int kMaxJsonDepth = 16;

/// Parses `body` without throwing; on failure returns false and says why in `error`.
bool parseJson(std::string_view body, nlohmann::json& out, std::string& error);
/// "" when `app` is a valid upload, else the first fault with its member path.
std::string validateSessionUpload(const nlohmann::json& app);

}  // namespace server
