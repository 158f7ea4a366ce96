// The grid's drawing: its frame, headers with column letters and row
// numbers, grid lines, the visible cells and the fill after them.
#include <algorithm>
#include <cstdint>
#include <cstdio>

#include "engine/graphics/fonts.h"
#include "engine/graphics/graphics.h"
#include "engine/windowkit/gui_draw.h"
#include "engine/windowkit/gui_edit_bars.h"
#include "engine/windowkit/gui_grid.h"
#include "engine/windowkit/skin.h"
#include "engine/windowkit/widget_tree.h"

namespace {

// The header's border and background shift by the same amount: DrawGridItem adds 9, 18 or 27 to
// both, so an over header uses 216 and 224. Renumbering one without the other mixes two looks.
enum GridDrawElement : int {
  kButtonBorder = 207,
  kButtonBackground = 215,  // over 224, click 233, disabled 242
  kBorder = 288,
  kHorizontalLine = 296,
  kVerticalLine = 297,
  kCellBackground = 298,
  kCellBackgroundSelected = 299,
};
enum GridDrawFont : int {
  kHeaderFont = 26,
  kHeaderFontDisabled = 27,
  kCellFont = 28,
  kCellFontSelected = 29,
  kCellFontDisabled = 30,
};
enum ItemKind : int { kHeaderItem = 1, kCellItem = 2 };
// Bits that ItemState combines, except that a disabled item carries kStateDisabled alone.
enum ItemState : int { kStateOver = 1, kStatePressed = 2, kStateDisabled = 8, kStateHighlighted = 16 };

// A header counts as clicked at 3, which is over plus pressed; pressed without over keeps the
// normal look. The states ItemState gives to cells (0, 1, 8, 16, 17) don't match here.
bool ClickLook(int state) { return state == 3 || state == 5 || state == 7; }

// Callers pass sizes they got by subtraction, so a zero or negative one simply means there is
// nothing to fill.
void Tile(int skin, int element, int x, int y, int w, int h, int offsetX, int offsetY, float alpha) {
  if (w <= 0 || h <= 0) return;
  (void)DrawSkinImageTiled(GetSkinImage(skin, element), x, y, w, h, offsetX, offsetY, GetSkinImageRect(skin, element),
                           alpha);
}

// The pattern offset that anchors a tile at the screen origin.
int Anchor(int at, int tile) { return tile > 0 ? ((at % tile) + tile) % tile : 0; }

}  // namespace

// Takes a 1-based column: 1 gives A, 26 gives Z and 27 gives BA, since 26 is the digits 1 and 0.
// Digits come out lowest first and are then turned round. At most seven are made, which leaves the
// last place in out for the terminator.
void CGUIGrid::ColumnLetters(int column, char out[8]) {
  // The 0-based number in base 26 with the digits 'A' to 'Z'.
  char reversed[8];
  int n = 0, v = column - 1;
  // Column 0 or below is labelled like column 1.
  if (v < 0) v = 0;
  do {
    reversed[n++] = static_cast<char>('A' + v % 26);
    v /= 26;
  } while (v > 0 && n < 7);
  for (int i = 0; i < n; ++i) out[i] = reversed[n - 1 - i];
  out[n] = 0;
}

void CGUIGrid::DrawFrame(int x, int y, const WidgetDrawInfo& info) {
  if (m_style & kStyleBorder) DrawSkinBorder(m_skin, kBorder, x, y, m_width, m_height, info.opacity);
}

// Columns and rows are 1-based here, and 0 stands for a header band, so a column header is
// (column, 0) and a row header (0, row). The hot and pressed fields use the same scheme, which is
// why plain comparison works.
int CGUIGrid::ItemState(int kind, int column, int row, uint32_t flags) const {
  if (flags & kDrawDisabled) return kStateDisabled;
  int state = 0;
  const bool hot = hotPart_ == kGridHitItem && hotColumn_ == column && hotRow_ == row;
  if (kind == kHeaderItem) {
    if (hot) state = kStateOver;
    // The pressed look needs the pointer to be on the same header still. Dragging off it drops the
    // look, and coming back restores it, because the pressed fields last until the button goes up.
    if (hot && pressedPart_ == kGridHitItem && pressedColumn_ == column && pressedRow_ == row) state = 3;
    return state;
  }
  if (hot) state |= kStateOver;
  // Mode 0 marks the cursor's cell, 1 its whole row and 2 its whole column; with another value no
  // cell is highlighted.
  const bool highlighted = (selectionMode_ == 0 && row == cursorRow_ && column == cursorColumn_) ||
                           (selectionMode_ == 1 && row == cursorRow_) ||
                           (selectionMode_ == 2 && column == cursorColumn_);
  if (highlighted) state |= kStateHighlighted;
  return state;
}

// Draws one header or cell. The text comes apart from the item because a header without text of
// its own is given a generated label. Both item and text may be null, and then just the border and
// background appear.
void CGUIGrid::DrawGridItem(int kind, int x, int y, int w, int h, const GridItem* item, const char* text, int state,
                            const WidgetDrawInfo& info) {
  if (w <= 0 || h <= 0) return;
  const float alpha = info.opacity;
  const bool disabled = (state & kStateDisabled) != 0, click = ClickLook(state);
  int ix = x, iy = y, iw = w, ih = h;
  if (kind == kHeaderItem) {
    // Disabled wins over clicked, and clicked over hot. The background below repeats this choice
    // so that it stays in step with the border.
    const int shift = disabled ? 27 : click ? 18 : (state & kStateOver) ? 9 : 0;
    DrawSkinBorder(m_skin, kButtonBorder + shift, x, y, w, h, alpha);
    ix += buttonBorderW_;
    iy += buttonBorderH_;
    iw -= 2 * buttonBorderW_;
    ih -= 2 * buttonBorderH_;
  }
  // The two parts are held as lambdas because the pass decides which is drawn first.
  auto background = [&] {
    if (kind == kHeaderItem) {
      const int element = kButtonBackground + (disabled ? 27 : click ? 18 : (state & kStateOver) ? 9 : 0);
      // A clicked header's pattern is displaced by the border size, the distance its contents move
      // too. With a border of 2 and a tile 16 wide, Anchor turns -2 into 14, so the offset stays
      // within the tile.
      Tile(m_skin, element, ix, iy, iw, ih, click ? Anchor(-buttonBorderW_, GetSkinImageRect(m_skin, element)[2]) : 0,
           click ? Anchor(-buttonBorderH_, GetSkinImageRect(m_skin, element)[3]) : 0, alpha);
    } else {
      // 24 is disabled plus highlighted, so the selected background needs the second without the
      // first: 17 gives 16 and is selected, 8 gives 8 and is plain.
      const int element = (state & 24) == kStateHighlighted ? kCellBackgroundSelected : kCellBackground;
      const int* r = GetSkinImageRect(m_skin, element);
      // Anchoring by screen position lets the pattern run on unbroken from cell to cell and into
      // the fill that DrawClient adds.
      Tile(m_skin, element, x, y, w, h, Anchor(x, r[2]), Anchor(y, r[3]), alpha);
    }
  };
  auto contents = [&] {
    const bool hasText = text && *text;
    const bool hasPicture = item && item->picture > 0;
    if (!hasText && !hasPicture) return;
    const int* m = item ? item->margins : nullptr;
    // Margins are stored in the order left, right, top, bottom.
    const int ml = m ? m[0] : 0, mr = m ? m[1] : 0, mt = m ? m[2] : 0, mb = m ? m[3] : 0;
    // Two more pixels are kept free at the sides and one above and below. A width of 50 with side
    // margins 3 and 5 leaves 38, starting 5 from the left edge.
    int ax = x + ml + 2, ay = y + mt + 1, aw = w - ml - mr - 4, ah = h - mt - mb - 2;
    if (aw <= 0 || ah <= 0) return;
    // The clip is narrowed for the item and again for its text, so the caller's clip is kept here
    // and put back after drawing.
    int saved[4];
    (void)GetClipRect(&saved[0], &saved[1], &saved[2], &saved[3]);
    const int area[4] = {info.clipX, info.clipY, info.clipWidth, info.clipHeight};
    if (SetClipIntersection(ax, ay, aw, ah, area) < 0) return;
    // Contents of a clicked header move by one border size, which makes the button look pushed in.
    const int moveX = click && !disabled ? buttonBorderW_ : 0, moveY = click && !disabled ? buttonBorderH_ : 0;
    int tx = ax, tw = aw;
    if (hasPicture) {
      const int pw = item->pictureRect[2] - item->pictureRect[0], ph = item->pictureRect[3] - item->pictureRect[1];
      int h0 = item->pictureFlags & 3;
      // A centred picture would lie under the text, so beside text it goes to the left.
      if (hasText && h0 == kGridAlignCentre) h0 = kGridAlignLeft;
      const int v0 = item->pictureFlags & 0x30;
      const int py = v0 == kGridAlignTop ? ay : v0 == kGridAlignBottom ? ay + ah - ph : ay + (ah - ph) / 2;
      int px = ax;
      // The text gets what the picture leaves, less one pixel between them. With 38 pixels and a
      // picture 16 wide, 21 remain; a left picture also moves the text's start by 17, while a
      // right one leaves the start alone.
      if (h0 == kGridAlignLeft) {
        tx = ax + pw + 1;
        tw = aw - pw - 1;
      } else if (h0 == kGridAlignRight) {
        px = ax + aw - pw;
        tw = aw - pw - 1;
      } else {
        px = ax + (aw - pw) / 2;
      }
      const RECT source{item->pictureRect[0], item->pictureRect[1], item->pictureRect[2], item->pictureRect[3]};
      if (pw > 0 && ph > 0)
        (void)GraphicsDriverTable.DrawImage(item->picture, px + moveX, py + moveY, 0, &source, alpha);
    }
    if (hasText && tw > 0) {
      const int clip[4] = {ax, ay, aw, ah};
      if (SetClipIntersection(tx, ay, tw, ah, clip) == 0) {
        const int flags = item ? item->textFlags : (kind == kHeaderItem ? 1 : 0);
        FontHandle font;
        if (kind == kHeaderItem) {
          font = GetSkinFont(m_skin, disabled ? kHeaderFontDisabled : kHeaderFont);
        } else {
          font = GetSkinFont(m_skin, disabled                           ? kCellFontDisabled
                                     : (state & kStateHighlighted) != 0 ? kCellFontSelected
                                                                        : kCellFont);
        }
        const int fh = GetFontHeight(font);
        const int v0 = flags & 0x30, h0 = flags & 3;
        const int fy = v0 == kGridAlignTop ? ay : v0 == kGridAlignBottom ? ay + ah - fh : ay + (ah - fh) / 2;
        // The x given is the text's left edge, middle or right end, and must agree with the
        // alignment code 0, 1 or 2 passed along with it.
        const int fx = h0 == kGridAlignCentre ? tx + tw / 2 : h0 == kGridAlignRight ? tx + tw : tx;
        (void)PrintGUIText(font, fx + moveX, fy + moveY,
                           h0 == kGridAlignCentre  ? 1
                           : h0 == kGridAlignRight ? 2
                                                   : 0,
                           text);
      }
    }
    (void)SetClipRect(saved[0], saved[1], saved[2], saved[3]);
  };
  // The 3D pass draws contents before background, the reverse of the plain pass. DrawClient moves
  // the bars' corner from last to first for the same flag.
  if (info.flags & kDraw3DPass) {
    contents();
    background();
  } else {
    background();
    contents();
  }
}

// Works from the first visible column and row to the last, using the spans that GridHitPart also
// walks. A change to positions here must be made there as well, or the mouse will hit a different
// item from the one seen.
void CGUIGrid::DrawClient(int x, int y, const WidgetDrawInfo& info) {
  int c[4];
  GetClientRect(c);
  const int cx = x + c[0], cy = y + c[1], cw = c[2], ch = c[3];
  const bool threeD = (info.flags & kDraw3DPass) != 0;
  const bool h = hBar_ && hBar_->m_visible, v = vBar_ && vBar_->m_visible;
  // The grid's own drawing ends where the visible bars begin.
  const int areaR = cx + cw - (v ? kChildBarSize : 0), areaB = cy + ch - (h ? kChildBarSize : 0);
  auto corner = [&] {
    if (h && v) Tile(m_skin, kButtonBackground, areaR, areaB, kChildBarSize, kChildBarSize, 0, 0, info.opacity);
  };
  if (threeD) corner();
  const int colBand = ColumnBand(), rowBand = RowBand();
  // Headers are widened by the line thickness so that they touch each other, while cells leave
  // that strip free for the line.
  const int vSpace = (lineMode_ & 2) ? vLineW_ : 0, hSpace = (lineMode_ & 1) ? hLineH_ : 0;
  const uint32_t flags = info.flags;
  if (colBand && rowBand)
    DrawGridItem(kHeaderItem, cx, cy, rowBand, colBand, nullptr, nullptr, ItemState(kHeaderItem, 0, 0, flags), info);

  // The last visible column and row, and where they end.
  int lastColumn = firstColumn_, lastRow = firstRow_;
  // firstColumn_ counts the columns scrolled away, so the first one shown is firstColumn_ + 1.
  // Spans are added until the edge is reached: with 100 pixels and spans of 40 the sums are 40, 80
  // and 120, so three columns are drawn, the third cut off. The sums are 64-bit so that large
  // sizes can't overflow them.
  int64_t right = cx + rowBand, bottom = cy + colBand;
  while (lastColumn < columnCount_ && right < areaR) right += ColumnSpan(++lastColumn);
  while (lastRow < rowCount_ && bottom < areaB) bottom += RowSpan(++lastRow);

  char label[24];
  // After the last column a blank header fills the band up to areaR. It isn't a real item, so it
  // has no hot or pressed look.
  if (colBand) {
    int64_t px = cx + rowBand;
    for (int i = firstColumn_ + 1; i <= lastColumn; ++i) {
      const GridHeader& hd = columns_[i - 1];
      const char* text = hd.item.text;
      // Only null text gets letters; an empty string leaves the header blank.
      if (!text) {
        ColumnLetters(i, label);
        text = label;
      }
      DrawGridItem(kHeaderItem, static_cast<int>(px), cy, hd.size + vSpace, colBand, &hd.item, text,
                   ItemState(kHeaderItem, i, 0, flags), info);
      px += ColumnSpan(i);
    }
    if (px < areaR)
      DrawGridItem(kHeaderItem, static_cast<int>(px), cy, static_cast<int>(areaR - px), colBand, nullptr, nullptr,
                   flags & kDrawDisabled ? kStateDisabled : 0, info);
  }
  if (rowBand) {
    int64_t py = cy + colBand;
    for (int i = firstRow_ + 1; i <= lastRow; ++i) {
      const GridHeader& hd = rows_[i - 1];
      const char* text = hd.item.text;
      if (!text) {
        std::snprintf(label, sizeof label, "%ld", static_cast<long>(i));
        text = label;
      }
      DrawGridItem(kHeaderItem, cx, static_cast<int>(py), rowBand, hd.size + hSpace, &hd.item, text,
                   ItemState(kHeaderItem, 0, i, flags), info);
      py += RowSpan(i);
    }
    if (py < areaB)
      DrawGridItem(kHeaderItem, cx, static_cast<int>(py), rowBand, static_cast<int>(areaB - py), nullptr, nullptr,
                   flags & kDrawDisabled ? kStateDisabled : 0, info);
  }

  // Grid lines.
  const int linesTop = cy + colBand, linesLeft = cx + rowBand;
  if ((lineMode_ & 2) && vLineW_ > 0) {
    // With both kinds of line the vertical ones stop at the last row's end; alone they run to the
    // bottom of the client area.
    const int lineBottom = lineMode_ == 3 ? static_cast<int>(std::min<int64_t>(bottom, areaB)) : cy + ch;
    int64_t px = linesLeft;
    for (int i = firstColumn_ + 1; i <= lastColumn; ++i) {
      px += ColumnSpan(i);
      // The line takes the last pixels of the column's span. From 30, a column of 50 with a line
      // of 1 ends at 81, so the line is at 80 and the cell covers 30 to 79.
      Tile(m_skin, kVerticalLine, static_cast<int>(px) - vLineW_, linesTop, vLineW_, lineBottom - linesTop, 0, 0,
           info.opacity);
    }
  }
  if ((lineMode_ & 1) && hLineH_ > 0) {
    const int lineRight = lineMode_ == 3 ? static_cast<int>(std::min<int64_t>(right, areaR)) : cx + cw;
    int64_t py = linesTop;
    for (int i = firstRow_ + 1; i <= lastRow; ++i) {
      py += RowSpan(i);
      Tile(m_skin, kHorizontalLine, linesLeft, static_cast<int>(py) - hLineH_, lineRight - linesLeft, hLineH_, 0, 0,
           info.opacity);
    }
  }

  // Cells: one bisection a row, then the row's records in order.
  int64_t py = linesTop;
  for (int r = firstRow_ + 1; r <= lastRow; ++r) {
    bool found = false;
    // The index is used whether or not the cell was found, so it must be the first record at or
    // after the wanted place. This relies on cells_ being sorted by row and then column, both
    // 0-based.
    int k = FindCell(r - 1, firstColumn_, &found);
    int64_t px = linesLeft;
    for (int col = firstColumn_ + 1; col <= lastColumn; ++col) {
      while (k < cellCount_ && cells_[k]->row == r - 1 && cells_[k]->column < col - 1) ++k;
      // Places without a record are drawn too, with a null item, so they still get their
      // background.
      const GridCell* cell =
          k < cellCount_ && cells_[k]->row == r - 1 && cells_[k]->column == col - 1 ? cells_[k] : nullptr;
      DrawGridItem(kCellItem, static_cast<int>(px), static_cast<int>(py), columns_[col - 1].size, rows_[r - 1].size,
                   cell ? &cell->item : nullptr, cell ? cell->item.text : nullptr, ItemState(kCellItem, col, r, flags),
                   info);
      px += ColumnSpan(col);
    }
    py += RowSpan(r);
  }

  // The fill right of the last column and below the last row.
  const int* fill = GetSkinImageRect(m_skin, kCellBackground);
  // The right strip takes the full height and the lower one stops at its left edge, so they don't
  // overlap. If columns end at 250 of 400 and rows at 180 of 300, the first covers 250 to 400 and
  // the second lies below 180, left of 250.
  if (right < areaR) {
    const int fx = static_cast<int>(right);
    Tile(m_skin, kCellBackground, fx, linesTop, areaR - fx, areaB - linesTop, Anchor(fx, fill[2]),
         Anchor(linesTop, fill[3]), info.opacity);
  }
  if (bottom < areaB) {
    const int fy = static_cast<int>(bottom);
    const int fr = static_cast<int>(std::min<int64_t>(right, areaR));
    Tile(m_skin, kCellBackground, linesLeft, fy, fr - linesLeft, areaB - fy, Anchor(linesLeft, fill[2]),
         Anchor(fy, fill[3]), info.opacity);
  }
  if (!threeD) corner();
}
