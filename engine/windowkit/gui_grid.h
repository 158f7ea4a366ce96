// CGUIGrid ("GRID"): a table of rows and columns of cells, with a band of
// column headers above and of row headers on the left, grid lines, a cursor
// cell, per-item texts, pictures, alignments and margins, columns and rows
// resized by dragging their header edges, and two child scrollbars that
// scroll by whole rows and columns.
//
// Rules of this interface:
// - Items are addressed by packed values row << 16 | column, 1-based: row 0
//   is a column header, column 0 a row header, 0 as a whole the cursor cell.
//   Counts stay at most kGridMaxCount, so a packed address is never negative.
// - Cells exist only where something was written; they sit in one array
//   sorted by (row, column) and are found by bisection, so drawing the last
//   rows costs what drawing the first ones does.
// - Texts are read back through GridTextRequest, bounded by the caller's
//   buffer (the answer is the full length, as snprintf's).
// - Sizes are summed in 64 bits.
#pragma once

#include <cstddef>
#include <cstdint>

#include "engine/graphics/driver_slots.h"
#include "engine/windowkit/gui_object.h"

constexpr int kGridMaxCount = 32767;
constexpr int kGridCellGrowth = 30;

constexpr intptr_t GridAddress(int row, int column) {
  return static_cast<intptr_t>((static_cast<uint32_t>(row) & 0xFFFFu) << 16 |
                               (static_cast<uint32_t>(column) & 0xFFFFu));
}

// Alignment flags of texts and pictures.
enum GridAlign : int {
  kGridAlignLeft = 0,
  kGridAlignCentre = 1,
  kGridAlignRight = 2,
  kGridAlignMiddle = 0,
  kGridAlignTop = 16,
  kGridAlignBottom = 32,
};

// Answers of the commands besides 1 and the values they read.
enum GridResult : int {
  kGridBadAddress = -1,
  kGridNoMemory = -2,
  kGridBadValue = -3,  // flags, a negative margin, an unusable or missing picture
};

enum GridCommand : int32_t {
  kGridShowColumnHeaders = 1,
  kGridShowRowHeaders = 2,
  kGridSetLineMode = 3,
  kGridSetColumnWidth = 4,
  kGridGetColumnWidth = 5,
  kGridSetRowHeight = 6,
  kGridGetRowHeight = 7,
  kGridSetColumnResizable = 8,
  kGridSetRowResizable = 9,
  kGridSetColumnCount = 10,
  kGridGetColumnCount = 11,
  kGridSetRowCount = 12,
  kGridGetRowCount = 13,
  kGridSetCursor = 14,
  kGridGetCursor = 15,  // b: int*
  kGridSetSelectionMode = 16,
  kGridSetText = 17,
  kGridGetText = 18,  // a: GridTextRequest* or null (the length)
  kGridSetTextFlags = 19,
  kGridGetTextFlags = 20,
  kGridSetPicture = 21,
  kGridGetPicture = 22,      // a: int*
  kGridSetPictureRect = 23,  // a: int[4]
  kGridGetPictureRect = 24,  // a: int[4]
  kGridSetPictureFlags = 25,
  kGridGetPictureFlags = 26,
  kGridSetUserValue1 = 27,
  kGridGetUserValue1 = 28,
  kGridSetUserValue2 = 29,
  kGridGetUserValue2 = 30,
  kGridSetMarginLeft = 31,  // 31..38: left, right, top, bottom; set and get
  kGridGetMarginBottom = 38,
  kGridSetColumnHeaderText = 39,
  kGridGetColumnHeaderText = 40,
  kGridSetRowHeaderText = 41,
  kGridGetRowHeaderText = 42,
  kGridSetHBarMode = 59,
  kGridSetVBarMode = 60,
  kGridInsertRow = 61,
  kGridDeleteRow = 62,
  kGridDropRow = 63,  // frees row b's cells and shortens the rows at the end
  kGridInsertColumn = 64,
  kGridDeleteColumn = 65,
  kGridDropColumn = 66,
  kGridFreeCells = 67,
  kGridItemAt = 68,
  kGridGetHeaderFont = 69,
  kGridGetCellFont = 70,
};

enum GridEvent : int {
  kGridEventCursor = 401,        // a cursorColumn, b cursorRow (at once)
  kGridEventColumnHeader = 402,  // a column
  kGridEventRowHeader = 403,     // a row (0: the corner)
  kGridEventColumnSized = 404,   // a column, b width
  kGridEventRowSized = 405,      // a row, b height
};

enum GridHitPartCode : int {
  kGridHitNothing = 0,
  kGridHitItem = 1,
  kGridHitHBar = 101,
  kGridHitVBar = 102,
  kGridHitGrip = 201,
};

struct GridTextRequest {
  char* buffer;  // receives at most size - 1 bytes and a NUL
  size_t size;
};

// What headers and cells have in common.
struct GridItem {
  char* text = nullptr;
  int textFlags = 0;
  ImageHandle picture = -1;
  int pictureFlags = 0;
  int pictureRect[4] = {};  // left, top, right, bottom
  int margins[4] = {};      // left, right, top, bottom
  int pictureW = -1, pictureH = -1;
};

struct GridHeader {
  GridItem item;
  int size = 0;
  int resizable = 1;
};

struct GridCell {
  int row = 0, column = 0;  // 0-based
  GridItem item;
  int userValue1 = 0, userValue2 = 0;
};

class CGUIGrid : public CGUIObject {
 public:
  ~CGUIGrid() override;

  void SetText(const char* text) override;
  void Resize(int width, int height) override;
  int HandleMessage(int32_t code, intptr_t a, intptr_t b) override;
  int* GetClientRect(int out[4]) override;
  void GetMinSize(int* width, int* height) override;
  void DrawFrame(int x, int y, const WidgetDrawInfo& info) override;
  void DrawClient(int x, int y, const WidgetDrawInfo& info) override;
  int HitTest(int x, int y) override;
  void MouseEnter(uint32_t buttons, int x, int y) override;
  void MouseLeave() override;
  void MouseDown(uint32_t button, int x, int y) override;
  void MouseUp(uint32_t button, int x, int y) override;
  void MouseMove(uint32_t buttons, int x, int y) override;
  void KeyPress(int character) override;
  void LostFocus() override;
  const char* GetTypeName() override { return "GRID"; }
  void ApplySkin() override;

  // The part under a client point, with its column and row (see GridHitPartCode).
  [[nodiscard]] int GridHitPart(int x, int y, int* column, int* row);
  void LayOut();
  // From a bar: the first visible column (horizontal) or row, clamped.
  void SetFirstVisible(bool vertical, int first);
  [[nodiscard]] int GetFirstRow() const { return firstRow_; }
  [[nodiscard]] int GetFirstColumn() const { return firstColumn_; }
  [[nodiscard]] int GetCellCount() const { return cellCount_; }
  CGUIObject* GetVerticalBar() const { return vBar_; }
  CGUIObject* GetHorizontalBar() const { return hBar_; }
  // The column header's letters ('A' for 1, 'Z' for 26, 'BA' for 27) in out.
  static void ColumnLetters(int column, char out[8]);

 private:
  // ---- data (gui_grid.cpp) ----
  [[nodiscard]] bool DecodeAddress(intptr_t addr, int* row, int* column) const;
  [[nodiscard]] int FindCell(int row, int column, bool* found) const;  // index in cells_, 0-based
  [[nodiscard]] GridCell* CellAt(int row, int column) const;           // 1-based; null without record
  // The item at a valid address; creates a cell when create is set (null: no memory).
  [[nodiscard]] GridItem* ItemAt(int row, int column, bool create, GridCell** cell);
  [[nodiscard]] GridHeader* HeaderAt(int row, int column) const;
  [[nodiscard]] int SetCount(bool rows, intptr_t count);
  [[nodiscard]] int Insert(bool rows, intptr_t at);
  [[nodiscard]] int Delete(bool rows, intptr_t at);
  [[nodiscard]] int Drop(bool rows, intptr_t at);
  void FreeCellsWhere(bool rows, int from, int to);  // 0-based [from, to) of rows or columns
  void FreeAllCells();
  [[nodiscard]] int ItemCommand(int32_t code, intptr_t a, intptr_t addr);
  [[nodiscard]] int SizeCommand(int32_t code, intptr_t a, intptr_t b);
  void ClampCursor();
  void MoveCursor(int row, int column, bool report);

  // ---- layout, mouse, keys (gui_grid_input.cpp) ----
  [[nodiscard]] int CreateBars();
  [[nodiscard]] int ColumnSpan(int column) const;  // 1-based; width plus line
  [[nodiscard]] int RowSpan(int row) const;
  [[nodiscard]] int ColumnBand() const;  // the column-header band's height, 0 when hidden
  [[nodiscard]] int RowBand() const;
  void ViewSize(int* width, int* height);
  [[nodiscard]] int LastUsefulFirst(bool rows, int view) const;
  void ScrollToCursor();
  void UpdateHot(int x, int y);

  // ---- drawing (gui_grid_draw.cpp) ----
  void DrawGridItem(int kind, int x, int y, int w, int h, const GridItem* item, const char* text, int state,
                    const WidgetDrawInfo& info);
  [[nodiscard]] int ItemState(int kind, int column, int row, uint32_t flags) const;

  GridHeader* columns_ = nullptr;
  GridHeader* rows_ = nullptr;
  GridCell** cells_ = nullptr;
  int cellCount_ = 0, cellCapacity_ = 0;
  int cursorRow_ = 1, cursorColumn_ = 1;
  int rowCount_ = 0, columnCount_ = 0;
  int firstRow_ = 0, firstColumn_ = 0;
  int lineMode_ = 3;
  int showColumnHeaders_ = 1, showRowHeaders_ = 1;
  int selectionMode_ = 0;
  int hBarMode_ = 1, vBarMode_ = 1;
  int columnHeaderHeight_ = 16, rowHeaderWidth_ = 60;
  int defaultColumnWidth_ = 60, defaultRowHeight_ = 16;
  CGUIObject* vBar_ = nullptr;
  CGUIObject* hBar_ = nullptr;
  int borderW_ = 0, borderH_ = 0;
  int buttonBorderW_ = 0, buttonBorderH_ = 0;
  int vLineW_ = 0, hLineH_ = 0;
  int state_ = 0;  // bit 0 hot, bit 1 pressed
  int hotPart_ = 0, hotColumn_ = 0, hotRow_ = 0;
  int pressedPart_ = 0, pressedColumn_ = 0, pressedRow_ = 0;
  int dragStartSize_ = 0, dragStartCoord_ = 0;
  int maxFirstRow_ = 0, maxFirstColumn_ = 0;
};

// The factory table's maker.
[[nodiscard]] CGUIObject* MakeGridWidget();
