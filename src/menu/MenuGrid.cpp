/*
 * Places the active children of its object in a grid, left to right and then down. Inactive
 * children and those without a UIRect take no slot, so the rest close up.
 */
#include "menu/MenuGrid.h"

#include <algorithm>

#include "platform/core/GameObject.h"
#include "platform/ui/UI.h"

namespace qv {

QV_DEFINE_COMPONENT(MenuGrid, Component)
void MenuGrid::reflect(ClassBuilder<MenuGrid>& r) {
  r.field("cellSize", &MenuGrid::cellSize)
      .field("spacing", &MenuGrid::spacing)
      .field("padding", &MenuGrid::padding)
      .field("columns", &MenuGrid::columns)
      .method("arrange", &MenuGrid::arrange);
}

void MenuGrid::arrange() {
  // A column count of zero would divide by zero below.
  const int cols = std::max(columns, 1);
  int slot = 0;
  GameObject* self = gameObject();
  for (int i = 0; i < self->childCount(); ++i) {
    GameObject* c = self->child(i);
    if (!c->activeSelf()) continue;
    auto* r = c->getComponent<UIRect>();
    if (!r) continue;
    int col = slot % cols, row = slot / cols;
    ++slot;
    r->anchorMin = r->anchorMax = {0, 1, 0};
    r->pivot = {0, 1, 0};
    r->sizeDelta = cellSize;
    // With the default sizes slot 6 is column 1, row 1: x = 20 + 180 = 200, y = -(20 + 140) =
    // -160, negative because the anchor is the top edge.
    r->anchoredPosition = {padding.x + col * (cellSize.x + spacing.x),
                           -(padding.y + row * (cellSize.y + spacing.y)), 0};
  }
}

}  // namespace qv
