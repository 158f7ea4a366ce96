/*
 * Makes three edit boxes and a grid as top-level widgets, then fills the grid through messages.
 * BuildDemoText checks that all four exist before FillGrid runs, and FillGrid sets the grid's size
 * before it addresses a cell.
 */
#include "tools/windowkit_demo/demo_text.h"

#include <cstdint>
#include <cstdio>

#include "engine/windowkit/gui_edit.h"
#include "engine/windowkit/gui_grid.h"
#include "engine/windowkit/skin.h"
#include "engine/windowkit/widget_tree.h"

namespace {

const char kWrapText[] =
    "A wrapped box breaks its text at the words that no longer fit, and shows its bar once the lines are "
    "taller than the box. Its bar scrolls the lines, and the keys handed to the bar come back to the box.";

// Adds the tab stop to whatever style is given; callers pass only what sets their box apart.
CGUIObject* Box(int skin, const DemoRect& r, uint32_t style, const char* text) {
  return CreateWidget("EDIT", skin, text, r.x, r.y, r.w, r.h, style | kStyleTabStop, nullptr);
}

bool FillGrid(CGUIObject* grid, int skin) {
  // The counts come first because the texts and pictures below address cells up to row 200. These
  // messages answer 1 on success.
  if (SendWidgetMessage(grid, kGridSetColumnCount, 0, kDemoGridColumns) != 1 ||
      SendWidgetMessage(grid, kGridSetRowCount, 0, kDemoGridRows) != 1 ||
      SendWidgetMessage(grid, kGridSetColumnWidth, kDemoGridRowHeaderWidth, 0) != 1)
    return false;
  (void)SendWidgetMessage(grid, kGridSetColumnHeaderText, reinterpret_cast<intptr_t>("Name"), 1);
  char text[32];
  // Row and column 0 are the headers, so cells run from 1 up to and including the count; the last
  // text is "200.1".
  for (int r = 1; r <= kDemoGridRows; ++r) {
    std::snprintf(text, sizeof text, "%d.1", r);
    if (SendWidgetMessage(grid, kGridSetText, reinterpret_cast<intptr_t>(text), GridAddress(r, 1)) != 1) return false;
  }
  // A picture of one skin cell, at the right of column 2 in the first rows.
  const ImageHandle picture = GetSkinImage(skin, kDemoGridPictureElement);
  const int* cell = GetSkinImageRect(skin, kDemoGridPictureElement);
  // Turns the cell's corner and size into left, top, right and bottom.
  const int source[4] = {cell[0], cell[1], cell[0] + cell[2], cell[1] + cell[3]};
  // Each cell needs the picture, its source rectangle and its alignment; one refusal fails the
  // whole page.
  for (int r = 1; r <= kDemoGridPictureRows; ++r) {
    const intptr_t addr = GridAddress(r, 2);
    if (SendWidgetMessage(grid, kGridSetPicture, picture, addr) != 1 ||
        SendWidgetMessage(grid, kGridSetPictureRect, reinterpret_cast<intptr_t>(source), addr) != 1 ||
        SendWidgetMessage(grid, kGridSetPictureFlags, kGridAlignRight, addr) != 1)
      return false;
  }
  return true;
}

}  // namespace

bool BuildDemoText(int skin) {
  CGUIObject* single = Box(skin, kDemoSingleBox, 0, "");
  CGUIObject* password = Box(skin, kDemoPasswordBox, kEditPassword, "");
  CGUIObject* wrapped = Box(skin, kDemoWrapBox, kEditMultiLine | kEditWordWrap, kWrapText);
  CGUIObject* grid =
      CreateWidget("GRID", skin, "", kDemoGrid.x, kDemoGrid.y, kDemoGrid.w, kDemoGrid.h, kStyleTabStop, nullptr);
  if (!single || !password || !wrapped || !grid) return false;
  return FillGrid(grid, skin);
}
