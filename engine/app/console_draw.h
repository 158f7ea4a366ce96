// The console's drawing over a finished frame and the direct text facility
// with the console's font. DirectDraw only so far: an OpenGL display counts
// as not drawable. Main thread only.
#pragma once

#include <cstdint>

enum ConsoleDrawError : int32_t {
  kConsoleNotDrawable = -12,
  kConsoleDrawBegun = -18,
  kConsoleDrawNotBegun = -19,
  kConsoleNoBackBuffer = -8,
};

// UpdateAndDrawConsole's drawing: the console over the finished frame.
void DrawConsoleOverFrame();
// Keeps the console's size in step with the screen; 1 ready, 0 not drawable.
int UpdateConsoleMetrics();
// 0, or -1 no console, -12 not drawable, -18 already begun, -8 the back
// buffer cannot be locked.
int BeginConsoleDraw();
// printf-style text at (x, y); colour is a palette index (its low 4 bits
// pick a console colour above 8 bits per pixel). 0, or -1, -19, -12.
int ConsoleDrawText(int x, int y, int color, const char* format, ...) __attribute__((format(printf, 4, 5)));
// 0, or -1 no console, -19 not begun.
int EndConsoleDraw();
// Forgets the background image, the size and the display kind.
int ResetConsoleDisplay(void* data);
// Drawing teardown for DestroyConsole.
void ReleaseConsoleDrawing();
