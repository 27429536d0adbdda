#pragma once
// Translates one text widget: the text it holds in the layout is its key. Translated on
// creation and at every language change while it lives.
#include <string>

#include "platform/Object.h"
#include "platform/ui/Text.h"
#include "sdk/BaseManager.h"

namespace Quorvel::ZezoDuvuz {

class I18nElement : public BaseManager {
 public:
  bool usingRichText = false;  ///< the widget renders markup (its `richText` is on)

  void UpdateText();
  const std::string& key() const { return _key; }

 protected:
  void awake() override;
  void OnDestroyNotQuitting() override;

 private:
  std::string _key;
  kw::Ref<kw::Text> _text;
};

}  // namespace Quorvel::ZezoDuvuz
