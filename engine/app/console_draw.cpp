// The console's drawing into the locked back buffer, cell by cell with its
// own font, and the direct text facility built on the same pixel writer.
// The OpenGL display's drawing is console_draw_gl.cpp, over the same rows.
#include "engine/app/console_draw.h"

#include <cstdarg>
#include <cstring>

#include "engine/app/console.h"
#include "engine/app/console_draw_gl.h"
#include "engine/app/console_font.h"
#include "engine/app/console_state.h"
#include "engine/base/format_print.h"
#include "engine/graphics/graphics.h"
#include "engine/graphics/image_table.h"
#include "engine/graphics/lock_info.h"
#include "platform/win32.h"

namespace {

// Draws the console over a finished frame, and separate text in the same font between
// BeginConsoleDraw and EndConsoleDraw. UpdateConsoleMetrics first matches the console to the
// screen and tells whether drawing is possible. Display kind 1 then gets pixels written into the
// locked back buffer, and the other drawable kinds go to the GL functions. VisitConsoleCells lays
// out the rows once for both ways and hands each cell to a visitor. DrawState carries the lock
// from begin to end, so a begun drawing must be ended before the state is cleared.
struct ConsoleDrawStateRecord {
  int32_t lastKind = -1000;
  int32_t begun = 0;
  GFXLockInfo lock{};
};

ConsoleDrawStateRecord DrawState;

// The 16 console colours (red, green, blue).
constexpr uint8_t kConsoleColors[16][3] = {
    {0, 0, 0},      {0, 0, 168},    {0, 168, 0},    {0, 168, 168},  {168, 0, 0},    {168, 0, 168},
    {168, 84, 0},   {168, 168, 168}, {84, 84, 84},  {84, 84, 252},  {84, 252, 84},  {84, 252, 252},
    {252, 84, 84},  {252, 84, 252}, {252, 252, 84}, {252, 252, 252}};

bool Created() { return ConsoleState.text != nullptr; }

// Derived from the tick count, so no phase is stored: at tick 1300 the remainder is 300, which is
// off. In the on phase cursors are drawn and blinking glyphs are hidden.
bool BlinkOn() { return GetTickCount() % 500 < 250; }

// Pixel clipping bounds: the screen, and never past the locked buffer.
struct Target {
  const GFXLockInfo* lock;
  int width, height;
};

Target MakeTarget(const GFXLockInfo& lock) {
  // The lock is kept by pointer, so it has to outlive the target.
  Target t{&lock, GetScreenWidth(), GetScreenHeight()};
  if (t.width > int(lock.width)) t.width = int(lock.width);
  if (t.height > int(lock.height)) t.height = int(lock.height);
  return t;
}

uint32_t PixelValue(const GFXLockInfo& lock, int color) {
  // An 8-bit surface takes the palette index itself. Deeper ones use its low four bits: colour 20
  // becomes entry 4, (168, 0, 0).
  if (lock.bits == 8) return uint32_t(color) & 0xFF;
  const uint8_t* rgb = kConsoleColors[color & 15];
  return PackColor(MakeGFXColor(rgb[0], rgb[1], rgb[2], 255), lock.redMask, lock.greenMask, lock.blueMask,
                   lock.alphaMask);
}

// Writes value at the pixels of one 8-pixel row selected by bits (MSB
// leftmost), starting at x; the caller has clipped y.
void PutBits(const Target& t, int x, int y, uint8_t bits, uint32_t value) {
  const GFXLockInfo& lock = *t.lock;
  uint8_t* row = static_cast<uint8_t*>(lock.pixels) + size_t(y) * lock.pitch;
  for (int i = 0; i < 8; ++i) {
    int px = x + i;
    // Clipping x pixel by pixel lets a cell that straddles the left or right edge show its visible
    // part.
    if (!(bits & (0x80 >> i)) || px < 0 || px >= t.width) continue;
    switch (lock.bits) {
      case 8:
        row[px] = uint8_t(value);
        break;
      case 15:
      case 16: {
        uint16_t v = uint16_t(value);
        std::memcpy(row + size_t(px) * 2, &v, 2);
        break;
      }
      case 24:
        // Stored low byte first: 0x112233 goes out as 33, 22, 11.
        row[size_t(px) * 3] = uint8_t(value);
        row[size_t(px) * 3 + 1] = uint8_t(value >> 8);
        row[size_t(px) * 3 + 2] = uint8_t(value >> 16);
        break;
      case 32:
        std::memcpy(row + size_t(px) * 4, &value, 4);
        break;
      default:
        return;
    }
  }
}

void DrawCell(const Target& t, int x, int y, ConsoleCell cell, bool blink) {
  const uint32_t glyph = cell & kCellGlyphMask;
  const uint32_t text = PixelValue(*t.lock, int((cell >> kCellTextShift) & 0xFF));
  const uint32_t back = PixelValue(*t.lock, int((cell >> kCellBackShift) & 0xFF));
  const uint32_t input = PixelValue(*t.lock, ConsoleState.inputColor);
  // Glyph values from 124 up, such as kCellBlank, have no font entry, so such a cell gets only its
  // background and marks.
  const bool showGlyph = glyph < uint32_t(kConsoleGlyphCount) && !(blink && (cell & kCellBlink));
  for (int r = 0; r < 16; ++r) {
    int py = y + r;
    if (py < 0 || py >= t.height) continue;
    // Painting order matters within each row: the background first, then the glyph, then underline
    // and cursor on top.
    if (!(cell & kCellNoBackground)) PutBits(t, x, py, 0xFF, back);
    if (showGlyph) PutBits(t, x, py, ConsoleFont[glyph][r], text);
    if (r == 14 && (cell & kCellUnderline)) PutBits(t, x, py, 0xFF, input);
    if (blink && (((cell & kCellInsertCursor) && (r == 13 || r == 14)) ||
                  ((cell & kCellOverwriteCursor) && r >= 9 && r <= 14)))
      PutBits(t, x, py, 0xFF, text);
  }
}

// The background rule of the separator and the edit line.
ConsoleCell LineCell(uint32_t glyph) {
  const ConsoleStateRecord& c = ConsoleState;
  ConsoleCell cell = glyph | uint32_t(c.inputColor & 0xFF) << kCellTextShift;
  // With an image set, the separator and the edit line leave their background unpainted so that
  // the image shows through.
  if (c.backgroundImage != -1) return cell | kCellNoBackground;
  return cell | uint32_t(c.backgroundColor & 0xFF) << kCellBackShift;
}

int BackgroundShift(int speed, int size, uint32_t time) { return ConsoleBackgroundShift(speed, size, time); }

void DrawBackgroundImage(int visible) {
  const ConsoleStateRecord& c = ConsoleState;
  GFXImage* image = GetImageRecord(c.backgroundImage);
  if (!image || image->width <= 0 || image->height <= 0) return;
  // One scroll step lasts 30 ms, so a speed of 2 moves about 66 pixels a second.
  const uint32_t t = GetTickCount() / 30;
  const int shiftX = BackgroundShift(c.backgroundSpeedX, image->width, t);
  const int shiftY = BackgroundShift(c.backgroundSpeedY, image->height, t);
  // Starting up to one image above the console's top hides the seam of the scrolling. The last row
  // of tiles is cut at the visible edge: a 64-pixel image at y 250 with 288 visible uses its top
  // 38 rows.
  for (int y = c.position - shiftY; y < visible; y += image->height) {
    RECT source{0, 0, image->width, image->height};
    if (y + image->height > visible) source.bottom = visible - y;
    for (int x = -shiftX; x < c.width; x += image->width)
      GraphicsDriverTable.DrawImage(c.backgroundImage, x, y, 1, &source, 1.0f);
  }
}

void FillLines(const Target& t, int lines, uint32_t value) {
  // PutBits does not check y, so the line count is limited here. It does clip x, so the last
  // 8-pixel step may run past the right edge.
  if (lines > t.height) lines = t.height;
  for (int y = 0; y < lines; ++y)
    for (int x = 0; x < t.width; x += 8) PutBits(t, x, y, 0xFF, value);
}

void DrawCellAt(int x, int y, ConsoleCell cell, bool blink, void* target) {
  DrawCell(*static_cast<const Target*>(target), x, y, cell, blink);
}

void DrawConsoleRows(const Target& t) { VisitConsoleCells(DrawCellAt, const_cast<Target*>(&t)); }

// The pen lives in the caller's array and carries x from one character to the next. It advances 8
// pixels even for a character that is clipped or not in the set, which keeps the following text in
// its columns.
int ConsoleDrawTextSink(int ch, void* context) {
  auto* pen = static_cast<int*>(context);  // x, y, colour
  if (GetDisplayKind() != 1) {
    const int glyph = ConsoleGlyphIndex(static_cast<unsigned char>(ch));
    if (glyph < kConsoleGlyphCount && pen[0] > -8 && pen[0] < GetScreenWidth())
      ConsoleGlyphGL(pen[0], pen[1], pen[2], glyph);
    pen[0] += 8;
    return 1;
  }
  const Target t = MakeTarget(DrawState.lock);
  int glyph = ConsoleGlyphIndex(static_cast<unsigned char>(ch));
  // At x -7 the glyph's last pixel column is still on the screen; at -8 nothing is left to draw.
  if (glyph < kConsoleGlyphCount && pen[0] > -8 && pen[0] < t.width) {
    const uint32_t value = PixelValue(DrawState.lock, pen[2]);
    for (int r = 0; r < 16; ++r) {
      int py = pen[1] + r;
      if (py >= 0 && py < t.height) PutBits(t, pen[0], py, ConsoleFont[glyph][r], value);
    }
  }
  pen[0] += 8;
  return 1;
}

}  // namespace

void VisitConsoleCells(ConsoleCellVisitor visit, void* context) {
  const ConsoleStateRecord& c = ConsoleState;
  const int columns = GetConsoleColumns();
  const int rows = c.height / 16;
  // The last two rows are the separator and the edit line: a height of 288 gives 18 rows, 16 of
  // them text.
  const int textRows = rows - 2;
  const bool blink = BlinkOn();
  int y = c.position;
  int skip = 0;
  // Drops the rows wholly above the screen and keeps a partly shown one: position -40 skips 2 rows
  // and starts at y -8.
  if (y < -15) {
    skip = -y / 16;
    y += skip * 16;
  }
  int32_t cell = c.firstShownCell;
  // Whole rows above the screen: text rows first, then the separator and
  // the edit line themselves.
  for (int row = 0; row < skip && row < textRows; ++row) {
    bool complete;
    // Rows vary in how many cells they use, so the hidden ones must still be walked to find where
    // the first shown row begins.
    cell = ConsoleRowEnd(cell, &complete);
  }
  for (int row = skip; row < textRows; ++row, y += 16) {
    for (int col = 0; col < columns && cell < c.cellCount; ++col) {
      ConsoleCell v = c.text[cell++];
      // The index has already moved past the end mark, so the next row starts with the following
      // line.
      if (v == kCellLineEnd) break;
      visit(col * 8, y, v, blink, context);
    }
  }
  // When the separator is skipped too, y already belongs to the edit line. With 16 text rows,
  // position -272 skips 17 rows and the edit line lands at y 0.
  if (skip <= textRows) {
    const ConsoleCell separator = LineCell(uint32_t(ConsoleGlyphIndex('-')));
    for (int col = 0; col < columns; ++col) visit(col * 8, y, separator, blink, context);
    y += 16;
  }
  const int length = int(std::strlen(c.editLine));
  for (int col = 0; col < columns; ++col) {
    int at = c.firstShownChar + col;
    // The position just after the last character is still visited, as a blank, so that a cursor at
    // the end of the line has a cell.
    if (at > length) break;
    uint32_t glyph =
        at < length ? uint32_t(ConsoleGlyphIndex(static_cast<unsigned char>(c.editLine[at]))) : kCellBlank;
    ConsoleCell v = LineCell(glyph);
    if (at == c.cursor) v |= c.overwrite ? kCellOverwriteCursor : kCellInsertCursor;
    visit(col * 8, y, v, blink, context);
  }
}

const uint8_t* ConsoleColorRGB(int color) { return kConsoleColors[color & 15]; }

// 64-bit so long uptimes and large speeds cannot overflow into a negative
// shift.
int ConsoleBackgroundShift(int speed, int size, uint32_t time) {
  // The size test also keeps the modulo below from dividing by zero.
  if (speed == 0 || size <= 0) return 0;
  int64_t moved = int64_t(speed) * int64_t(time);
  if (speed < 0) return int((-moved) % size);
  // Both branches stay within 0 to size - 1, but run in opposite directions. With size 64 and time
  // 40, speed -2 gives 80 % 64 = 16, growing with time, while speed 2 gives 64 - 16 - 1 = 47,
  // shrinking.
  return size - int(moved % size) - 1;
}

int UpdateConsoleMetrics() {
  ConsoleStateRecord& c = ConsoleState;
  if (!Created()) return 0;
  const int kind = GetDisplayKind();
  // No display: the image and size are dropped, so the size is taken afresh once a display is
  // back.
  if (kind == 0) {
    c.backgroundImage = -1;
    c.backgroundSpeedX = c.backgroundSpeedY = c.backgroundMode = 0;
    c.backgroundColor = 0;
    c.width = c.height = c.position = 0;
    c.inputColor = 15;
    ReleaseConsoleFontTexture();
    DrawState.lastKind = -1000;
    return 0;
  }
  // Both sides: a mode change that keeps the width must not keep a stale
  // height and row count.
  const int width = GetScreenWidth(), height = GetScreenHeight();
  // The height is compared after the same rounding SetConsoleScreenSize applies. Comparing the raw
  // half, 300 against 288, would resize on every call and restart the slide each time.
  if (c.width != width || c.height != ((height / 2) & ~15)) SetConsoleScreenSize(width, height);
  DrawState.lastKind = kind;
  if (kind == 1) {
    ReleaseConsoleFontTexture();
    return 1;
  }
  // Both OpenGL kinds (3D and 2D) draw with the one texture of this open.
  return PrepareConsoleFontTexture();
}

void DrawConsoleOverFrame() {
  const ConsoleStateRecord& c = ConsoleState;
  if (!Created() || !UpdateConsoleMetrics()) return;
  // Half of a screen less than 32 pixels high rounds down to no rows at all.
  if (c.height / 16 <= 0) return;
  const int visible = c.position + c.height;
  if (visible <= 0) return;
  if (GetDisplayKind() != 1) {
    DrawConsoleOverFrameGL();
    return;
  }
  // The driver draws the image itself, so this has to happen before the lock: DirectDraw cannot
  // blit to a surface while it is locked.
  if (c.backgroundImage != -1) DrawBackgroundImage(visible);
  GFXLockInfo lock{};
  if (GraphicsDriverTable.LockImage(&lock, GFX_BACK_BUFFER, 1) < 0 || !lock.pixels) return;
  const Target t = MakeTarget(lock);
  // Only the shown lines are filled, so the frame below the sliding edge stays as it was.
  if (c.backgroundImage == -1) FillLines(t, visible, PixelValue(lock, c.backgroundColor));
  DrawConsoleRows(t);
  GraphicsDriverTable.UnlockImage(GFX_BACK_BUFFER);
}

int BeginConsoleDraw() {
  if (!Created()) return kConsoleNotCreated;
  if (!UpdateConsoleMetrics()) return kConsoleNotDrawable;
  // Refused rather than nested: a second lock would overwrite the one that ConsoleDrawText is
  // using.
  if (DrawState.begun) return kConsoleDrawBegun;
  if (GetDisplayKind() != 1) {
    BeginConsoleDrawGL();
    DrawState.begun = 1;
    return 0;
  }
  DrawState.lock = GFXLockInfo{};
  if (GraphicsDriverTable.LockImage(&DrawState.lock, GFX_BACK_BUFFER, 1) < 0 || !DrawState.lock.pixels)
    return kConsoleNoBackBuffer;
  // Set only once the buffer is locked, so after a failed begin EndConsoleDraw reports not begun
  // instead of unlocking.
  DrawState.begun = 1;
  return 0;
}

int ConsoleDrawText(int x, int y, int color, const char* format, ...) {
  if (!Created()) return kConsoleNotCreated;
  if (!DrawState.begun) return kConsoleDrawNotBegun;
  if (!UpdateConsoleMetrics()) return kConsoleNotDrawable;
  // Text entirely above or below the screen counts as success. At y -15 one pixel row of the 16 is
  // still visible, so it is drawn.
  if (!format || y < -15 || y >= GetScreenHeight()) return 0;
  int pen[3] = {x, y, color};
  va_list args;
  va_start(args, format);
  FormatToCallback(ConsoleDrawTextSink, pen, format, args);
  va_end(args);
  return 0;
}

int EndConsoleDraw() {
  if (!Created()) return kConsoleNotCreated;
  if (!DrawState.begun) return kConsoleDrawNotBegun;
  // If the display has gone since the begin, the driver is left alone, but the flag is still
  // cleared below so that a later begin can succeed.
  if (UpdateConsoleMetrics()) {
    if (GetDisplayKind() == 1)
      GraphicsDriverTable.UnlockImage(GFX_BACK_BUFFER);
    else
      EndConsoleDrawGL();
  }
  DrawState.begun = 0;
  return 0;
}

int ResetConsoleDisplay(void*) {
  ConsoleStateRecord& c = ConsoleState;
  c.backgroundImage = -1;
  // A zero width no longer matches the screen, which makes the next UpdateConsoleMetrics set the
  // size again.
  c.width = c.height = 0;
  ReleaseConsoleFontTexture();
  DrawState.lastKind = -1000;
  return 0;
}

void ReleaseConsoleDrawing() {
  // Destroyed between BeginConsoleDraw and EndConsoleDraw: give the back
  // buffer back as EndConsoleDraw would, or every later lock fails.
  if (DrawState.begun && Created()) EndConsoleDraw();
  // Removed so that a later display restore does not call into a console that has been torn down.
  RemoveRestoreCallback(ResetConsoleDisplay);
  ReleaseConsoleFontTexture();
  DrawState = ConsoleDrawStateRecord{};
}
