// The grid's bars, skin, layout, scrolling to the cursor, hit testing, mouse
// and keys.
#include <algorithm>
#include <cstdint>

#include "engine/windowkit/gui_button_skin.h"
#include "engine/windowkit/gui_edit_bars.h"
#include "engine/windowkit/gui_events.h"
#include "engine/windowkit/gui_grid.h"
#include "engine/windowkit/gui_scrollbar.h"
#include "engine/windowkit/skin.h"
#include "engine/windowkit/widget_tree.h"

namespace {

// The sizes of these elements set the layout, so the numbers have to match those used for drawing
// in gui_grid_draw.cpp.
enum GridSkinElement : int {
  kGridButtonBorder = 207,  // "GRID_BTN_BORDER_LEFTTOP"
  kGridBorder = 288,        // "GRID_BORDER_LEFTTOP" .. "GRID_BORDER_RIGHTBOTTOM"
  kGridHorizontalLine = 296,
  kGridVerticalLine = 297,
};

// Receives both bars' events. The user pointer is cast to a grid unchecked, so only a grid may be
// registered with it.
int GridBarHandler(int kind, int code, intptr_t a, intptr_t, void* object, void* user) {
  if (kind != kGUIEventWidget) return 0;
  auto* grid = static_cast<CGUIGrid*>(user);
  // A navigation key typed while a bar has the focus moves the grid's cursor instead, and the
  // focus goes back to the grid for the keys that follow.
  if (code == kEventKeyTyped && IsBarNavigationKey(a)) {
    (void)SetWidgetFocus(grid);
    grid->KeyPress(static_cast<int>(a));
  } else if (code == kEventScrolled) {
    // The bar that sent the event tells the direction; its position is directly the 0-based first
    // row or column, as LayOut sets the range that way.
    grid->SetFirstVisible(object == grid->GetVerticalBar(), static_cast<int>(a));
  }
  return 0;
}

}  // namespace

// Returns -1 if either bar can't be made. Both start hidden, and ApplySkin comes last because its
// LayOut needs the bars to exist and shows those required.
int CGUIGrid::CreateBars() {
  hBar_ = CreateChildScrollBar(this, 0, GridBarHandler);
  if (!hBar_) return -1;
  vBar_ = CreateChildScrollBar(this, kBarVertical, GridBarHandler);
  if (!vBar_) return -1;
  PlaceBar(hBar_, false, 0, 0, 0, 0);
  PlaceBar(vBar_, false, 0, 0, 0, 0);
  ApplySkin();
  return 0;
}

// Stores the sizes that layout, drawing and hit testing use, so it has to run again after m_skin
// changes. It ends in LayOut because spans and client size depend on them.
void CGUIGrid::ApplySkin() {
  const int* border = GetSkinImageRect(m_skin, kGridBorder);
  const int* button = GetSkinImageRect(m_skin, kGridButtonBorder);
  borderW_ = border[2];
  borderH_ = border[3];
  buttonBorderW_ = button[2];
  buttonBorderH_ = button[3];
  vLineW_ = GetSkinImageRect(m_skin, kGridVerticalLine)[2];
  hLineH_ = GetSkinImageRect(m_skin, kGridHorizontalLine)[3];
  // The bars follow the grid's skin; a bar not yet created is passed over.
  for (CGUIObject* bar : {hBar_, vBar_}) {
    if (!bar) continue;
    bar->m_skin = m_skin;
    bar->ApplySkin();
  }
  LayOut();
}

int* CGUIGrid::GetClientRect(int out[4]) {
  BorderedClientRect(*this, borderW_, borderH_, out);
  return out;
}

void CGUIGrid::GetMinSize(int* width, int* height) {
  const bool border = (m_style & kStyleBorder) != 0;
  *width = border ? 2 * borderW_ : 0;
  *height = border ? 2 * borderH_ : 0;
}

int CGUIGrid::HitTest(int x, int y) { return BorderedHitTest(*this, borderW_, borderH_, x, y); }

// Distance from one column's start to the next: 50 plus a line of 1 gives 51. The column is
// 1-based and isn't checked, so callers must keep it within the count. Bit 2 of lineMode_ stands
// for vertical lines and bit 1, used for rows, for horizontal ones.
int CGUIGrid::ColumnSpan(int column) const { return columns_[column - 1].size + ((lineMode_ & 2) ? vLineW_ : 0); }
int CGUIGrid::RowSpan(int row) const { return rows_[row - 1].size + ((lineMode_ & 1) ? hLineH_ : 0); }
int CGUIGrid::ColumnBand() const { return showColumnHeaders_ ? columnHeaderHeight_ : 0; }
int CGUIGrid::RowBand() const { return showRowHeaders_ ? rowHeaderWidth_ : 0; }

// The room left for cells. It goes by the bars' current visibility, so it is right only once
// LayOut has placed them.
void CGUIGrid::ViewSize(int* width, int* height) {
  int c[4];
  GetClientRect(c);
  const bool h = hBar_ && hBar_->m_visible, v = vBar_ && vBar_->m_visible;
  *width = c[2] - RowBand() - (v ? kChildBarSize : 0);
  *height = c[3] - ColumnBand() - (h ? kChildBarSize : 0);
}

// Finds the furthest scroll position that still fills the view, by counting from the end how many
// items fit. Ten rows of 20 in a view of 90 fit four, so the result is 6 and rows 7 to 10 show.
int CGUIGrid::LastUsefulFirst(bool rows, int view) const {
  const int count = rows ? rowCount_ : columnCount_;
  int64_t used = 0;
  int fit = 0;
  for (int i = count; i >= 1; --i) {
    used += rows ? RowSpan(i) : ColumnSpan(i);
    if (used > view) break;
    ++fit;
  }
  // If even the last item is larger than the view, it still becomes the first one shown; with no
  // items the result is 0.
  return std::max(0, std::min(count - fit, count - 1));
}

// Decides on the bars first, since they shrink the view, then works out the scroll limits from
// that view, and places the bars last. Call it after a change to sizes, counts, headers or bar
// modes. Mode 2 shows a bar permanently, 1 when the contents need it, and other values not at all.
void CGUIGrid::LayOut() {
  int c[4];
  GetClientRect(c);
  const int64_t cw = c[2], ch = c[3];
  int64_t totalW = RowBand(), totalH = ColumnBand();
  for (int i = 0; i < columnCount_; ++i) totalW += columns_[i].size;
  for (int i = 0; i < rowCount_; ++i) totalH += rows_[i].size;
  int vbar = vBarMode_ == 2 ? kChildBarSize : 0, hbar = hBarMode_ == 2 ? kChildBarSize : 0;
  if (vBarMode_ != 1 && hBarMode_ == 1) {
    if (totalW > cw - (vBarMode_ == 2 ? 16 : 0)) hbar = kChildBarSize;
  } else if (vBarMode_ == 1 && hBarMode_ == 1) {
    // When both bars are optional, one can make the other necessary. In a client of 200 by 100,
    // contents of 190 by 120 need the vertical bar, which leaves 184 of the width, so the
    // horizontal bar appears as well.
    bool wide = totalW > cw - 16;
    const bool tall = totalH > ch - 16;
    if (totalW > cw - (tall ? 16 : 0)) {
      hbar = kChildBarSize;
      wide = true;
    }
    if (totalH > ch - (wide ? 16 : 0)) vbar = kChildBarSize;
  } else if (vBarMode_ == 1) {
    if (totalH > ch - (hBarMode_ == 2 ? 16 : 0)) vbar = kChildBarSize;
  }
  const int viewW = static_cast<int>(cw) - RowBand() - vbar, viewH = static_cast<int>(ch) - ColumnBand() - hbar;
  maxFirstRow_ = LastUsefulFirst(true, viewH);
  maxFirstColumn_ = LastUsefulFirst(false, viewW);
  // After the view grows or items go, the old position may lie past the new limit; clamping pulls
  // the contents back into view.
  firstRow_ = std::clamp(firstRow_, 0, maxFirstRow_);
  firstColumn_ = std::clamp(firstColumn_, 0, maxFirstColumn_);
  // Each bar is shortened by the other's thickness, which leaves a free square where they meet.
  PlaceBar(vBar_, vbar > 0, c[2] - kChildBarSize, 0, kChildBarSize, c[3] - hbar);
  SetBarRange(vBar_, 0, maxFirstRow_);
  SetBarPos(vBar_, firstRow_);
  PlaceBar(hBar_, hbar > 0, 0, c[3] - kChildBarSize, c[2] - vbar, kChildBarSize);
  SetBarRange(hBar_, 0, maxFirstColumn_);
  SetBarPos(hBar_, firstColumn_);
}

// Stores the position without moving the bar, as in GridBarHandler the bar is where the value
// comes from.
void CGUIGrid::SetFirstVisible(bool vertical, int first) {
  if (vertical) {
    firstRow_ = std::clamp(first, 0, maxFirstRow_);
  } else {
    firstColumn_ = std::clamp(first, 0, maxFirstColumn_);
  }
}

// Scrolls no further than needed to show the cursor, then brings the bars into line. A cursor of 0
// leaves its direction alone.
void CGUIGrid::ScrollToCursor() {
  int viewW = 0, viewH = 0;
  ViewSize(&viewW, &viewH);
  auto scroll = [&](int cursor, int* first, int view, bool rows) {
    const int target = cursor - 1;
    if (target < 0) return;
    if (target < *first) *first = target;
    int64_t used = 0;
    // Adds up the spans from the first item to the cursor, then drops items from the front until
    // the rest fits. For row 7 with spans of 20 and a view of 90, 140 falls to 80 and the first
    // becomes 3. The cursor's own item is kept even if it is larger than the view.
    for (int i = *first; i <= target; ++i) used += rows ? RowSpan(i + 1) : ColumnSpan(i + 1);
    while (used > view && *first < target) {
      used -= rows ? RowSpan(*first + 1) : ColumnSpan(*first + 1);
      ++*first;
    }
  };
  if (rowCount_ > 0) scroll(cursorRow_, &firstRow_, viewH, true);
  if (columnCount_ > 0) scroll(cursorColumn_, &firstColumn_, viewW, false);
  SetBarPos(vBar_, firstRow_);
  SetBarPos(hBar_, firstColumn_);
}

// Takes client coordinates. For items and grips the outputs are 1-based numbers, with 0 for a
// header band; for bars they are the position inside the bar. It also keeps bit 1 of state_, which
// tells whether the pointer is in the client area.
int CGUIGrid::GridHitPart(int x, int y, int* column, int* row) {
  *column = *row = 0;
  int c[4];
  GetClientRect(c);
  if (x < 0 || y < 0 || x >= c[2] || y >= c[3]) {
    state_ &= ~1;
    return kGridHitNothing;
  }
  state_ |= 1;
  const bool h = hBar_ && hBar_->m_visible, v = vBar_ && vBar_->m_visible;
  const int areaW = c[2] - (v ? kChildBarSize : 0), areaH = c[3] - (h ? kChildBarSize : 0);
  if (h && y >= areaH) {
    // The square between the two bars belongs to neither.
    if (v && x >= areaW) return kGridHitNothing;
    *column = x;
    *row = y - areaH;
    return kGridHitHBar;
  }
  if (v && x >= areaW) {
    *column = x - areaW;
    *row = y;
    return kGridHitVBar;
  }
  const int colBand = ColumnBand(), rowBand = RowBand();
  // The corner header is an item with both numbers 0, which MouseUp later reports as row 0.
  if (colBand && rowBand && x < rowBand && y < colBand) return kGridHitItem;
  // Walks the visible columns or rows from the first one: the grip on a
  // resizable one's far edge (or the near edge of the one after it), else
  // the header.
  auto headers = [&](int p, int start, int limit, bool rows, int* number) {
    const int count = rows ? rowCount_ : columnCount_;
    const int grip = rows ? buttonBorderH_ : buttonBorderW_;
    const GridHeader* list = rows ? rows_ : columns_;
    int64_t left = start;
    int last = 0;
    for (int i = (rows ? firstRow_ : firstColumn_) + 1; i <= count && left < limit; ++i) {
      const int64_t right = left + (rows ? RowSpan(i) : ColumnSpan(i));
      if (p < right) {
        // An item's own far edge is tested before its neighbour's, so it wins on narrow items.
        // With an edge at 100 and a grip of 3, 97 to 99 grab the column from inside and 100 to 102
        // from the next one.
        if (list[i - 1].resizable && p >= right - grip) {
          *number = i;
          return kGridHitGrip;
        }
        if (last && list[last - 1].resizable && p < left + grip) {
          *number = last;
          return kGridHitGrip;
        }
        *number = i;
        return kGridHitItem;
      }
      left = right;
      last = i;
    }
    // Reached past the last item, where its far edge can still be grabbed from outside.
    if (last && list[last - 1].resizable && p < left + grip) {
      *number = last;
      return kGridHitGrip;
    }
    return kGridHitNothing;
  };
  if (y < colBand) return x >= rowBand ? headers(x, rowBand, areaW, false, column) : kGridHitNothing;
  if (x < rowBand) return headers(y, colBand, areaH, true, row);
  // A cell.
  int64_t left = rowBand;
  // The column is held back until a row is found too, so a miss leaves both outputs at 0.
  int found = 0;
  for (int i = firstColumn_ + 1; i <= columnCount_ && left < areaW; ++i) {
    left += ColumnSpan(i);
    if (x < left) {
      found = i;
      break;
    }
  }
  if (!found) return kGridHitNothing;
  int64_t top = colBand;
  for (int i = firstRow_ + 1; i <= rowCount_ && top < areaH; ++i) {
    top += RowSpan(i);
    if (y < top) {
      *column = found;
      *row = i;
      return kGridHitItem;
    }
  }
  return kGridHitNothing;
}

void CGUIGrid::UpdateHot(int x, int y) {
  hotPart_ = GridHitPart(x, y, &hotColumn_, &hotRow_);
  // A bar hit returns pixel positions in these fields, which would otherwise pass for a column and
  // row.
  if (hotPart_ != kGridHitItem && hotPart_ != kGridHitGrip) hotColumn_ = hotRow_ = 0;
}

void CGUIGrid::MouseEnter(uint32_t, int x, int y) {
  CGUIObject* focus = GetWidgetFocus();
  // A bar that was left with the focus gives it back once the pointer is over the grid.
  if (focus && (focus == vBar_ || focus == hBar_)) (void)SetWidgetFocus(this);
  UpdateHot(x, y);
}

void CGUIGrid::MouseLeave() {
  hotPart_ = hotColumn_ = hotRow_ = 0;
  state_ &= ~1;
}

void CGUIGrid::MouseDown(uint32_t button, int x, int y) {
  UpdateHot(x, y);
  if (button != 1) return;
  if (hotPart_ == kGridHitItem) {
    (void)SetWidgetCapture(this);
    // Bit 2 marks the button as held; MouseMove resizes only while it is set.
    if (state_ & 1) state_ |= 2;
    if (hotRow_ >= 1 && hotColumn_ >= 1) MoveCursor(hotRow_, hotColumn_, true);
  } else if (hotPart_ == kGridHitGrip) {
    (void)SetWidgetCapture(this);
    state_ |= 2;
    // A grip sets just one of the two numbers, so a zero column means a row is being sized.
    const bool rows = hotColumn_ == 0;
    // Size and pointer position at the press are kept so that each move is measured from the start
    // and rounding or limits don't build up.
    dragStartSize_ = rows ? rows_[hotRow_ - 1].size : columns_[hotColumn_ - 1].size;
    dragStartCoord_ = rows ? y : x;
  } else {
    return;
  }
  pressedPart_ = hotPart_;
  pressedColumn_ = hotColumn_;
  pressedRow_ = hotRow_;
}

void CGUIGrid::MouseMove(uint32_t, int x, int y) {
  UpdateHot(x, y);
  if (pressedPart_ != kGridHitGrip || !(state_ & 2)) return;
  if (pressedRow_ == 0 && pressedColumn_ >= 1 && pressedColumn_ <= columnCount_) {
    GridHeader& h = columns_[pressedColumn_ - 1];
    if (!h.resizable) return;
    // From a size of 80 grabbed at 200, moving to 170 gives 50. Moving to 100 would give -20, so
    // the limit of two button borders applies, which keeps room for the header's frame.
    h.size = static_cast<int>(std::max<int64_t>(2 * buttonBorderW_, int64_t{dragStartSize_} + x - dragStartCoord_));
    (void)PostWidgetEvent(this, kGridEventColumnSized, pressedColumn_, h.size);
  } else if (pressedColumn_ == 0 && pressedRow_ >= 1 && pressedRow_ <= rowCount_) {
    GridHeader& h = rows_[pressedRow_ - 1];
    if (!h.resizable) return;
    h.size = static_cast<int>(std::max<int64_t>(2 * buttonBorderH_, int64_t{dragStartSize_} + y - dragStartCoord_));
    (void)PostWidgetEvent(this, kGridEventRowSized, pressedRow_, h.size);
  } else {
    return;
  }
  LayOut();
}

void CGUIGrid::MouseUp(uint32_t button, int x, int y) {
  UpdateHot(x, y);
  // Without a recorded press this grid took no capture, so there is none to release.
  if (button != 1 || pressedPart_ == 0) return;
  (void)ReleaseWidgetCapture();
  // Only a release on the item that was pressed counts as a click; dragging to another one cancels
  // it, and a grip sends no click.
  if (pressedPart_ == kGridHitItem && hotPart_ == kGridHitItem && hotColumn_ == pressedColumn_ &&
      hotRow_ == pressedRow_) {
    if (pressedRow_ >= 1 && pressedColumn_ >= 1) {
      (void)PostWidgetEvent(this, kEventClick, GridAddress(pressedRow_, pressedColumn_), 1);
    } else if (pressedColumn_ >= 1) {
      (void)PostWidgetEvent(this, kGridEventColumnHeader, pressedColumn_, 1);
    } else {
      // A row header, or the corner as row 0.
      (void)PostWidgetEvent(this, kGridEventRowHeader, pressedRow_, 1);
    }
  }
  pressedPart_ = pressedColumn_ = pressedRow_ = 0;
  state_ &= ~2;
}

// Passes on the wanted place without limiting it: Left in column 1 asks MoveCursor for column 0,
// and End in an empty grid for row and column 0.
void CGUIGrid::KeyPress(int c) {
  int row = cursorRow_, column = cursorColumn_;
  switch (c) {
    case kKeyHome: row = column = 1; break;
    case kKeyEnd:
      row = rowCount_;
      column = columnCount_;
      break;
    case kKeyLeft: --column; break;
    case kKeyUp: --row; break;
    case kKeyRight: ++column; break;
    case kKeyDown: ++row; break;
    default: return;
  }
  MoveCursor(row, column, true);
}

// Dropping the held bit stops a resize under way, although the pressed fields stay until the
// button goes up.
void CGUIGrid::LostFocus() { state_ &= ~2; }
