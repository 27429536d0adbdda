/*
 * Computes a grid from the child count and the parent's size, then writes anchors, size and
 * position into each child. arrange asks columnsFor for the column count, derives the rows and the
 * size of the whole block, aligns that block inside the padding and walks the children row by row.
 * Enabling and disabling add the group to UiSystem and remove it again, when the engine has one.
 */
#include "platform/ui/GridLayoutGroup.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "platform/ComponentRegistry.h"
#include "platform/Engine.h"
#include "platform/ui/ColorField.h"
#include "platform/ui/UiSystem.h"

namespace kw {

int GridLayoutGroup::columnsFor(int childCount, float width) const {
  const int n = std::max(childCount, 1);
  switch (constraint) {
    case Constraint::FixedColumnCount:
      return std::max(constraintCount, 1);
    case Constraint::FixedRowCount: {
      const int rows = std::max(constraintCount, 1);
      // Rounds up so that the last children get a column too: 7 children in 3 rows give (7 + 2) /
      // 3 = 3 columns.
      return std::max((n + rows - 1) / rows, 1);
    }
    case Constraint::Flexible:
    default: {
      const float inner = width - padding.x - padding.y;
      const float step = cellSize.x + spacing.x;
      // The last column has no spacing after it, so one spacing is added before dividing: 320
      // units with cells of 100 and spacing 10 give 330 / 110 = 3. The small addend keeps float
      // error from turning an exact fit into one column fewer. A step of zero or less cannot be
      // divided by, so all children go in one row.
      const int fit = step > 0.0f ? static_cast<int>(std::floor((inner + spacing.x) / step + 1e-4f)) : n;
      return std::clamp(fit, 1, n);
    }
  }
}

void GridLayoutGroup::arrange(const std::vector<RectTransform*>& children, glm::vec2 size) const {
  const int n = static_cast<int>(children.size());
  if (n == 0) return;
  const int columns = columnsFor(n, size.x);
  // With fewer children than columns, only the occupied columns count towards the block's width,
  // so alignment places the visible cells and not empty ones.
  const int usedColumns = std::min(columns, n);
  const int rows = (n + columns - 1) / columns;
  const glm::vec2 block{usedColumns * cellSize.x + (usedColumns - 1) * spacing.x,
                        rows * cellSize.y + (rows - 1) * spacing.y};
  const glm::vec2 inner{size.x - padding.x - padding.y, size.y - padding.z - padding.w};
  const glm::vec2 align = anchorFraction(childAlignment);
  // Offsets from the parent's upper-left corner (x right, y down).
  const float left = padding.x + (inner.x - block.x) * align.x;
  const float top = padding.z + (inner.y - block.y) * (1.0f - align.y);
  for (int i = 0; i < n; ++i) {
    RectTransform* c = children[i];
    const int col = i % columns;
    const int row = i / columns;
    const glm::vec2 cellTopLeft{left + col * (cellSize.x + spacing.x), -(top + row * (cellSize.y + spacing.y))};
    c->setAnchors(glm::vec2(0.0f, 1.0f), glm::vec2(0.0f, 1.0f));
    c->setSizeDelta(cellSize);
    // The anchored position is that of the pivot, so it is moved from the cell's corner: a centred
    // pivot in a cell of 100 adds (50, -50).
    c->setAnchoredPosition(cellTopLeft + glm::vec2(c->pivot().x * cellSize.x, -(1.0f - c->pivot().y) * cellSize.y));
  }
}

template <>
struct FieldCodec<GridLayoutGroup::Constraint> {
  static bool read(JsonView in, GridLayoutGroup::Constraint& out, LoadContext&, std::string& err) {
    static constexpr std::array<const char*, 3> names = {"Flexible", "FixedColumnCount", "FixedRowCount"};
    return readEnumField(in, out, names, err);
  }
};

void GridLayoutGroup::onEnable() {
  if (auto* ui = engine().system<UiSystem>()) ui->addGrid(*this);
}

void GridLayoutGroup::onDisable() {
  if (auto* ui = engine().system<UiSystem>()) ui->removeGrid(*this);
}

KW_REGISTER_COMPONENT(GridLayoutGroup) {
  type.field("cellSize", &GridLayoutGroup::cellSize)
      .field("spacing", &GridLayoutGroup::spacing)
      .field("padding", &GridLayoutGroup::padding)
      .field("constraint", &GridLayoutGroup::constraint)
      .field("constraintCount", &GridLayoutGroup::constraintCount)
      .field("childAlignment", &GridLayoutGroup::childAlignment);
}

}  // namespace kw
