#pragma once
// The level number on a screen: the translated word for "level" and the saved level,
// written each time the screen shows and after a change of language.
#include <string>

#include "core/QVBehaviour.h"
#include "platform/Event.h"
#include "platform/ui/Text.h"

namespace Quorvel {

class LevelLabel : public QVBehaviour {
 public:
  kw::Ref<kw::Text> text;
  std::string key = "LEVEL";  ///< translation key of the word before the number

  void RefreshUI();

 protected:
  void start() override;
  void onEnable() override;

 private:
};

}  // namespace Quorvel
