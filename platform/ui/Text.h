#pragma once
// A text label in the element's rectangle: size in canvas units, colour, alignment, word
// wrap at the rectangle's width, and rich text markup (see RichText.h) unless switched off.
// Texts do not catch the finger by default, so labels never block the buttons under them.
#include <string>

#include "platform/ui/Graphic.h"
#include "platform/ui/RichText.h"
#include "platform/ui/TextAnchor.h"

namespace kw {

class Text : public Graphic {
 public:
  Text() {
    color = Color(0.196f, 0.196f, 0.196f, 1.0f);
    raycastTarget = false;
  }

  std::string text;        ///< UTF-8
  float fontSize = 40.0f;  ///< units (reference pixels)
  TextAnchor alignment = TextAnchor::UpperLeft;
  bool bold = false;
  bool richText = true;
  bool wrap = true;          ///< break lines at the rectangle's width
  float lineSpacing = 1.0f;  ///< multiple of the font's line height

  /// The styled runs the label draws (markup resolved when richText is on).
  std::vector<TextRun> runs() const;
  /// Width and height of the text in units, laid out without wrapping.
  glm::vec2 preferredSize() const;

  void populate(DrawList2D& list, const GraphicPlacement& at) const override;

 protected:
  bool drawnChanged() const override;
  void rememberDrawn() override;

 private:
  /// The fields of the last drawn label (the shaping below may be older: it waits for an
  /// area to draw in).
  struct Drawn {
    std::string text;
    float fontSize = 0, lineSpacing = 0;
    TextAnchor alignment = TextAnchor::UpperLeft;
    bool bold = false, richText = false, wrap = false;
    bool operator==(const Drawn&) const = default;
  };
  Drawn drawn_;
  /// The glyph quads of the last shaping, in units from the rectangle's bottom-left
  /// corner, with what they were shaped from: a label is shaped again only when one of
  /// these changes, so steady frames neither parse markup nor allocate.
  struct Shaped {
    bool valid = false;
    std::string text;
    float fontSize = 0, lineSpacing = 0;
    TextAnchor alignment = TextAnchor::UpperLeft;
    bool bold = false, richText = false, wrap = false;
    Color color{0.0f};
    glm::vec2 size{0.0f};         ///< units
    uint64_t fontGeneration = 0;  ///< Font::layoutGeneration() at shaping
    std::vector<UiQuad> quads;
  };
  bool shapedMatches(glm::vec2 size) const;
  void shape(glm::vec2 size) const;
  mutable Shaped shaped_;
};

}  // namespace kw
