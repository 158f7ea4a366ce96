// The grid's data: addresses, header arrays, the sorted sparse cells, the
// counts and the numbered commands.
#include "engine/windowkit/gui_grid.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>

#include "engine/graphics/image_table.h"
#include "engine/windowkit/gui_edit_bars.h"
#include "engine/windowkit/gui_events.h"
#include "engine/windowkit/skin.h"

namespace {

constexpr int kGridHeaderFont = 26;
constexpr int kGridCellFont = 28;

// The text is the only memory an item owns; the picture is just a handle and is not released.
// Nulling the pointer makes a second call harmless.
void FreeItem(GridItem* item) {
  std::free(item->text);
  item->text = nullptr;
}

// Row headers start right-aligned, column headers centred. The text is null, so the plain copies
// made of this value share no memory.
GridHeader NewHeader(bool row, int size) {
  GridHeader h;
  h.item.textFlags = row ? 2 : 1;
  h.size = size;
  return h;
}

// Allows one horizontal and one vertical alignment: 0x12 (right, top) passes, while 0x03 and 0x30
// each ask for two on one axis and fail.
bool ValidFlags(intptr_t flags) { return (flags & ~intptr_t{0x33}) == 0 && (flags & 3) != 3 && (flags & 0x30) != 0x30; }

// A copy of text, or null for null or ""; *failed when memory ran out.
char* CopyText(const char* text, bool* failed) {
  *failed = false;
  if (!text || !*text) return nullptr;
  const size_t size = std::strlen(text) + 1;
  char* copy = static_cast<char*>(std::malloc(size));
  if (!copy) {
    *failed = true;
    return nullptr;
  }
  std::memcpy(copy, text, size);
  return copy;
}

int CopyOut(const char* text, intptr_t request) {
  const size_t length = text ? std::strlen(text) : 0;
  // A null request, a null buffer or size 0 copies nothing and still answers the length; the size
  // test also keeps size - 1 from wrapping. "Hello" into 4 bytes gives "Hel" and the answer 5.
  if (auto* r = reinterpret_cast<GridTextRequest*>(request); r && r->buffer && r->size > 0) {
    const size_t n = std::min(length, r->size - 1);
    // text may be null here, but then n is 0 and the copy is skipped.
    if (n) std::memcpy(r->buffer, text, n);
    r->buffer[n] = 0;
  }
  return static_cast<int>(std::min<size_t>(length, INT32_MAX));
}

}  // namespace

CGUIObject* MakeGridWidget() { return new (std::nothrow) CGUIGrid; }

// FreeAllCells deletes the cells but keeps the pointer array, so that is freed separately. The
// header texts must go before the arrays that hold their pointers.
CGUIGrid::~CGUIGrid() {
  FreeAllCells();
  std::free(cells_);
  for (int i = 0; i < columnCount_; ++i) FreeItem(&columns_[i].item);
  for (int i = 0; i < rowCount_; ++i) FreeItem(&rows_[i].item);
  std::free(columns_);
  std::free(rows_);
}

// Address 0 makes this write to the cursor cell. The answer is dropped, so on a grid without rows
// or columns the call silently does nothing.
void CGUIGrid::SetText(const char* text) { (void)HandleMessage(kGridSetText, reinterpret_cast<intptr_t>(text), 0); }

void CGUIGrid::Resize(int width, int height) {
  CGUIObject::Resize(width, height);
  LayOut();
}

bool CGUIGrid::DecodeAddress(intptr_t addr, int* row, int* column) const {
  if (addr == 0) {
    *row = cursorRow_;
    *column = cursorColumn_;
  } else {
    // Checked before the halves are cut out, as masking would drop higher bits and turn a bad
    // value into a valid address. 0x00020003 is row 2, column 3.
    if (addr < 0 || addr > INT32_MAX) return false;
    *row = static_cast<int>((addr >> 16) & 0xFFFF);
    *column = static_cast<int>(addr & 0xFFFF);
  }
  // Also applies to the cursor: it rests at (1, 1) in an empty grid, which the counts then refuse.
  // The corner (0, 0) is no item.
  return *column >= 0 && *column <= columnCount_ && *row >= 0 && *row <= rowCount_ && (*row | *column) != 0;
}

// Finds the first cell not before (row, column), so a miss still yields the index where the cell
// must be inserted. With cells (0,0), (0,2) and (1,1), looking for (0,1) answers 1 with found
// false.
int CGUIGrid::FindCell(int row, int column, bool* found) const {
  int low = 0, high = cellCount_;
  while (low < high) {
    const int mid = low + (high - low) / 2;
    const GridCell* c = cells_[mid];
    if (c->row < row || (c->row == row && c->column < column)) {
      low = mid + 1;
    } else {
      high = mid;
    }
  }
  *found = low < cellCount_ && cells_[low]->row == row && cells_[low]->column == column;
  return low;
}

GridCell* CGUIGrid::CellAt(int row, int column) const {
  bool found = false;
  const int i = FindCell(row - 1, column - 1, &found);
  return found ? cells_[i] : nullptr;
}

// Does no upper range check, so the address must have passed DecodeAddress or a count check. The
// pointer goes stale once SetCount or Insert reallocates the header array.
GridHeader* CGUIGrid::HeaderAt(int row, int column) const {
  if (row == 0 && column >= 1) return &columns_[column - 1];
  if (column == 0 && row >= 1) return &rows_[row - 1];
  return nullptr;
}

// Headers exist for every counted row and column and are answered at once, leaving cellOut null.
// Only body cells can be missing, and they are created just when asked for.
GridItem* CGUIGrid::ItemAt(int row, int column, bool create, GridCell** cellOut) {
  if (cellOut) *cellOut = nullptr;
  if (GridHeader* h = HeaderAt(row, column)) return &h->item;
  bool found = false;
  const int i = FindCell(row - 1, column - 1, &found);
  if (found) {
    if (cellOut) *cellOut = cells_[i];
    return &cells_[i]->item;
  }
  if (!create) return nullptr;
  if (cellCount_ == cellCapacity_) {
    const int capacity = cellCapacity_ + kGridCellGrowth;
    // Only the pointer array moves; the cells are allocated one by one, so item pointers already
    // handed out stay valid. On failure the old array is still in use.
    auto* grown = static_cast<GridCell**>(std::realloc(cells_, sizeof(GridCell*) * size_t(capacity)));
    if (!grown) return nullptr;
    cells_ = grown;
    cellCapacity_ = capacity;
  }
  // Allocated before the array is shifted, so running out of memory leaves the cells and their
  // count as they were.
  auto* cell = new (std::nothrow) GridCell;
  if (!cell) return nullptr;
  cell->row = row - 1;
  cell->column = column - 1;
  // Opens the gap at the position FindCell gave, which keeps the array sorted for the next
  // bisection.
  std::memmove(cells_ + i + 1, cells_ + i, sizeof(GridCell*) * size_t(cellCount_ - i));
  cells_[i] = cell;
  ++cellCount_;
  if (cellOut) *cellOut = cell;
  return &cell->item;
}

// Closes the gaps in place and keeps the survivors in order, so FindCell works without sorting
// again. The capacity stays for later cells.
void CGUIGrid::FreeCellsWhere(bool rows, int from, int to) {
  int kept = 0;
  for (int i = 0; i < cellCount_; ++i) {
    GridCell* c = cells_[i];
    const int n = rows ? c->row : c->column;
    if (n >= from && n < to) {
      FreeItem(&c->item);
      delete c;
    } else {
      cells_[kept++] = c;
    }
  }
  cellCount_ = kept;
}

void CGUIGrid::FreeAllCells() {
  for (int i = 0; i < cellCount_; ++i) {
    FreeItem(&cells_[i]->item);
    delete cells_[i];
  }
  cellCount_ = 0;
}

// The cursor stays at 1 or above even with no rows or columns, since 0 would mean a header.
void CGUIGrid::ClampCursor() {
  cursorRow_ = std::clamp(cursorRow_, 1, std::max(1, rowCount_));
  cursorColumn_ = std::clamp(cursorColumn_, 1, std::max(1, columnCount_));
}

void CGUIGrid::MoveCursor(int row, int column, bool report) {
  const int oldRow = cursorRow_, oldColumn = cursorColumn_;
  cursorRow_ = row;
  cursorColumn_ = column;
  ClampCursor();
  ScrollToCursor();
  // Compared after clamping, so a move against the edge reports nothing. Delivery comes last: the
  // callback sees the cursor moved and scrolled into view, and no member is touched after it
  // returns.
  if (report && (cursorRow_ != oldRow || cursorColumn_ != oldColumn))
    (void)DeliverWidgetEvent(this, kGridEventCursor, cursorColumn_, cursorRow_);
}

int CGUIGrid::SetCount(bool rows, intptr_t count) {
  if (count < 0 || count > kGridMaxCount) return kGridBadAddress;
  const int n = static_cast<int>(count);
  GridHeader*& headers = rows ? rows_ : columns_;
  // A reference to the live count, which therefore changes only when it is assigned near the end,
  // after the headers are ready. A failed realloc leaves the grid unchanged.
  int& old = rows ? rowCount_ : columnCount_;
  if (n > old) {
    auto* grown = static_cast<GridHeader*>(std::realloc(headers, sizeof(GridHeader) * size_t(n)));
    if (!grown) return kGridBadAddress;
    headers = grown;
    for (int i = old; i < n; ++i) headers[i] = NewHeader(rows, rows ? defaultRowHeight_ : defaultColumnWidth_);
  } else {
    for (int i = n; i < old; ++i) FreeItem(&headers[i].item);
    // Cells past the new end must go too, or they would reappear when the count grows again.
    FreeCellsWhere(rows, n, INT32_MAX);
    if (n == 0) {
      std::free(headers);
      headers = nullptr;
    }
  }
  old = n;
  ClampCursor();
  LayOut();
  return 1;
}

int CGUIGrid::Insert(bool rows, intptr_t at) {
  int& count = rows ? rowCount_ : columnCount_;
  if (at < 0) return kGridBadAddress;
  if (count >= kGridMaxCount) return kGridBadAddress;
  // 0 and every number past the last append.
  const int index = at == 0 || at > count ? count : static_cast<int>(at) - 1;
  GridHeader*& headers = rows ? rows_ : columns_;
  auto* grown = static_cast<GridHeader*>(std::realloc(headers, sizeof(GridHeader) * size_t(count + 1)));
  if (!grown) return kGridNoMemory;
  headers = grown;
  // The shifted copies take over the text pointers, so the slot at index is overwritten without
  // freeing its old text.
  std::memmove(headers + index + 1, headers + index, sizeof(GridHeader) * size_t(count - index));
  headers[index] = NewHeader(rows, rows ? defaultRowHeight_ : defaultColumnWidth_);
  ++count;
  // A uniform shift keeps the cells in their order.
  for (int i = 0; i < cellCount_; ++i) {
    int& n = rows ? cells_[i]->row : cells_[i]->column;
    if (n >= index) ++n;
  }
  // Inserting does not shift the cursor: it keeps its row and column number and may thus stand on
  // different content afterwards.
  ClampCursor();
  LayOut();
  return 1;
}

int CGUIGrid::Delete(bool rows, intptr_t at) {
  int& count = rows ? rowCount_ : columnCount_;
  if (at < 1 || at > count) return kGridBadAddress;
  const int index = static_cast<int>(at) - 1;
  GridHeader* headers = rows ? rows_ : columns_;
  FreeItem(&headers[index].item);
  std::memmove(headers + index, headers + index + 1, sizeof(GridHeader) * size_t(count - index - 1));
  --count;
  // Must run before the renumbering below, which moves the next line's cells onto this index,
  // where they would be freed as well. Deleting row 3 of 5 frees index 2 and turns 3 and 4 into 2
  // and 3.
  FreeCellsWhere(rows, index, index + 1);
  for (int i = 0; i < cellCount_; ++i) {
    int& n = rows ? cells_[i]->row : cells_[i]->column;
    if (n > index) --n;
  }
  ClampCursor();
  LayOut();
  return 1;
}

// Unlike Delete, nothing moves up: dropping row 2 of 5 empties row 2, leaves rows 3 and 4 in place
// with their headers, and removes row 5.
int CGUIGrid::Drop(bool rows, intptr_t at) {
  int& count = rows ? rowCount_ : columnCount_;
  if (at < 1 || at > count) return kGridBadAddress;
  FreeCellsWhere(rows, static_cast<int>(at) - 1, static_cast<int>(at));
  // The last one's cells go too: they would come back when the count grows.
  FreeCellsWhere(rows, count - 1, count);
  GridHeader* headers = rows ? rows_ : columns_;
  FreeItem(&headers[count - 1].item);
  --count;
  ClampCursor();
  LayOut();
  return 1;
}

int CGUIGrid::ItemCommand(int32_t code, intptr_t a, intptr_t addr) {
  int row = 0, column = 0;
  if (!DecodeAddress(addr, &row, &column)) return kGridBadAddress;
  GridCell* cell = nullptr;
  // Looked up without creating, so reading an untouched cell adds no record. The setters call
  // create() only after their value has passed, so a refused value leaves no empty cell behind.
  GridItem* item = ItemAt(row, column, false, &cell);
  const bool isCell = row >= 1 && column >= 1;
  auto create = [&]() -> GridItem* {
    if (!item) item = ItemAt(row, column, true, &cell);
    return item;
  };
  switch (code) {
    case kGridSetText: {
      bool failed = false;
      // Copied before the old text is freed, so a failure keeps the old text and a may even point
      // at it. An empty text still creates the cell, with a null text.
      char* copy = CopyText(reinterpret_cast<const char*>(a), &failed);
      if (failed || !create()) {
        std::free(copy);
        return kGridNoMemory;
      }
      std::free(item->text);
      item->text = copy;
      return 1;
    }
    case kGridGetText: return CopyOut(item ? item->text : nullptr, a);
    case kGridSetTextFlags:
      if (!ValidFlags(a)) return kGridBadValue;
      if (!create()) return kGridNoMemory;
      item->textFlags = static_cast<int>(a);
      return 1;
    case kGridGetTextFlags: return item ? item->textFlags : 1;
    case kGridSetPicture: {
      GFXImageInfo info{};
      // A handle that names no picture reads back as an empty one.
      if (a >= 0 && (a > INT32_MAX || GetImageInfo(static_cast<ImageHandle>(a), &info) < 0 || info.width == 0 ||
                     info.height == 0))
        return kGridBadValue;
      if (!create()) return kGridNoMemory;
      item->picture = a < 0 ? -1 : static_cast<ImageHandle>(a);
      item->pictureW = a < 0 ? -1 : static_cast<int>(info.width);
      item->pictureH = a < 0 ? -1 : static_cast<int>(info.height);
      // A new picture starts with its whole area as source rectangle; the one set for the previous
      // picture is lost. With a negative a the sizes are -1 and the rectangle becomes empty.
      item->pictureRect[0] = item->pictureRect[1] = 0;
      item->pictureRect[2] = std::max(0, item->pictureW);
      item->pictureRect[3] = std::max(0, item->pictureH);
      return 1;
    }
    case kGridGetPicture:
      if (a) *reinterpret_cast<int*>(a) = item ? item->picture : -1;
      return 1;
    case kGridSetPictureRect: {
      // Without a picture pictureW and pictureH are -1, which would give the clamps below an upper
      // bound under the lower one.
      if (!item || item->picture < 0) return kGridBadValue;
      if (!a) return kGridBadValue;
      const int* r = reinterpret_cast<const int*>(a);
      int* d = item->pictureRect;
      d[0] = std::clamp(r[0], 0, item->pictureW);
      d[1] = std::clamp(r[1], 0, item->pictureH);
      // Right and bottom are clamped from the new left and top, so the rectangle is never
      // inverted: {10, 0, 5, 40} on a 32 x 32 picture becomes {10, 0, 10, 32}.
      d[2] = std::clamp(r[2], d[0], item->pictureW);
      d[3] = std::clamp(r[3], d[1], item->pictureH);
      return 1;
    }
    case kGridGetPictureRect:
      if (!item || item->picture < 0) return kGridBadValue;
      if (a) std::memcpy(reinterpret_cast<int*>(a), item->pictureRect, sizeof item->pictureRect);
      return 1;
    case kGridSetPictureFlags:
      if (!ValidFlags(a)) return kGridBadValue;
      if (!create()) return kGridNoMemory;
      item->pictureFlags = static_cast<int>(a);
      return 1;
    case kGridGetPictureFlags: return item ? item->pictureFlags : 1;
    case kGridSetUserValue1:
    case kGridSetUserValue2:
      // Headers have no user values. Past this check, a successful create() guarantees that cell
      // is set.
      if (!isCell) return kGridBadAddress;
      if (!create()) return kGridNoMemory;
      (code == kGridSetUserValue1 ? cell->userValue1 : cell->userValue2) = static_cast<int>(a);
      return 1;
    case kGridGetUserValue1:
    case kGridGetUserValue2:
      if (!cell) return 0;
      return code == kGridGetUserValue1 ? cell->userValue1 : cell->userValue2;
    default: break;
  }
  if (code >= kGridSetMarginLeft && code <= kGridGetMarginBottom) {
    // Setters and getters alternate in the order left, right, top, bottom: code 34 is 3 past the
    // first, so which is 1 and the odd remainder makes it the getter of the right margin.
    const int which = (code - kGridSetMarginLeft) / 2;
    if ((code - kGridSetMarginLeft) % 2 == 1) return item ? item->margins[which] : 0;
    if (a < 0 || a > INT32_MAX) return kGridBadValue;
    if (!create()) return kGridNoMemory;
    item->margins[which] = static_cast<int>(a);
    return 1;
  }
  return DefaultMessageResult(code, a, addr);
}

int CGUIGrid::SizeCommand(int32_t code, intptr_t a, intptr_t b) {
  const bool rows = code == kGridSetRowHeight || code == kGridGetRowHeight || code == kGridSetRowResizable;
  const int count = rows ? rowCount_ : columnCount_;
  if (b < 0 || b > count) return kGridBadAddress;
  const int n = static_cast<int>(b);
  // b is a plain number here, not a packed address. 0 means the header band: as a row the column
  // headers' height, as a column the row headers' width.
  int& size = n == 0 ? (rows ? columnHeaderHeight_ : rowHeaderWidth_) : (rows ? rows_ : columns_)[n - 1].size;
  switch (code) {
    case kGridSetColumnWidth:
    case kGridSetRowHeight: {
      const int least = 2 * (rows ? buttonBorderH_ : buttonBorderW_);
      // Clamped at full width before narrowing, so huge or negative values end at a bound and do
      // not wrap. The lower bound leaves room for the button border on both sides.
      size = static_cast<int>(std::clamp<intptr_t>(a, least, INT32_MAX / 4));
      LayOut();
      return 1;
    }
    case kGridGetColumnWidth:
    case kGridGetRowHeight: return size;
    default:  // resizable
      // The header bands have no such flag; n = 0 answers 1 and stores nothing.
      if (n > 0) (rows ? rows_ : columns_)[n - 1].resizable = static_cast<int>(a);
      return 1;
  }
}

// Grid-wide commands are answered in the switch; the header forms and item commands follow by code
// range, and the rest gets the default answer. Changes that affect the layout end in LayOut, here
// or in the method called.
int CGUIGrid::HandleMessage(int32_t code, intptr_t a, intptr_t b) {
  switch (code) {
    case kGridShowColumnHeaders:
      showColumnHeaders_ = a != 0;
      LayOut();
      return 1;
    case kGridShowRowHeaders:
      showRowHeaders_ = a != 0;
      LayOut();
      return 1;
    case kGridSetLineMode:
      if (a < 0 || a > 3) return kGridBadAddress;
      lineMode_ = static_cast<int>(a);
      LayOut();
      return 1;
    case kGridSetColumnWidth:
    case kGridGetColumnWidth:
    case kGridSetRowHeight:
    case kGridGetRowHeight:
    case kGridSetColumnResizable:
    case kGridSetRowResizable: return SizeCommand(code, a, b);
    case kGridSetColumnCount: return SetCount(false, b);
    case kGridGetColumnCount: return columnCount_;
    case kGridSetRowCount: return SetCount(true, b);
    case kGridGetRowCount: return rowCount_;
    case kGridSetCursor: {
      const int column = static_cast<int>(b & 0xFFFF), row = static_cast<int>((b >> 16) & 0xFFFF);
      // A zero half becomes 1 and MoveCursor clamps numbers that are too large. A cursor set by
      // command raises no event.
      MoveCursor(row ? row : 1, column ? column : 1, false);
      return 1;
    }
    case kGridGetCursor:
      if (b) *reinterpret_cast<int*>(b) = static_cast<int>(GridAddress(cursorRow_, cursorColumn_));
      return 1;
    case kGridSetSelectionMode:
      if (a < 0 || a > 3) return kGridBadAddress;
      selectionMode_ = static_cast<int>(a);
      return 1;
    case kGridSetColumnHeaderText:
    case kGridGetColumnHeaderText:
      if (b < 1 || b > columnCount_) return kGridBadAddress;
      // Shifts the code onto the text pair, so 40 becomes 18. The range check above matters:
      // column 0 would pack to address 0, which means the cursor cell.
      return ItemCommand(code - kGridSetColumnHeaderText + kGridSetText, a, GridAddress(0, static_cast<int>(b)));
    case kGridSetRowHeaderText:
    case kGridGetRowHeaderText:
      if (b < 1 || b > rowCount_) return kGridBadAddress;
      return ItemCommand(code - kGridSetRowHeaderText + kGridSetText, a, GridAddress(static_cast<int>(b), 0));
    case kGridSetHBarMode:
    case kGridSetVBarMode:
      if (a < 0 || a > 2) return kGridBadAddress;
      (code == kGridSetHBarMode ? hBarMode_ : vBarMode_) = static_cast<int>(a);
      LayOut();
      return 1;
    case kGridInsertRow: return Insert(true, b);
    case kGridDeleteRow: return Delete(true, b);
    case kGridDropRow: return Drop(true, b);
    case kGridInsertColumn: return Insert(false, b);
    case kGridDeleteColumn: return Delete(false, b);
    case kGridDropColumn: return Drop(false, b);
    case kGridFreeCells: FreeAllCells(); return 1;
    case kGridItemAt: {
      int c[4];
      GetClientRect(c);
      int column = 0, row = 0;
      // a and b count from the widget's corner, while GridHitPart wants client coordinates. Bars,
      // grips and empty space answer -1.
      const int part = GridHitPart(static_cast<int>(a) - c[0], static_cast<int>(b) - c[1], &column, &row);
      return part == kGridHitItem ? static_cast<int>(GridAddress(row, column)) : -1;
    }
    case kGridGetHeaderFont: return GetSkinFont(m_skin, kGridHeaderFont);
    case kGridGetCellFont: return GetSkinFont(m_skin, kGridCellFont);
    case kMessageCreated: return CreateBars();
    default: break;
  }
  // The header forms: 43..58 are 19..24 on column (b) or row (b << 16) headers.
  if (code >= 43 && code <= 58) {
    // Each entry is the item command and 0 for a column or 1 for a row: code 45 is entry 2, which
    // sets the text flags of row header b.
    static const int32_t kForms[16][2] = {
        {kGridSetTextFlags, 0},   {kGridGetTextFlags, 0},   {kGridSetTextFlags, 1},   {kGridGetTextFlags, 1},
        {kGridSetPicture, 0},     {kGridGetPicture, 0},     {kGridSetPicture, 1},     {kGridGetPicture, 1},
        {kGridSetPictureRect, 0}, {kGridGetPictureRect, 0}, {kGridSetPictureRect, 1}, {kGridGetPictureRect, 1},
        {kGridSetPicture, 0},     {kGridGetPicture, 0},     {kGridSetPicture, 1},     {kGridGetPicture, 1},
    };
    const int32_t* form = kForms[code - 43];
    const int count = form[1] ? rowCount_ : columnCount_;
    if (b < 1 || b > count) return kGridBadAddress;
    const int n = static_cast<int>(b);
    return ItemCommand(form[0], a, form[1] ? GridAddress(n, 0) : GridAddress(0, n));
  }
  // Here b is a packed address, which ItemCommand checks itself.
  if (code >= kGridSetText && code <= kGridGetMarginBottom) return ItemCommand(code, a, b);
  return DefaultMessageResult(code, a, b);
}
