// The grid on the sample skin: addresses and item commands, counts, inserts
// and deletes (against a dense model too), the cursor by mouse and keys,
// resize grips, bars and what DrawClient prints.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "engine/graphics/driver_table.h"
#include "engine/windowkit/gui_draw.h"
#include "engine/windowkit/gui_edit_bars.h"
#include "engine/windowkit/gui_grid.h"
#include "engine/windowkit/gui_scrollbar.h"
#include "engine/windowkit/skin.h"
#include "engine/windowkit/tests/forwarding_recorder.h"
#include "engine/windowkit/tests/gui_fixture.h"

namespace {

// The grid covers (50, 50) up to (450, 350) of the 640 x 480 window, which leaves points such as
// (5, 5) outside it for passes that only send keys.
constexpr int kGridX = 50, kGridY = 50, kGridW = 400, kGridH = 300;

// Tests here compute screen points from the default sizes (60-pixel columns and row headers,
// 16-pixel rows) plus the line thicknesses read from the skin, so the skin must be loaded before a
// grid is made or a point is worked out.
class GridTest : public GUITest {
 protected:
  void SetUp() override {
    GUITest::SetUp();
    ASSERT_EQ(LoadSkin(WriteSkin(SampleLayout()).c_str(), 0), 0);
    vLine_ = GetSkinImageRect(0, 297)[2];
    hLine_ = GetSkinImageRect(0, 296)[3];
    button_ = GetSkinImageRect(0, 207)[2];
  }

  // Gives the grid its counts, the logging handler and the focus, which the key tests need. The
  // log is cleared last, so a test counts only events that come after the setup. A failed creation
  // is reported and answers null.
  CGUIGrid* Make(int columns, int rows) {
    CGUIObject* w = CreateWidget("GRID", 0, "", kGridX, kGridY, kGridW, kGridH, 0, nullptr);
    EXPECT_NE(w, nullptr);
    auto* grid = static_cast<CGUIGrid*>(w);
    if (!grid) return nullptr;
    EXPECT_EQ(grid->HandleMessage(kGridSetColumnCount, 0, columns), 1);
    EXPECT_EQ(grid->HandleMessage(kGridSetRowCount, 0, rows), 1);
    (void)SetWidgetEventHandler(grid, LogEvent, nullptr);
    (void)SetWidgetFocus(grid);
    eventLog.clear();
    return grid;
  }
  // A negative answer becomes text such as "<-1>", so a failure shows up in a string comparison.
  // The buffer starts as "untouched": a grid that answered 0 without writing would fail the length
  // check, 0 against 9. Texts must be shorter than 64 characters for that check to hold.
  static std::string TextOf(CGUIGrid* grid, intptr_t addr, int32_t code = kGridGetText) {
    char buffer[64] = "untouched";
    GridTextRequest request{buffer, sizeof buffer};
    const int length = grid->HandleMessage(code, reinterpret_cast<intptr_t>(&request), addr);
    if (length < 0) return "<" + std::to_string(length) + ">";
    EXPECT_EQ(static_cast<size_t>(length), std::strlen(buffer));
    return buffer;
  }
  static int SetText(CGUIGrid* grid, intptr_t addr, const char* text) {
    return grid->HandleMessage(kGridSetText, reinterpret_cast<intptr_t>(text), addr);
  }
  // The screen point inside cell (row, column) of a grid scrolled to its top
  // left with default sizes; row or column 0 is the header band.
  int CellX(int column, int into = 10) const {
    // Column 3 with the default offset is 50 + 60 + 2 * (60 + vLine_) + 10, or 240 plus two line
    // widths. Each column is followed by one grid line.
    return column == 0 ? kGridX + into : kGridX + 60 + (column - 1) * (60 + vLine_) + into;
  }
  // Rows are 16 high: a header's middle lies between the grips of its edges.
  int CellY(int row, int into = 5) const {
    // Row 2 with the default offset is 50 + 16 + (16 + hLine_) + 5, or 87 plus one line.
    return row == 0 ? kGridY + into : kGridY + 16 + (row - 1) * (16 + hLine_) + into;
  }
  void Mouse(int buttons, int x, int y) { Step(buttons, x, y); }
  static std::vector<LoggedEvent> EventsOf(int code) {
    std::vector<LoggedEvent> found;
    for (const LoggedEvent& e : eventLog)
      if (e.code == code) found.push_back(e);
    return found;
  }
  // The texts DrawGUI printed.
  static std::vector<ForwardedCall> PrintedTexts() {
    // The recorder goes in before the drawing and older calls are dropped, so the result holds
    // this one DrawGUI. The calls are copied out before the recorder is removed.
    InstallForwardingRecorder();
    ForwardedCalls().clear();
    EXPECT_EQ(DrawGUI(), 0);
    std::vector<ForwardedCall> calls = CallsOf(kGFXSlotPrintText);
    RemoveForwardingRecorder();
    return calls;
  }
  static bool Printed(const std::vector<ForwardedCall>& calls, const std::string& text) {
    for (const ForwardedCall& c : calls)
      if (c.text == text) return true;
    return false;
  }

  int vLine_ = 0, hLine_ = 0, button_ = 0;
};

TEST_F(GridTest, ColumnLettersRunToZThenBA) {
  // The letters are the digits of column - 1 in base 26 with A as zero. Column 27 is 26 = 1 * 26 +
  // 0, so "BA" and not "AA"; column 52 is 51 = 1 * 26 + 25, so "BZ"; column 677 is 676 = 26 * 26,
  // so "BAA".
  const std::vector<std::pair<int, std::string>> cases = {{1, "A"},   {2, "B"},   {3, "C"},   {26, "Z"},
                                                          {27, "BA"}, {52, "BZ"}, {53, "CA"}, {677, "BAA"}};
  for (const auto& [column, letters] : cases) {
    SCOPED_TRACE(letters);
    char out[8];
    CGUIGrid::ColumnLetters(column, out);
    EXPECT_EQ(std::string(out), letters);
  }
  CGUIGrid* grid = Make(27, 3);
  std::vector<ForwardedCall> printed = PrintedTexts();
  for (const char* text : {"A", "B", "C", "1", "2", "3"}) EXPECT_TRUE(Printed(printed, text)) << text;
  // 27 columns of 60 pixels need over 1600, far more than the 400 of the grid, so the last header
  // is not printed until the grid is scrolled.
  EXPECT_FALSE(Printed(printed, "BA"));
  grid->SetFirstVisible(false, 26);  // clamped to the largest useful first column
  EXPECT_LT(grid->GetFirstColumn(), 26);
  EXPECT_TRUE(Printed(PrintedTexts(), "BA"));
}

TEST_F(GridTest, AddressesReachTheCursorCellAndBothHeaderKinds) {
  CGUIGrid* grid = Make(4, 5);
  ASSERT_EQ(grid->HandleMessage(kGridSetCursor, 0, GridAddress(2, 3)), 1);
  int cursor = 0;
  ASSERT_EQ(grid->HandleMessage(kGridGetCursor, 0, reinterpret_cast<intptr_t>(&cursor)), 1);
  EXPECT_EQ(cursor, GridAddress(2, 3));
  // Address 0 stands for the cursor cell, here row 2, column 3. A bare 2 has row part 0 and so
  // names the header of column 2, while GridAddress(3, 0) names the header of row 3. The two
  // header text commands below take a plain index instead.
  EXPECT_EQ(SetText(grid, 0, "cursor"), 1);
  EXPECT_EQ(SetText(grid, 2, "col2"), 1);
  EXPECT_EQ(SetText(grid, GridAddress(3, 0), "row3"), 1);
  EXPECT_EQ(TextOf(grid, GridAddress(2, 3)), "cursor");
  EXPECT_EQ(TextOf(grid, 2, kGridGetColumnHeaderText), "col2");
  EXPECT_EQ(TextOf(grid, 3, kGridGetRowHeaderText), "row3");
  EXPECT_EQ(grid->GetCellCount(), 1);  // headers are no cells
  // Invalid addresses: both parts 0 is the cursor, past the counts is not.
  for (intptr_t bad : {GridAddress(6, 1), GridAddress(1, 5), intptr_t{-1}, intptr_t{1} << 40}) {
    // With 5 rows and 4 columns, row 6 and column 5 are each past the end. Cut to 32 bits, 1 << 40
    // would become 0 and name the cursor cell, so its refusal shows that the whole address is
    // checked.
    SCOPED_TRACE(bad);
    EXPECT_EQ(SetText(grid, bad, "x"), kGridBadAddress);
    EXPECT_EQ(grid->HandleMessage(kGridGetText, 0, bad), kGridBadAddress);
  }
  // The bounded copy keeps to its buffer and answers the whole length.
  char small[4] = "zzz";
  GridTextRequest request{small, sizeof small};
  // "cursor" has 6 characters, but the 4-byte buffer takes "cur" and the terminator. An answer
  // larger than the buffer can hold therefore tells the caller that the text was cut.
  EXPECT_EQ(grid->HandleMessage(kGridGetText, reinterpret_cast<intptr_t>(&request), 0), 6);
  EXPECT_STREQ(small, "cur");
  // A null request is accepted for an empty cell and answers length 0.
  EXPECT_EQ(grid->HandleMessage(kGridGetText, 0, GridAddress(1, 1)), 0);
  // An empty text removes it.
  EXPECT_EQ(SetText(grid, 0, ""), 1);
  EXPECT_EQ(TextOf(grid, 0), "");
}

TEST_F(GridTest, TextFlagsAreCheckedAndPlaceTheText) {
  CGUIGrid* grid = Make(3, 3);
  // 3 combines 1 with 2 and 48 combines 16 with 32; both are refused, and so is 64. The count of 0
  // afterwards shows that a refused value leaves no cell record behind.
  EXPECT_EQ(grid->HandleMessage(kGridSetTextFlags, 3, GridAddress(1, 1)), kGridBadValue);
  EXPECT_EQ(grid->HandleMessage(kGridSetTextFlags, 48, GridAddress(1, 1)), kGridBadValue);
  EXPECT_EQ(grid->HandleMessage(kGridSetTextFlags, 64, GridAddress(1, 1)), kGridBadValue);
  EXPECT_EQ(grid->GetCellCount(), 0);
  EXPECT_EQ(grid->HandleMessage(kGridGetTextFlags, 0, GridAddress(1, 1)), 1);  // no record
  // One flag from each group is valid: 16 | 2 reads back as 18, where a cell without a record
  // reads as 1.
  EXPECT_EQ(grid->HandleMessage(kGridSetTextFlags, 16 | 2, GridAddress(1, 1)), 1);
  EXPECT_EQ(grid->HandleMessage(kGridGetTextFlags, 0, GridAddress(1, 1)), 18);
  ASSERT_EQ(SetText(grid, GridAddress(1, 1), "tr"), 1);
  const std::vector<ForwardedCall> printed = PrintedTexts();
  const ForwardedCall* call = nullptr;
  for (const ForwardedCall& c : printed)
    if (c.text == "tr") call = &c;
  ASSERT_NE(call, nullptr);
  // font, x, y, align: ending at the content area's right, at its top.
  EXPECT_EQ(call->numbers[1], kGridX + 60 + 60 - 2);
  // Cell (1, 1) starts at (110, 66), past the 60-pixel row header and the 16-pixel column header.
  // Its text therefore ends at x = 110 + 60 - 2 = 168 and starts at y = 66 + 1 = 67.
  EXPECT_EQ(call->numbers[2], kGridY + 16 + 1);
  EXPECT_EQ(call->numbers[3], 2);
  // Margins: set with 31, read with 32; negative refused.
  EXPECT_EQ(grid->HandleMessage(kGridSetMarginLeft, 5, GridAddress(2, 2)), 1);
  EXPECT_EQ(grid->HandleMessage(kGridSetMarginLeft + 1, 0, GridAddress(2, 2)), 5);
  EXPECT_EQ(grid->HandleMessage(kGridSetMarginLeft + 2, -1, GridAddress(2, 2)), kGridBadValue);
  // Pictures: none without a record; a handle that is no image is refused.
  int picture = 7;
  // Starting from 7 proves that the grid itself writes -1; the command answers 1 even though the
  // cell has no picture.
  EXPECT_EQ(grid->HandleMessage(kGridGetPicture, reinterpret_cast<intptr_t>(&picture), GridAddress(3, 3)), 1);
  EXPECT_EQ(picture, -1);
  EXPECT_EQ(grid->HandleMessage(kGridSetPicture, intptr_t{1} << 30, GridAddress(3, 3)), kGridBadValue);
  int rect[4] = {};
  EXPECT_EQ(grid->HandleMessage(kGridGetPictureRect, reinterpret_cast<intptr_t>(rect), GridAddress(3, 3)),
            kGridBadValue);
  // User values only on cells.
  EXPECT_EQ(grid->HandleMessage(kGridSetUserValue1, 42, GridAddress(0, 2)), kGridBadAddress);
  EXPECT_EQ(grid->HandleMessage(kGridSetUserValue2, 42, GridAddress(3, 2)), 1);
  EXPECT_EQ(grid->HandleMessage(kGridGetUserValue2, 0, GridAddress(3, 2)), 42);
  // The value stored in cell (3, 2) must not show up in another cell, which reads 0.
  EXPECT_EQ(grid->HandleMessage(kGridGetUserValue1, 0, GridAddress(1, 2)), 0);
}

TEST_F(GridTest, APressMovesTheCursorAndOnlyAReleaseOnTheSameCellClicks) {
  CGUIGrid* grid = Make(5, 5);
  // The pointer first rests on the cell with no button down, so the next pass differs from it only
  // by the press. The button is then released over column 4, not column 3.
  Mouse(0, CellX(3), CellY(2));
  Mouse(1, CellX(3), CellY(2));
  Mouse(1, CellX(4), CellY(2));
  Mouse(0, CellX(4), CellY(2));
  // One more pass with the same input runs before the log is read, so an event delivered a pass
  // after the release is still counted.
  Step(0, CellX(4), CellY(2));
  std::vector<LoggedEvent> moved = EventsOf(kGridEventCursor);
  ASSERT_EQ(moved.size(), 1u);
  // The cursor event carries the column in a and the row in b, the reverse of the order
  // GridAddress takes.
  EXPECT_EQ(moved[0].a, 3);
  EXPECT_EQ(moved[0].b, 2);
  EXPECT_TRUE(EventsOf(kEventClick).empty());
  // This command takes points relative to the grid's corner, so the screen origin is subtracted.
  // It confirms that the release point really was another cell, (2, 4).
  EXPECT_EQ(grid->HandleMessage(kGridItemAt, CellX(4) - kGridX, CellY(2) - kGridY), GridAddress(2, 4));

  eventLog.clear();
  Mouse(1, CellX(4), CellY(2));
  Mouse(0, CellX(4), CellY(2));
  Step(0, CellX(4), CellY(2));
  ASSERT_EQ(EventsOf(kEventClick).size(), 1u);
  EXPECT_EQ(EventsOf(kEventClick)[0].a, GridAddress(2, 4));
  // Headers and the corner report their own events.
  eventLog.clear();
  // The three clicks hit the header of column 2, the header of row 3 and the corner. The corner
  // has no event of its own kind: it arrives as a row-header event with index 0, which is why two
  // of those are expected below.
  for (auto [x, y] :
       {std::pair{CellX(2), CellY(0)}, std::pair{CellX(0), CellY(3, 12)}, std::pair{CellX(0), CellY(0)}}) {
    Mouse(1, x, y);
    Mouse(0, x, y);
  }
  Step(0, CellX(0), CellY(0));
  ASSERT_EQ(EventsOf(kGridEventColumnHeader).size(), 1u);
  EXPECT_EQ(EventsOf(kGridEventColumnHeader)[0].a, 2);
  ASSERT_EQ(EventsOf(kGridEventRowHeader).size(), 2u);
  EXPECT_EQ(EventsOf(kGridEventRowHeader)[0].a, 3);
  EXPECT_EQ(EventsOf(kGridEventRowHeader)[1].a, 0);
}

TEST_F(GridTest, AGripDragPostsTheNewWidthAtEachMove) {
  CGUIGrid* grid = Make(5, 5);
  ASSERT_GT(button_, 0);
  const int width = grid->HandleMessage(kGridGetColumnWidth, 0, 2);
  // Column 3 starts at 230 + 2 * vLine_, so this point is two pixels before it. The grip belongs
  // to the column on its left, column 2.
  const int edge = kGridX + 60 + 2 * (60 + vLine_) - 2;  // inside column 2's right grip
  int column = 0, row = 0;
  EXPECT_EQ(grid->GridHitPart(edge - kGridX, 5, &column, &row), kGridHitGrip);
  EXPECT_EQ(column, 2);
  // The pointer rests on the grip, presses, then moves 4 and 10 pixels from the press point. The
  // last pass repeats the same position.
  Mouse(0, edge, kGridY + 5);
  Mouse(1, edge, kGridY + 5);
  Mouse(1, edge + 4, kGridY + 5);
  Mouse(1, edge + 10, kGridY + 5);
  Step(1, edge + 10, kGridY + 5);
  std::vector<LoggedEvent> sized = EventsOf(kGridEventColumnSized);
  // Two events for five passes: neither the press nor the repeated position posts one. Widths are
  // measured from the press point, so the second is width + 10 and not width + 14.
  ASSERT_EQ(sized.size(), 2u);
  EXPECT_EQ(sized[0].a, 2);
  EXPECT_EQ(sized[0].b, width + 4);
  EXPECT_EQ(sized[1].b, width + 10);
  EXPECT_EQ(grid->HandleMessage(kGridGetColumnWidth, 0, 2), width + 10);
  // Never narrower than the header's two borders.
  Mouse(1, edge - 200, kGridY + 5);
  // Following the pointer 200 pixels to the left would make the 60-pixel column negative, so the
  // width stops at its lower limit.
  EXPECT_EQ(grid->HandleMessage(kGridGetColumnWidth, 0, 2), 2 * button_);
  Mouse(0, edge - 200, kGridY + 5);
  // The release must give up the mouse capture, or later input would still go to the grid.
  EXPECT_EQ(GetWidgetCapture(), nullptr);
  // A column that is not resizable has no grip.
  ASSERT_EQ(grid->HandleMessage(kGridSetColumnResizable, 0, 1), 1);
  // The same spot for column 1, two pixels before column 2 starts. With resizing turned off it
  // counts as part of the header item.
  const int edge1 = kGridX + 60 + (60 + vLine_) - 2;
  EXPECT_EQ(grid->GridHitPart(edge1 - kGridX, 5, &column, &row), kGridHitItem);
}

TEST_F(GridTest, SettingCommandsCheckTheirValues) {
  CGUIGrid* grid = Make(3, 4);
  struct Case {
    int32_t code;
    intptr_t a, b;
    int answer;
  };
  // The cases run in order on one grid, and later ones read what earlier ones set: column 3 is set
  // to 90 and then read as 90. Indexes are checked against 3 columns and 4 rows, so column 4 and
  // row 5 are refused. The 16 expected for column 2 is written out and depends on the border size
  // in the sample skin.
  const std::vector<Case> cases = {
      {kGridSetLineMode, 4, 0, kGridBadAddress},
      {kGridSetLineMode, 1, 0, 1},
      {kGridSetSelectionMode, 4, 0, kGridBadAddress},
      {kGridSetSelectionMode, 3, 0, 1},
      {kGridSetHBarMode, 3, 0, kGridBadAddress},
      {kGridSetVBarMode, -1, 0, kGridBadAddress},
      {kGridSetHBarMode, 2, 0, 1},
      {kGridSetColumnWidth, 90, 4, kGridBadAddress},
      {kGridSetColumnWidth, 90, 3, 1},
      {kGridGetColumnWidth, 0, 3, 90},
      {kGridSetColumnWidth, 1, 2, 1},
      {kGridGetColumnWidth, 0, 2, 16},  // at least two borders
      {kGridSetRowHeight, 40, 0, 1},
      {kGridGetRowHeight, 0, 0, 40},  // the column-header band
      {kGridGetRowHeight, 0, 5, kGridBadAddress},
      {kGridSetRowResizable, 0, 0, 1},  // 0 is accepted, no effect
      {kGridSetColumnResizable, 0, 9, kGridBadAddress},
      {kGridGetColumnCount, 0, 0, 3},
      {kGridGetRowCount, 0, 0, 4},
      {kGridItemAt, 1, 1, static_cast<int>(GridAddress(0, 0))},
      {kGridItemAt, -1, 1, -1},
      {71, 0, 0, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.code) + " " + std::to_string(c.a) + " " + std::to_string(c.b));
    EXPECT_EQ(grid->HandleMessage(c.code, c.a, c.b), c.answer);
  }
  EXPECT_EQ(grid->HandleMessage(kGridGetHeaderFont, 0, 0), GetSkinFont(0, 26));
  EXPECT_EQ(grid->HandleMessage(kGridGetCellFont, 0, 0), GetSkinFont(0, 28));
  // The columns need only 60 + 60 + 16 + 90 = 226 pixels plus their lines, less than the 400
  // available, so the bar is shown because of its mode and not because there is something to
  // scroll.
  EXPECT_TRUE(grid->GetHorizontalBar()->IsVisible());  // bar mode 2
}

TEST_F(GridTest, ARowGripDragPostsTheNewHeight) {
  CGUIGrid* grid = Make(3, 5);
  // Row 3 starts at 98 + 2 * hLine_, so this is two pixels before it. The x of 70 lies in the
  // row-header band, where the row grips are.
  const int edge = kGridY + 16 + 2 * (16 + hLine_) - 2;  // inside row 2's bottom grip
  Mouse(0, kGridX + 20, edge);
  Mouse(1, kGridX + 20, edge);
  Mouse(1, kGridX + 20, edge + 7);
  Mouse(0, kGridX + 20, edge + 7);
  std::vector<LoggedEvent> sized = EventsOf(kGridEventRowSized);
  ASSERT_EQ(sized.size(), 1u);
  EXPECT_EQ(sized[0].a, 2);
  // The default height of 16 plus the 7 pixels dragged. The release at the same point adds no
  // second event.
  EXPECT_EQ(sized[0].b, 23);
  EXPECT_EQ(grid->HandleMessage(kGridGetRowHeight, 0, 2), 23);
  // Releasing a grip must not also count as a click on the row header.
  EXPECT_TRUE(EventsOf(kGridEventRowHeader).empty());
}

// Dropping a row does not move the rows below it up. Dropping row 2 of 5 empties row 2, leaves
// "r3" in row 3 and takes row 5 off the end; the header texts stay where they are.
TEST_F(GridTest, DropRowFreesItsCellsAndTheLastRowsSoTheyNeverReturn) {
  CGUIGrid* grid = Make(3, 5);
  for (int r = 1; r <= 5; ++r) {
    const std::string label = "r" + std::to_string(r);
    ASSERT_EQ(grid->HandleMessage(kGridSetRowHeaderText, reinterpret_cast<intptr_t>(label.c_str()), r), 1);
    ASSERT_EQ(SetText(grid, GridAddress(r, 1), label.c_str()), 1);
  }
  ASSERT_EQ(grid->HandleMessage(kGridDropRow, 0, 2), 1);
  EXPECT_EQ(grid->HandleMessage(kGridGetRowCount, 0, 0), 4);
  for (int r = 1; r <= 4; ++r) EXPECT_EQ(TextOf(grid, r, kGridGetRowHeaderText), "r" + std::to_string(r));
  EXPECT_EQ(TextOf(grid, GridAddress(2, 1)), "");
  EXPECT_EQ(TextOf(grid, GridAddress(3, 1)), "r3");
  // Growing back to 5 rows must give an empty row 5: had its cell or header merely been hidden,
  // "r5" would appear again. Three cells are left, those of rows 1, 3 and 4.
  ASSERT_EQ(grid->HandleMessage(kGridSetRowCount, 0, 5), 1);
  EXPECT_EQ(TextOf(grid, GridAddress(5, 1)), "");
  EXPECT_EQ(TextOf(grid, 5, kGridGetRowHeaderText), "");
  EXPECT_EQ(grid->GetCellCount(), 3);
  EXPECT_EQ(grid->HandleMessage(kGridDropRow, 0, 6), kGridBadAddress);
}

TEST_F(GridTest, InsertsAppendPastTheEndAndCountsStayInRange) {
  // The text "first" is followed through each change. Appending leaves it in row 1, an insert
  // before row 1 moves it to row 2, and deleting the new row brings it back. The column commands
  // are checked in the same way.
  CGUIGrid* grid = Make(2, 0);
  EXPECT_EQ(grid->HandleMessage(kGridInsertRow, 0, 5), 1);  // past the end of an empty grid: appended
  EXPECT_EQ(grid->HandleMessage(kGridGetRowCount, 0, 0), 1);
  ASSERT_EQ(SetText(grid, GridAddress(1, 1), "first"), 1);
  EXPECT_EQ(grid->HandleMessage(kGridInsertRow, 0, 99), 1);
  EXPECT_EQ(TextOf(grid, GridAddress(1, 1)), "first");
  EXPECT_EQ(grid->HandleMessage(kGridInsertRow, 0, 1), 1);  // before row 1
  EXPECT_EQ(TextOf(grid, GridAddress(2, 1)), "first");
  EXPECT_EQ(grid->HandleMessage(kGridInsertRow, 0, -1), kGridBadAddress);
  EXPECT_EQ(grid->HandleMessage(kGridDeleteRow, 0, 1), 1);
  EXPECT_EQ(TextOf(grid, GridAddress(1, 1)), "first");
  EXPECT_EQ(grid->HandleMessage(kGridInsertColumn, 0, 1), 1);
  EXPECT_EQ(TextOf(grid, GridAddress(1, 2)), "first");
  EXPECT_EQ(grid->HandleMessage(kGridDeleteColumn, 0, 1), 1);
  EXPECT_EQ(TextOf(grid, GridAddress(1, 1)), "first");
  EXPECT_EQ(grid->HandleMessage(kGridSetRowCount, 0, kGridMaxCount + 1), kGridBadAddress);
  EXPECT_EQ(grid->HandleMessage(kGridSetColumnCount, 0, -1), kGridBadAddress);
  // The limit itself is accepted and one more is refused. At the limit an insert is refused too,
  // even the appending form with index 0.
  EXPECT_EQ(grid->HandleMessage(kGridSetRowCount, 0, kGridMaxCount), 1);
  EXPECT_EQ(grid->HandleMessage(kGridInsertRow, 0, 0), kGridBadAddress);
  // The address of the largest possible cell must stay positive, so that it cannot be taken for a
  // negative error answer.
  EXPECT_GT(GridAddress(kGridMaxCount, kGridMaxCount), 0);
  EXPECT_EQ(grid->HandleMessage(kGridFreeCells, 0, 0), 1);
  EXPECT_EQ(grid->GetCellCount(), 0);
}

TEST_F(GridTest, KeysMoveTheCursorAndScrollItIntoView) {
  // With no cells, the six keys must neither move the cursor nor report an event, and the cursor
  // still reads as (1, 1).
  CGUIGrid* empty = Make(0, 0);
  for (int key : {kKeyLeft, kKeyRight, kKeyUp, kKeyDown, kKeyHome, kKeyEnd}) Step(0, 5, 5, static_cast<uint16_t>(key));
  EXPECT_TRUE(EventsOf(kGridEventCursor).empty());
  int cursor = 0;
  (void)empty->HandleMessage(kGridGetCursor, 0, reinterpret_cast<intptr_t>(&cursor));
  EXPECT_EQ(cursor, GridAddress(1, 1));
  DestroyWidget(empty);

  CGUIGrid* grid = Make(30, 200);
  Step(0, 5, 5, kKeyRight);
  Step(0, 5, 5, kKeyDown);
  Step(0, 5, 5, kKeyLeft);
  Step(0, 5, 5, kKeyLeft);  // at column 1: no move
  // The cursor goes from (1, 1) to column 2, then row 2, then back to column 1. The fourth key
  // finds it at the edge, so there are three events, not four.
  ASSERT_EQ(EventsOf(kGridEventCursor).size(), 3u);
  EXPECT_EQ(EventsOf(kGridEventCursor)[1].a, 2);
  EXPECT_EQ(EventsOf(kGridEventCursor)[1].b, 2);
  Step(0, 5, 5, kKeyEnd);
  (void)grid->HandleMessage(kGridGetCursor, 0, reinterpret_cast<intptr_t>(&cursor));
  EXPECT_EQ(cursor, GridAddress(200, 30));
  // Fewer than 18 rows of 16 pixels fit into the 284 below the header, so showing row 200 needs a
  // first row above 180. Likewise fewer than 6 columns of 60 fit into 340, which puts the first
  // column above 20.
  EXPECT_GT(grid->GetFirstRow(), 180);
  EXPECT_GT(grid->GetFirstColumn(), 20);
  EXPECT_EQ(GetBarPos(grid->GetVerticalBar()), grid->GetFirstRow());
  EXPECT_EQ(GetBarPos(grid->GetHorizontalBar()), grid->GetFirstColumn());
  EXPECT_TRUE(grid->GetVerticalBar()->IsVisible());
  // The last cell is drawn.
  EXPECT_TRUE(Printed(PrintedTexts(), "200"));
  Step(0, 5, 5, kKeyHome);
  // The first row and column count from 0, unlike addresses: 0 means that row 1 is at the top.
  EXPECT_EQ(grid->GetFirstRow(), 0);
  EXPECT_EQ(grid->GetFirstColumn(), 0);
}

TEST_F(GridTest, ABarsPositionSetsTheFirstRowWithinItsRange) {
  CGUIGrid* grid = Make(3, 100);
  CGUIObject* bar = grid->GetVerticalBar();
  ASSERT_TRUE(bar->IsVisible());
  (void)DeliverWidgetEvent(bar, kEventScrolled, 10, 0);
  EXPECT_EQ(grid->GetFirstRow(), 10);
  (void)DeliverWidgetEvent(bar, kEventScrolled, 100000, 0);
  // A position far past the end is cut to the largest allowed first row, which is kept here for
  // the geometry check below.
  const int last = grid->GetFirstRow();
  EXPECT_LT(last, 100);
  (void)DeliverWidgetEvent(bar, kEventScrolled, -5, 0);
  EXPECT_EQ(grid->GetFirstRow(), 0);
  // The largest first row leaves the last row at the view's bottom.
  grid->SetFirstVisible(true, last);
  int column = 0, row = 0;
  // With first row last, row last + 1 sits directly under the 16-pixel header. If last were 85,
  // rows 86 to 99 would lie above row 100, which is 100 - 85 - 1 = 14 rows.
  const int lastTop = 16 + (100 - last - 1) * (16 + hLine_);
  EXPECT_EQ(grid->GridHitPart(100, lastTop + 2, &column, &row), kGridHitItem);
  EXPECT_EQ(row, 100);
  const int viewBottom = kGridH - (grid->GetHorizontalBar()->IsVisible() ? 16 : 0);
  // Together the two bounds fix the value: row 100 and its line fit above the bar, and a first row
  // one smaller would push it past the bottom.
  EXPECT_LE(lastTop + 16 + hLine_, viewBottom);
  EXPECT_GT(lastTop + 2 * (16 + hLine_), viewBottom);  // one more row would not fit
  // A grid with no rows has none to scroll.
  ASSERT_EQ(grid->HandleMessage(kGridSetRowCount, 0, 0), 1);
  (void)DeliverWidgetEvent(bar, kEventScrolled, 3, 0);
  EXPECT_EQ(grid->GetFirstRow(), 0);
}

// Random commands against a dense model of texts; under the sanitizers this
// also walks every array edge.
TEST_F(GridTest, RandomCommandsMatchADenseModel) {
  CGUIGrid* grid = Make(0, 0);
  std::vector<std::vector<std::string>> model;  // [row][column]
  int columns = 0;
  // A fixed seed gives the same commands on each run, so the step number in the trace is enough to
  // find a failure again.
  std::mt19937 random(31);
  // n must be above 0, because the remainder by 0 is undefined. That is why the branches that pick
  // an existing row or column first test that there is one; when there is none, the step does
  // nothing.
  auto pick = [&](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
  for (int step = 0; step < 3000; ++step) {
    const int rows = static_cast<int>(model.size());
    const int op = pick(9);
    SCOPED_TRACE(std::to_string(step) + " op " + std::to_string(op));
    if (op <= 2 && rows > 0 && columns > 0) {
      const int r = pick(rows) + 1, c = pick(columns) + 1;
      // The step number makes each written text unique, so a mismatch tells which step wrote it.
      // Op 2 writes an empty text, which removes the cell's text.
      const std::string text = op == 2 ? "" : "t" + std::to_string(step);
      ASSERT_EQ(SetText(grid, GridAddress(r, c), text.c_str()), 1);
      model[r - 1][c - 1] = text;
    } else if (op == 3) {
      // Yields 0 to rows + 2, which covers both ways of appending as well as real positions. With
      // 4 rows, 0, 5 and 6 append at index 4, while 1 to 4 insert at index b - 1.
      const int b = pick(rows + 3);
      ASSERT_EQ(grid->HandleMessage(kGridInsertRow, 0, b), 1);
      const int at = b == 0 || b > rows ? rows : b - 1;
      model.insert(model.begin() + at, std::vector<std::string>(columns));
    } else if (op == 4) {
      const int b = pick(columns + 3);
      ASSERT_EQ(grid->HandleMessage(kGridInsertColumn, 0, b), 1);
      const int at = b == 0 || b > columns ? columns : b - 1;
      for (auto& row : model) row.insert(row.begin() + at, "");
      ++columns;
    } else if (op == 5 && rows > 0) {
      const int b = pick(rows) + 1;
      ASSERT_EQ(grid->HandleMessage(kGridDeleteRow, 0, b), 1);
      model.erase(model.begin() + (b - 1));
    } else if (op == 6 && columns > 0) {
      const int b = pick(columns) + 1;
      ASSERT_EQ(grid->HandleMessage(kGridDeleteColumn, 0, b), 1);
      for (auto& row : model) row.erase(row.begin() + (b - 1));
      --columns;
    } else if (op == 7 && rows > 0) {
      const int b = pick(rows) + 1;
      ASSERT_EQ(grid->HandleMessage(kGridDropRow, 0, b), 1);
      // Clearing comes before pop_back, so the same two steps also hold when the dropped row is
      // the last one.
      for (auto& text : model[b - 1]) text.clear();
      model.pop_back();
    } else if (op == 8) {
      const int n = pick(12);
      ASSERT_EQ(grid->HandleMessage(pick(2) ? kGridSetRowCount : kGridSetColumnCount, 0, n), 1);
      // The model takes its counts back from the grid. New rows are made with the old column
      // count, and the loop below then brings all rows to the new one, cutting or adding empty
      // texts.
      model.resize(static_cast<size_t>(grid->HandleMessage(kGridGetRowCount, 0, 0)), std::vector<std::string>(columns));
      columns = grid->HandleMessage(kGridGetColumnCount, 0, 0);
      for (auto& row : model) row.resize(static_cast<size_t>(columns));
    }
    // Every cell is compared at every 50th step and once more after the last command, so changes
    // made after step 2950 are checked as well.
    if (step % 50 == 0 || step == 2999) {
      ASSERT_EQ(grid->HandleMessage(kGridGetRowCount, 0, 0), static_cast<int>(model.size()));
      ASSERT_EQ(grid->HandleMessage(kGridGetColumnCount, 0, 0), columns);
      int records = 0;
      for (size_t r = 0; r < model.size(); ++r)
        for (int c = 0; c < columns; ++c) {
          ASSERT_EQ(TextOf(grid, GridAddress(static_cast<int>(r) + 1, c + 1)), model[r][static_cast<size_t>(c)])
              << r + 1 << "," << c + 1;
        }
      records = grid->GetCellCount();
      // Empty cells need no record, so the count can be lower than rows times columns but must not
      // exceed it.
      ASSERT_LE(records, static_cast<int>(model.size()) * columns);
      ASSERT_EQ(DrawGUI(), 0);
    }
  }
}

}  // namespace
