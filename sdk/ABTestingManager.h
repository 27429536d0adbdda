#pragma once
// A/B testing: each install is assigned once and for all to the control group or one of
// the configured variants, each with the same probability. The sample text is the
// configuration's ABVersion, "-", and the trimmed variant name ("1-control"); it is stored
// under "QV_PLAYER_SAMPLE", reported with analytics and identified requests, and shown in
// the settings panel's version line. Development builds may force a sample for one run.
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "sdk/BaseManager.h"

namespace Quorvel::ZezoDuvuz {

class ABTestingManager : public BaseManager {
 public:
  static inline const std::string PLAYER_SAMPLE = "QV_PLAYER_SAMPLE";

  /// The player's sample, drawn on the first call of the install ("" with no test set up).
  std::string GetPlayerSample();
  /// Whether the sample is `a` with the version prefix added; cached per `a`.
  bool IsPlayerSample(const std::string& a);
  /// Whether the sample belongs to the current ABVersion and contains `a`.
  bool IsPlayerSampleContains(const std::string& a);
  /// Whether a sample was ever stored (also "").
  bool IsSample() const;
  static bool ABSamplesContain(const std::vector<std::string>& abSamples, const std::string& test);

 protected:
  void awake() override;
  void start() override;

 private:
  std::string GetSample() const;
  void SetSample(const std::optional<std::string>& sample);
  std::string ConvertSample(const std::string& sample, bool allVersion) const;
  std::vector<std::string> GetABSamples() const;
  float GetABPercent() const;
  void GenerateSample();
  int ABVersion() const;

  std::map<std::string, bool> _results;
  std::optional<std::string> _sample;
};

}  // namespace Quorvel::ZezoDuvuz
