#pragma once
// Application and device information as the game and SDK read it.
#include <cstdint>
#include <string>

namespace kw {

enum class InstallMode { Store, DeveloperBuild, Editor };
enum class Reachability { NotReachable, ViaCarrierData, ViaLocalArea };

struct AppInfo {
  std::string version = KW_VERSION;
  std::string identifier = "com.quorvel.knitwalk";  ///< package identifier
  std::string productName = "Knitwalk";
  std::string installerName = "manual";  ///< desktop builds are installed by hand
  InstallMode installMode = KW_STORE_BUILD ? InstallMode::Store : InstallMode::DeveloperBuild;
  std::string systemLanguage = "English";  ///< one of the names of `languageFromLocale`
  std::string deviceUniqueIdentifier;      ///< created once per install, then kept
  /// A desktop has no advertising identifier: a random one is made per install and kept,
  /// apart from the device identifier. Empty until first requested.
  std::string advertisingIdentifier;
  std::string deviceModel;
  std::string operatingSystem;
  int systemMemoryMB = 0;
  int processorCount = 0;
  int processorFrequencyMHz = 0;
  std::string processorType;
  Reachability internetReachability = Reachability::ViaLocalArea;

  bool isDevelopment() const { return installMode != InstallMode::Store; }
};

/// True when the program runs from an installed copy (its content in ../share/knitwalk
/// beside its folder): such a copy is a player's, a store build whatever it was compiled as.
bool runsFromInstall();
/// Fills the device fields from the OS; the identifier comes from (or is written to)
/// `identifierFile` inside the user's data directory. An installed copy gets the store's
/// install mode (runsFromInstall).
void readDeviceInfo(AppInfo& info, const std::string& identifierFile);
/// The 32-hex-digit identifier stored in `file`, or a new random one written there ("":
/// not kept).
std::string readOrCreateIdentifier(const std::string& file);
/// "fr_FR.UTF-8" -> "French"; unknown or "C" locales give "English".
std::string languageFromLocale(std::string_view locale);

}  // namespace kw
