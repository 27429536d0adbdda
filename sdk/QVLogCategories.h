#pragma once
// Debug log categories of the SDK; a set of flags (0: none).
#include <cstdint>

namespace Quorvel::ZezoDuvuz {

enum class QVLogCategories : int32_t {
  GUResourceLoad = 1,  ///< resource loader lines
  GURequests = 2,      ///< server request lines
  ApplovinMax = 4,     ///< verbose logging of the ad-mediation SDK
};

inline bool hasFlag(QVLogCategories set, QVLogCategories flag) {
  return (static_cast<int32_t>(set) & static_cast<int32_t>(flag)) != 0;
}

}  // namespace Quorvel::ZezoDuvuz
