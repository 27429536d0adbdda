/*
 * Assigns the install to a test group and answers questions about it. The first GetPlayerSample
 * call makes GenerateSample draw and store a group if none is stored, then caches the result for
 * the run; IsPlayerSample and IsPlayerSampleContains go through it. ABVersion is part of the
 * stored text, so a group drawn under another version no longer matches the current one's names.
 */
#include "sdk/ABTestingManager.h"

#include <algorithm>

#include "platform/ComponentRegistry.h"
#include "platform/Engine.h"
#include "platform/Log.h"
#include "sdk/QVConfig.h"
#include "sdk/QVManager.h"

namespace Quorvel::ZezoDuvuz {

namespace {
std::string trim(const std::string& s) {
  const char* ws = " \t\n\r\f\v";
  const size_t first = s.find_first_not_of(ws);
  if (first == std::string::npos) return "";
  return s.substr(first, s.find_last_not_of(ws) - first + 1);
}
}  // namespace

void ABTestingManager::awake() { BaseManager::awake(); }

void ABTestingManager::start() {
  QVManager* qv = qvManager();
  if (qv && qv->qvConfig && qv->qvConfig->ABDebugLog) kw::log::info("[AB Testing] : " + GetPlayerSample());
}

int ABTestingManager::ABVersion() const {
  QVManager* qv = qvManager();
  return qv && qv->qvConfig ? qv->qvConfig->ABVersion : 1;
}

std::string ABTestingManager::GetSample() const { return engine().preferences().getString(PLAYER_SAMPLE, ""); }

void ABTestingManager::SetSample(const std::optional<std::string>& sample) {
  kw::Preferences& prefs = engine().preferences();
  // No value removes the key, whereas an empty text is stored; IsSample tells the two apart.
  if (!sample) {
    if (prefs.hasKey(PLAYER_SAMPLE)) prefs.deleteKey(PLAYER_SAMPLE);
    return;
  }
  prefs.setString(PLAYER_SAMPLE, *sample);
}

bool ABTestingManager::IsSample() const { return engine().preferences().hasKey(PLAYER_SAMPLE); }

std::string ABTestingManager::ConvertSample(const std::string& sample, bool allVersion) const {
  if (allVersion) return trim(sample);
  // With ABVersion 2, " fast " becomes "2-fast".
  return std::to_string(ABVersion()) + "-" + trim(sample);
}

std::vector<std::string> ABTestingManager::GetABSamples() const {
  QVManager* qv = qvManager();
  if (!qv || !qv->qvConfig || qv->qvConfig->ABSamples.empty()) return {};
  // Control is added here, so two configured variants give three candidates.
  std::vector<std::string> out{ConvertSample("control", false)};
  for (const std::string& name : qv->qvConfig->ABSamples) out.push_back(ConvertSample(name, false));
  return out;
}

// GenerateSample calls this only after finding candidates; an empty list would give infinity.
float ABTestingManager::GetABPercent() const { return 1.0f / static_cast<float>(GetABSamples().size()); }

void ABTestingManager::GenerateSample() {
  // A stored sample is kept whatever the configuration now says; even a stored empty one is not
  // redrawn.
  if (IsSample()) return;
  const std::vector<std::string> candidates = GetABSamples();
  std::string result;
  if (!candidates.empty()) {
    // Drawn in [0, 1): with r = 1 exactly the single-precision last bound (n x 1/n, which
    // rounds to 1) would match no candidate and leave the install outside the test.
    const float r = std::min(engine().random().value(), 0.99999994f);
    const float percent = GetABPercent();
    for (size_t i = 0; i < candidates.size(); ++i) {
      // Three candidates get the bounds 1/3, 2/3 and 1, so r = 0.5 fails the first and picks
      // candidates[1].
      const float bound = percent * static_cast<float>(i + 1);
      if (r < bound) {
        result = candidates[i];
        break;
      }
    }
  }
  SetSample(result);
}

std::string ABTestingManager::GetPlayerSample() {
  if (_sample) return *_sample;
  GenerateSample();
  _sample = GetSample();
  QVManager* qv = qvManager();
  // The forced sample replaces the cached value alone; the stored draw stays and returns on a run
  // without forcing.
  if (engine().app().isDevelopment() && qv && qv->qvConfig && !qv->qvConfig->ABForcedSample.empty())
    _sample = ConvertSample(qv->qvConfig->ABForcedSample, false);
  return *_sample;
}

bool ABTestingManager::IsPlayerSample(const std::string& a) {
  auto it = _results.find(a);
  if (it == _results.end()) it = _results.emplace(a, GetPlayerSample() == ConvertSample(a, false)).first;
  return it->second;
}

bool ABTestingManager::IsPlayerSampleContains(const std::string& a) {
  const std::string sample = GetPlayerSample();
  const std::string prefix = std::to_string(ABVersion()) + "-";
  // The dash in the prefix keeps version 1 from accepting "10-fast".
  if (sample.rfind(prefix, 0) != 0) return false;
  return sample.find(a) != std::string::npos;
}

bool ABTestingManager::ABSamplesContain(const std::vector<std::string>& abSamples, const std::string& test) {
  return std::find(abSamples.begin(), abSamples.end(), test) != abSamples.end();
}

KW_REGISTER_COMPONENT(ABTestingManager) {}

}  // namespace Quorvel::ZezoDuvuz
