// The drop-down command console: a scroll-back of printed text with inline
// colour codes, a one-line editor with history and Tab completion, and
// "/name value" commands over the console variables. Lines that are not
// commands are queued for the application. Main thread only.
//
// Printing escapes (letters in either case): \l blinking on/off, \u
// underline on/off (both for the rest of one print call), \fcXX text colour,
// \bcXX text background, \bcn no background. A backslash cannot be printed.
// Outside text (names, values, typed input) is always passed as an argument
// of "%s", never as the format.
#pragma once

#include <cstdint>

#include "platform/win32.h"

// One cell of the scroll-back.
typedef uint32_t ConsoleCell;

enum : uint32_t {
  kCellGlyphMask = 0xFF,         // glyph index 0..123
  kCellBlank = 0xFE,             // a character outside the console set
  kCellLineEnd = 0xFF,           // the whole cell
  kCellTextShift = 8,            // text colour, bits 8-15
  kCellBackShift = 16,           // background colour, bits 16-23
  kCellBlink = 1u << 24,
  kCellUnderline = 1u << 25,
  kCellNoBackground = 1u << 26,
  kCellOverwriteCursor = 1u << 30,
  kCellInsertCursor = 1u << 31,
};

enum ConsoleError : int32_t {
  kConsoleNotCreated = -1,
  kConsoleAlreadyCreated = -2,
  kConsoleNoMemory = -3,
  kConsoleBadColor = -5,
};

constexpr int kConsoleGlyphCount = 124;
constexpr int kConsoleCellCount = 65536;
constexpr int kConsoleLineSize = 512;  // the edit line and each history line, with the zero
constexpr int kConsoleHistoryLines = 20;
constexpr int kConsoleSlideSpeed = 8;  // pixels per logic step

// The console character set in glyph order (code page 1252, 124 bytes).
extern const char ConsoleCharacters[kConsoleGlyphCount + 1];
// The glyph index of a character, or kCellBlank when it is not in the set.
[[nodiscard]] int ConsoleGlyphIndex(unsigned char ch);

// 0, kConsoleAlreadyCreated or kConsoleNoMemory (nothing stays allocated).
[[nodiscard]] int CreateConsole();
void DestroyConsole();
[[nodiscard]] int GetConsoleError();

// 0, kConsoleNotCreated or kConsoleBadColor.
int SetConsoleTextColor(int color);       // 0..255
int SetConsoleTextBackground(int color);  // 0..255, -1 none
int SetConsoleInputColor(int color);      // 0..255
int SetConsoleBackgroundColor(int color); // 0..255; also drops the background image
// Background image (-1 none), its scroll speeds and layering mode; 0 or
// kConsoleNotCreated.
int SetConsoleBackground(int image, int speedX, int speedY, int mode);
// 0, or kConsoleNotCreated.
int ClearConsole();
int ConsolePrintf(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Takes the console's size from the screen: the full width and half the
// height rounded down to a multiple of 16. A console that counted as open
// slides in again from hidden; a closed one rolls up again. Nothing when not
// created.
void SetConsoleScreenSize(int screenWidth, int screenHeight);
// Text columns: width / 8 within 1..1024, 80 while the width is unknown.
[[nodiscard]] int GetConsoleColumns();

// Starts opening (1) or closing (0); immediately jumps to the end state.
// Opening clears the edit line. 0, or kConsoleNotCreated.
int SetConsoleOpen(int open, int immediately);
// 1 when moving down (or standing) and not fully hidden, or moving up and
// still fully shown.
[[nodiscard]] int IsConsoleOpen();
// 1 when any part of it is shown.
[[nodiscard]] int IsConsoleVisible();
// The shown part: (0, 0) to (width, position + height); all 0 when not
// created. 0, or kConsoleNotCreated.
int GetConsoleRect(RECT* rect);
// One slide step, then the key for the line editor (0 only animates). Keys
// are characters 8, 9, 13 and 32..255 and the KeyCodes of the navigation
// keys.
void ConsoleKey(uint16_t key);
// Moves the oldest entered line into the buffer (at most size - 1
// characters); the buffer is emptied when none is queued. 0, or
// kConsoleNotCreated.
[[nodiscard]] int TakeConsoleLine(char* buffer, int size);
// The console's drawing over a finished frame.
void UpdateAndDrawConsole();
