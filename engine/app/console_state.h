// The console's state record and the helpers its files share (the text,
// the editor and the drawing). Not for use outside the console.
#pragma once

#include <cstdint>

#include "engine/app/console.h"

struct ConsoleQueuedLine {
  char* text;
  ConsoleQueuedLine* next;
};

struct ConsoleStateRecord {
  ConsoleCell* text;  // kConsoleCellCount cells; non-null while created
  int32_t cellCount;  // cells before the end marker
  int32_t firstShownCell;
  int32_t scrollLimit;
  int32_t scrollOffset;
  int32_t textColor;
  int32_t textBackground;  // 256: none
  char editLine[kConsoleLineSize];
  int32_t cursor;
  int32_t firstShownChar;
  int32_t overwrite;
  char (*history)[kConsoleLineSize];  // kConsoleHistoryLines, newest first
  int32_t historyIndex;
  ConsoleQueuedLine* queueHead;  // oldest first
  ConsoleQueuedLine* queueTail;
  int32_t width, height;
  int32_t position;  // 0 fully shown, -height fully hidden
  int32_t speed;     // the sign is the direction
  int32_t backgroundImage;
  int32_t backgroundSpeedX, backgroundSpeedY, backgroundMode;
  int32_t backgroundColor;
  int32_t inputColor;
  int32_t lastError;
};

extern ConsoleStateRecord ConsoleState;

// The cell where the row starting at cell start ends (the next row's
// start); complete is set when the row ended at a line end or after a full
// row of cells, not at the end of the text.
[[nodiscard]] int32_t ConsoleRowEnd(int32_t start, bool* complete);
// Counts the rows again and places the view (after printing or resizing).
void RecountConsoleRows();
// Page Up (rows 1) and Page Down (rows -1).
void ScrollConsoleText(int rows);
// Empties the edit line, its cursor and scroll, the overwrite mode and the
// history index.
void ResetConsoleEditLine();
// The line editor's answer to one key while the console is visible.
void ConsoleEditKey(uint16_t key);
// Adds a copy of the line to the queue; false when out of memory.
[[nodiscard]] bool QueueConsoleLine(const char* line);
