// The console's own 8 x 16 font, one glyph per character of the console set.
#pragma once

#include <cstdint>

#include "engine/app/console.h"

// 16 rows per glyph from the top; the most significant bit is the leftmost
// pixel.
extern const uint8_t ConsoleFont[kConsoleGlyphCount][16];
