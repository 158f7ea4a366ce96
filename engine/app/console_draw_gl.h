// What the console's DirectDraw drawing (console_draw.cpp) and its OpenGL
// drawing (console_draw_gl.cpp) share. Main thread only.
#pragma once

#include <cstdint>

#include "engine/app/console.h"

// Called for every cell the console shows, top row first, with the cell's
// top-left corner and the blink phase.
using ConsoleCellVisitor = void (*)(int x, int y, ConsoleCell cell, bool blink, void* context);
void VisitConsoleCells(ConsoleCellVisitor visit, void* context);
// One of the 16 console colours by its low 4 bits: red, green, blue.
[[nodiscard]] const uint8_t* ConsoleColorRGB(int color);
// The scroll of the background image along one axis at time (ms / 30).
[[nodiscard]] int ConsoleBackgroundShift(int speed, int size, uint32_t time);

// The font texture for the open OpenGL display: 1 ready, 0 it cannot be
// made (then again only at the next open). Kinds 2 and 3 share it.
[[nodiscard]] int PrepareConsoleFontTexture();
// Frees it when it belongs to the open display; forgets it in any case.
void ReleaseConsoleFontTexture();
void DrawConsoleOverFrameGL();
void BeginConsoleDrawGL();
void ConsoleGlyphGL(int x, int y, int color, int glyph);
void EndConsoleDrawGL();
