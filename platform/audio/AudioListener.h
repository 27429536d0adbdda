#pragma once
// Where the player hears from, usually on the camera: sources are faded and panned
// against its transform. The first enabled listener is the one heard.
#include "platform/Component.h"

namespace kw {

class AudioSystem;

class AudioListener final : public Component {
 protected:
  void onEnable() override;
  void onDisable() override;

 private:
  friend class AudioSystem;
  AudioSystem* system_ = nullptr;
};

}  // namespace kw
