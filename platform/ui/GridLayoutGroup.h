#pragma once
// Places the active children of its element in a grid of equal cells, left to right and
// then top to bottom, starting at the upper left. The children's anchors, pivot-relative
// position and size are set by the grid at every layout.
#include <glm/glm.hpp>
#include <vector>

#include "platform/Component.h"
#include "platform/ui/RectTransform.h"
#include "platform/ui/TextAnchor.h"

namespace kw {

class GridLayoutGroup : public Component {
 public:
  enum class Constraint { Flexible, FixedColumnCount, FixedRowCount };

  glm::vec2 cellSize{100.0f};                    ///< units
  glm::vec2 spacing{0.0f};                       ///< units between cells
  glm::vec4 padding{0.0f};                       ///< units: left, right, top, bottom
  Constraint constraint = Constraint::Flexible;  ///< Flexible: as many columns as fit
  int constraintCount = 2;
  TextAnchor childAlignment = TextAnchor::UpperLeft;  ///< where the block of cells sits

  /// Columns used for `childCount` children inside a rectangle `width` units wide.
  int columnsFor(int childCount, float width) const;
  /// Sets the placement of `children` (in order) inside the parent rectangle `size`.
  void arrange(const std::vector<RectTransform*>& children, glm::vec2 size) const;

 protected:
  void onEnable() override;
  void onDisable() override;

 private:
  friend class UiSystem;
  /// The fields as of the last layout, to tell whether the cells must be placed again.
  struct Seen {
    glm::vec2 cellSize{0.0f}, spacing{0.0f};
    glm::vec4 padding{0.0f};
    Constraint constraint = Constraint::Flexible;
    int constraintCount = 0;
    TextAnchor childAlignment = TextAnchor::UpperLeft;
    bool operator==(const Seen&) const = default;
  };
  Seen seenNow() const { return {cellSize, spacing, padding, constraint, constraintCount, childAlignment}; }
  Seen seen_;
};

}  // namespace kw
