#pragma once
// Short lines for the people working on the game, drawn over everything at the top of the
// screen: where a bug report went, a content file that does not load. Each line has a key,
// so its owner replaces or clears it; a line may also fade after some seconds of clock
// time. The state dump lists the lines shown ("overlay").
#include <string>
#include <vector>

#include "platform/EngineSystem.h"

namespace kw {

class Overlay final : public EngineSystem {
 public:
  /// Shows `text` under `key`, replacing that key's line; `seconds` > 0: for that long.
  void show(const std::string& key, const std::string& text, double seconds = 0);
  void clear(const std::string& key);
  /// Clears every line whose key starts with `prefix`.
  void clearPrefix(const std::string& prefix);
  std::vector<std::string> lines() const;

  void render(Engine& engine) override;
  void dumpState(Engine& engine, DumpMoment moment, StateParts& parts) override;

  /// The engine's overlay, added on first use.
  static Overlay& of(Engine& engine);

 private:
  struct Line {
    std::string key;
    std::string text;
    double until = 0;  ///< unscaled s; 0: until cleared
  };
  std::vector<Line> lines_;
  double now_ = 0;
};

}  // namespace kw
