// The console's scroll-back: the character set, printing with colour
// escapes, the row count and the scrolled view.
#include <cstdarg>
#include <cstring>

#include "engine/app/console.h"
#include "engine/app/console_state.h"
#include "engine/base/format_print.h"

// Code page 1252; the masculine ordinal occurs twice and its first place
// is its glyph.
const char ConsoleCharacters[kConsoleGlyphCount + 1] =
    "abcdefghijklmn\xF1opqrstuvwxyzABCDEFGHIJKLMN\xD1OPQRSTUVWXYZ"
    "\xE1\xE9\xED\xF3\xFA\xFC\xC1\xC9\xCD\xD3\xDA\xDC"
    "!@#$%^&*()-=_+~[]{}:;'\"<>.,/\xBF?\xA1\\|\xAA\xBA\xA9\xAE\xAC\xBD\xBC\xBE\xB1\xAB\xBB\xBA\xB9\xB2\xB3"
    "0123456789";

namespace {

// The inverse of ConsoleCharacters: a byte gives the place of its glyph, so 'a' is 0 and 'A' is
// 27. Bytes outside the set keep kCellBlank.
struct GlyphMap {
  uint8_t index[256];
  GlyphMap() {
    std::memset(index, kCellBlank, sizeof index);
    // Runs backwards so that, for a repeated character, the first place is written last and stays.
    for (int i = kConsoleGlyphCount - 1; i >= 0; --i) index[static_cast<unsigned char>(ConsoleCharacters[i])] = uint8_t(i);
  }
};

const GlyphMap& Glyphs() {
  static const GlyphMap map;
  return map;
}

// The sink gets one character per call, so the stage remembers how far an escape has come. In
// \fc1F the backslash leads to kAfterBackslash, f to kAfterF, c to kTextDigits, and the second
// digit back to kPlain.
enum EscapeStage { kPlain, kAfterBackslash, kAfterF, kAfterB, kTextDigits, kBackDigits };

// One print call's escape state.
struct SinkState {
  EscapeStage stage = kPlain;
  int value = 0;
  int digits = 0;
  // Blink and underline start off in each print call, while the colours live in ConsoleState and
  // carry over to the next one.
  bool blink = false;
  bool underline = false;
};

int HexValue(int ch) {
  if (ch >= '0' && ch <= '9') return ch - '0';
  if (ch >= 'a' && ch <= 'f') return ch - 'a' + 10;
  if (ch >= 'A' && ch <= 'F') return ch - 'A' + 10;
  return -1;
}

int Lower(int ch) { return (ch >= 'A' && ch <= 'Z') ? ch + 32 : ch; }

void ApplyEscapeColor(SinkState& s) {
  if (s.stage == kTextDigits) {
    ConsoleState.textColor = s.value;
  } else {
    ConsoleState.textBackground = s.value;
  }
  s.stage = kPlain;
}

// Drops the oldest row: up to its line end, at most one row's width.
void DropOldestRow() {
  ConsoleStateRecord& c = ConsoleState;
  bool complete;
  int32_t drop = ConsoleRowEnd(0, &complete);
  // At least one cell goes, so that AppendCell gets its room even when the row measures 0 cells.
  if (drop < 1) drop = 1;
  std::memmove(c.text, c.text + drop, size_t(c.cellCount - drop) * sizeof(ConsoleCell));
  c.cellCount -= drop;
}

void AppendCell(ConsoleCell cell) {
  ConsoleStateRecord& c = ConsoleState;
  // One cell is kept free for the end marker, so cellCount stays at or below kConsoleCellCount -
  // 1.
  if (c.cellCount >= kConsoleCellCount - 1) DropOldestRow();
  c.text[c.cellCount++] = cell;
  c.text[c.cellCount] = 0;
}

void PrintCharacter(SinkState& s, int ch) {
  const ConsoleStateRecord& c = ConsoleState;
  if (ch == '\\') {
    s.stage = kAfterBackslash;
    return;
  }
  if (ch == '\n') {
    // Stored without colour or blink bits, because ConsoleRowEnd compares the whole cell.
    AppendCell(kCellLineEnd);
    return;
  }
  if (ch < 32 || ch > 255) return;
  // A space or a character without a glyph becomes kCellBlank but still takes the colours and
  // flags below.
  ConsoleCell cell = uint32_t(ConsoleGlyphIndex(static_cast<unsigned char>(ch)));
  cell |= uint32_t(c.textColor & 0xFF) << kCellTextShift;
  if (c.textBackground > 255) {
    cell |= kCellNoBackground;
  } else {
    cell |= uint32_t(c.textBackground & 0xFF) << kCellBackShift;
  }
  if (s.blink) cell |= kCellBlink;
  if (s.underline) cell |= kCellUnderline;
  AppendCell(cell);
}

int ConsoleTextSink(int ch, void* context) {
  SinkState& s = *static_cast<SinkState*>(context);
  switch (s.stage) {
    case kPlain:
      PrintCharacter(s, ch);
      break;
    case kAfterBackslash:
      s.stage = kPlain;
      switch (Lower(ch)) {
        case 'l': s.blink = !s.blink; break;
        case 'u': s.underline = !s.underline; break;
        case 'f': s.stage = kAfterF; break;
        case 'b': s.stage = kAfterB; break;
        default: break;  // dropped
      }
      break;
    case kAfterF:
    case kAfterB:
      if (Lower(ch) == 'c') {
        s.stage = s.stage == kAfterF ? kTextDigits : kBackDigits;
        s.value = 0;
        s.digits = 0;
      } else {
        s.stage = kPlain;
      }
      break;
    case kTextDigits:
    case kBackDigits: {
      // The n counts only in place of the first digit: \bcn takes the background away.
      if (s.stage == kBackDigits && s.digits == 0 && Lower(ch) == 'n') {
        ConsoleState.textBackground = 256;
        s.stage = kPlain;
        break;
      }
      int digit = HexValue(ch);
      if (digit < 0) {
        // One digit is enough when another character follows. The colour is applied first, so that
        // character already has it, and the stage is plain again, so a backslash here can open the
        // next escape.
        ApplyEscapeColor(s);
        PrintCharacter(s, ch);
        break;
      }
      // For \fc1F the value goes from 1 to 1 * 16 + 15 = 31.
      s.value = s.value * 16 + digit;
      if (++s.digits == 2) ApplyEscapeColor(s);
      break;
    }
  }
  return 1;
}

// Returns the first cell after that many complete rows, or the start of the unfinished last row
// when there are fewer.
int32_t SkipRows(int32_t rows) {
  int32_t cell = 0;
  for (int32_t i = 0; i < rows; ++i) {
    bool complete;
    int32_t next = ConsoleRowEnd(cell, &complete);
    if (!complete) break;
    cell = next;
  }
  return cell;
}

void PlaceView() {
  ConsoleStateRecord& c = ConsoleState;
  // The offset counts rows back from the newest: with a limit of 27 and an offset of 5, 22 rows
  // are skipped. While scrolled back, the view therefore moves on as new rows are printed.
  c.firstShownCell = SkipRows(c.scrollLimit - c.scrollOffset);
}

}  // namespace

int ConsoleGlyphIndex(unsigned char ch) { return Glyphs().index[ch]; }

int32_t ConsoleRowEnd(int32_t start, bool* complete) {
  const ConsoleStateRecord& c = ConsoleState;
  int32_t columns = GetConsoleColumns();
  // The count marks the end: a black glyph 0 on black is also a 0 cell.
  for (int32_t i = 0; i < columns; ++i) {
    int32_t cell = start + i;
    if (cell >= c.cellCount) {
      *complete = false;
      return cell;
    }
    if (c.text[cell] == kCellLineEnd) {
      *complete = true;
      return cell + 1;
    }
  }
  *complete = true;
  // A line end straight after a full row is not part of it; it makes an empty row of its own.
  return start + columns;
}

void RecountConsoleRows() {
  ConsoleStateRecord& c = ConsoleState;
  if (!c.text) return;
  int32_t rows = 0;
  for (int32_t cell = 0;;) {
    bool complete;
    cell = ConsoleRowEnd(cell, &complete);
    if (!complete) break;
    ++rows;
  }
  // The unfinished last row is not counted. At a height of 400 the view takes 400 / 16 - 2 = 23
  // rows, so 50 complete rows give a limit of 27.
  int32_t limit = rows - (c.height / 16 - 2);
  c.scrollLimit = limit > 0 ? limit : 0;
  if (c.scrollOffset > c.scrollLimit) c.scrollOffset = c.scrollLimit;
  PlaceView();
}

void ScrollConsoleText(int rows) {
  ConsoleStateRecord& c = ConsoleState;
  int32_t offset = c.scrollOffset + rows;
  if (offset > c.scrollLimit) offset = c.scrollLimit;
  if (offset < 0) offset = 0;
  c.scrollOffset = offset;
  PlaceView();
}

int ClearConsole() {
  ConsoleStateRecord& c = ConsoleState;
  if (!c.text) {
    c.lastError = kConsoleNotCreated;
    return kConsoleNotCreated;
  }
  c.cellCount = 0;
  c.text[0] = 0;
  c.firstShownCell = 0;
  c.scrollOffset = 0;
  c.scrollLimit = 0;
  return 0;
}

int ConsolePrintf(const char* format, ...) {
  ConsoleStateRecord& c = ConsoleState;
  if (!c.text) {
    c.lastError = kConsoleNotCreated;
    return kConsoleNotCreated;
  }
  if (!format) return 0;
  SinkState state;
  va_list args;
  va_start(args, format);
  FormatToCallback(ConsoleTextSink, &state, format, args);
  va_end(args);
  // Done once after the whole text, as it walks the buffer from the start. Until then
  // firstShownCell may be out of date, since DropOldestRow moves the cells.
  RecountConsoleRows();
  return 0;
}
