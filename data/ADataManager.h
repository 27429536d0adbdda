#pragma once
// The gateway through which the game and the SDK persist values: every caller's key becomes
// prefix + key + version in the preferences store; booleans are stored as 1/0, objects and
// arrays as compact JSON. Nothing is cached: every read goes to the store.
#include <algorithm>
#include <climits>
#include <string>
#include <string_view>
#include <vector>

#include "core/QVBehaviour.h"
#include "platform/Json.h"
#include "platform/Log.h"
#include "platform/Preferences.h"

namespace Quorvel {

/// a + b held to the range of int: a stored counter stops at the largest value instead of
/// wrapping round to a negative one.
inline int AddSaturated(int a, long long b) {
  return static_cast<int>(std::clamp<long long>(static_cast<long long>(a) + b, INT_MIN, INT_MAX));
}

class ADataManager : public QVBehaviour {
 public:
  explicit ADataManager(std::string p = "", int v = 1) : _version(v), _prefix(std::move(p)) {}

  std::string GetKey(std::string_view key) const { return _prefix + std::string(key) + std::to_string(_version); }
  bool HasKey(std::string_view key) const { return prefs().hasKey(GetKey(key)); }
  void DeleteKey(std::string_view key) { prefs().deleteKey(GetKey(key)); }
  /// Empties the whole store, other stores' keys included, only when forced.
  void DeleteAll(bool forceDeletion = false) {
    if (forceDeletion) prefs().deleteAll();
  }
  void ForceSave() { prefs().save(); }

  int GetInt(std::string_view key, int defaultValue = 0) const { return prefs().getInt(GetKey(key), defaultValue); }
  void SetInt(std::string_view key, int value) { prefs().setInt(GetKey(key), value); }
  /// True exactly when the stored integer is 1.
  bool GetBool(std::string_view key, bool defaultValue = false) const {
    return prefs().getInt(GetKey(key), defaultValue ? 1 : 0) == 1;
  }
  void SetBool(std::string_view key, bool value) { prefs().setInt(GetKey(key), value ? 1 : 0); }
  float GetFloat(std::string_view key, float defaultValue = 0.0f) const {
    return prefs().getFloat(GetKey(key), defaultValue);
  }
  void SetFloat(std::string_view key, float value) { prefs().setFloat(GetKey(key), value); }
  std::string GetString(std::string_view key, std::string_view value = "") const {
    return prefs().getString(GetKey(key), value);
  }
  void SetString(std::string_view key, std::string_view value) { prefs().setString(GetKey(key), value); }

  /// The stored JSON text (or `value` when absent) read into a T. A stored text that does
  /// not hold a T is reported with its key and answered with `value`'s reading, so that a
  /// damaged entry cannot stop the game.
  template <class T>
  T GetObject(std::string_view key, std::string_view value = "{}") const {
    const std::string stored = GetString(key, value);
    T out{};
    std::string error;
    if (kw::fromJson(stored, out, &error)) return out;
    kw::log::error("data: the value under " + GetKey(key) + " is not valid here (" + error + "); using the default",
                   this);
    T fallback{};
    kw::fromJson(value, fallback);
    return fallback;
  }
  template <class T>
  void SetObject(std::string_view key, const T& value) {
    SetString(key, kw::toJson(value));
  }
  template <class T>
  std::vector<T> GetArray(std::string_view key, std::string_view value = "[]") const {
    return GetObject<std::vector<T>>(key, value);
  }
  template <class T>
  void SetArray(std::string_view key, const std::vector<T>& value) {
    SetObject(key, value);
  }

 protected:
  kw::Preferences& prefs() const;

 private:
  const int _version;
  const std::string _prefix;
};

}  // namespace Quorvel
