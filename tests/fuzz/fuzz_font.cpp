// Loads arbitrary bytes as a bitmap font, for either atlas layout and a
// display width taken from the first two bytes, then measures, draws and
// recolours every character and frees the font. The fake driver reads every
// atlas byte and checks each glyph rectangle against the atlas, so a layout
// that writes or reads past its buffer shows up under the sanitizers.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "engine/app/game_hooks.h"
#include "engine/graphics/driver_table.h"
#include "engine/graphics/fonts.h"
#include "engine/graphics/graphics.h"
#include "engine/graphics/graphics_state.h"

namespace {

struct Atlas {
  const uint8_t* pixels = nullptr;
  int width = 0, height = 0;
  bool live = false;
};
Atlas atlas;
volatile uint32_t sink;

ImageHandle CreateFromPixels(void* pixels, int format, const uint32_t* palette, uint16_t width, uint16_t height,
                             uint32_t, int, int) {
  if (atlas.live || (format != 1 && format != 7) || width == 0 || height == 0) std::abort();
  if ((format == 1) != (palette != nullptr)) std::abort();
  size_t bytes = size_t(width) * height * (format == 7 ? 5 : 1);
  uint32_t sum = 0;
  for (size_t i = 0; i < bytes; i++) sum += static_cast<const uint8_t*>(pixels)[i];
  if (palette) sum += palette[255];
  sink = sum;
  atlas = {static_cast<const uint8_t*>(pixels), width, height, true};
  return 1;
}

int FreeImage(ImageHandle* image) {
  if (!atlas.live || *image != 1) std::abort();
  atlas.live = false;
  *image = -1;
  return 0;
}

int DrawImage(ImageHandle image, int, int, uint32_t, const RECT* source, float) {
  if (!atlas.live || image != 1 || !source) std::abort();
  if (source->left < 0 || source->top < 0 || source->right > atlas.width || source->bottom > atlas.height ||
      source->left > source->right || source->top > source->bottom)
    std::abort();
  return 0;
}

int Succeed(ImageHandle, int, int) { return 0; }
int Filter(ImageHandle, int) { return 0; }
int Restore(ImageHandle) { return 0; }

}  // namespace

// The graphics front-end brings in the framework, which calls the game; this
// program has none.
void GameSetupGraphics(GraphicsConfigBlock*) {}
void GameSetupSound(SoundConfigBlock*) {}
void GameSetupInput(InputConfigBlock*) {}
void GameSetupReserved(ReservedConfigBlock*) {}
void GameSetupApplication(AppInfoBlock*) {}
void GamePreInit() {}
int GameMain() { return 0; }
void GameShutdown() {}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2 || size > (1u << 20)) return 0;
  FillNullDriverTable();
  GraphicsDriverTable.CreateImageFromPixels = CreateFromPixels;
  GraphicsDriverTable.FreeImage = FreeImage;
  GraphicsDriverTable.DrawImage = DrawImage;
  GraphicsDriverTable.SetImageColorKeyFromPixel = Succeed;
  GraphicsDriverTable.SetImageFilter = Filter;
  GraphicsDriverTable.RestoreImage = Restore;
  GraphicsState = GraphicsStateRecord{};
  GraphicsState.openGL = data[0] & 1;
  GraphicsState.width = int(data[1]) * 8;  // 0 .. 2040, a few below the margin
  GraphicsState.clip = RECT{-100000, -100000, 100000, 100000};
  if (CreateFontTable() != 0) return 0;

  FontHandle font = LoadFontFromMemory(data + 2, size - 2, 0);
  if (font > 0) {
    if (font != 1 || !atlas.live || GetGraphicsLastError() != 0) std::abort();
    char text[256];
    for (int i = 0; i < 255; i++) text[i] = char(i + 1);
    text[255] = 0;
    int width = MeasureTextWidth(font, "%s", text);
    if (width < 0) std::abort();
    PrintFontText(font, -7, 3, 1, "%s", text);
    SetFontColor(font, 0x336699);
    ResetFontColor(font);
    if (FreeFont(&font) != 0 || font != -1 || atlas.live) std::abort();
  } else {
    switch (font) {
      case -19: case -30: case -34: case -42: case -71: break;
      default: std::abort();
    }
    if (atlas.live) std::abort();
  }
  if (FindFreeFontSlot() != 0) std::abort();
  DestroyFontTable();
  return 0;
}
