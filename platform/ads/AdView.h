#pragma once
// The pieces of an ad's screen that the house-ad network fills: the creative (backdrop
// colour, picture, texts), the countdown and the close button. The layout is content.
#include "platform/Component.h"
#include "platform/Object.h"

namespace kw {

class Image;
class Text;
class Button;

class AdView : public Component {
 public:
  Ref<Image> background;  ///< takes the creative's colour
  Ref<Image> picture;     ///< the creative's picture; hidden without one
  Ref<Text> title;
  Ref<Text> body;
  Ref<Text> cta;
  Ref<Text> countdown;  ///< seconds left; hidden once the ad can be closed
  Ref<Button> close;    ///< appears when the countdown ends (rewarded: at once)
  Ref<Button> click;    ///< the creative itself: opens the advertiser's address
};

/// The mediation debugger: one text listing the ad units, and a close button.
class AdDebuggerView : public Component {
 public:
  Ref<Text> list;
  Ref<Button> close;
};

}  // namespace kw
