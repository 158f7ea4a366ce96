// The game's eight bitmap fonts, loaded once for the whole run.
//
// Rules: LoadGameFonts runs once graphics is open and puts FreeGameFonts on
// the shutdown list; a font that does not load ends the program. Freeing
// twice is harmless. Main thread only.
#pragma once

#include <cstdint>

#include "engine/graphics/driver_slots.h"

enum GameFont : int {
  kFontLargeYellow = 0,
  kFontLargeBlue = 1,
  kFontLargeRed = 2,
  kFontLargeGreen = 3,
  kFontSmallYellow = 4,
  kFontSmallBlue = 5,
  kFontSmallRed = 6,
  kFontSmallGreen = 7,
  kGameFontCount = 8,
};

enum GameFontError : int32_t {
  kGameFontLoadFailed = -1001,  // "No puedo cargar tipograf\xEDas."
};

// -1 while not loaded.
extern FontHandle GameFonts[kGameFontCount];

// The data file of each font, in table order.
[[nodiscard]] const char* GetGameFontFile(int index);

void LoadGameFonts();
// Frees every loaded font (each becomes -1) and leaves the shutdown list.
void FreeGameFonts();
