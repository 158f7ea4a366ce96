/*
 * Loads the fonts into one global table of handles and frees them through the shutdown list. A
 * handle counts as loaded only when it is above 0.
 */
#include "game/game_fonts.h"

#include "engine/app/app.h"
#include "engine/graphics/fonts.h"
#include "game/data_path.h"
#include "game/shutdown_list.h"

FontHandle GameFonts[kGameFontCount] = {-1, -1, -1, -1, -1, -1, -1, -1};

namespace {

constexpr const char* kFontFiles[kGameFontCount] = {
    "GFX\\LetrasAmarillas.FNT",   "GFX\\LetrasAzules.FNT",   "GFX\\LetrasRojas.FNT",   "GFX\\LetrasVerdes.FNT",
    "GFX\\LetritasAmarillas.FNT", "GFX\\LetritasAzules.FNT", "GFX\\LetritasRojas.FNT", "GFX\\LetritasVerdes.FNT",
};

}  // namespace

const char* GetGameFontFile(int index) {
  return index >= 0 && index < kGameFontCount ? kFontFiles[index] : nullptr;
}

void LoadGameFonts() {
  for (FontHandle& font : GameFonts) font = -1;
  // Registered before the first load, so that when a later font fails and ends the program, those
  // already loaded are still on the list to be freed.
  AddShutdownCallback(FreeGameFonts);
  char path[kDataPathSize];
  for (int i = 0; i < kGameFontCount; ++i) {
    GameFonts[i] = LoadFontFromFile(MakeDataPath(path, "%s", kFontFiles[i]), 0);
    if (GameFonts[i] <= 0) {
      GameFonts[i] = -1;
      FatalError(kGameFontLoadFailed, "No puedo cargar tipograf\xED" "as.");
    }
  }
}

void FreeGameFonts() {
  for (FontHandle& font : GameFonts) {
    if (font > 0) FreeFont(&font);
    // The reset makes a second call skip FreeFont for this entry.
    font = -1;
  }
  RemoveShutdownCallback(FreeGameFonts);
}
