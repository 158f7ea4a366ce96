/*
 * Paints one scene twice, through the driver and by plain arithmetic into expected, so that a test
 * can compare the two. A failed ASSERT returns at once and leaves expected incomplete.
 */
#include "tests/support/ddraw_scene.h"

#include <gtest/gtest.h>

#include "engine/graphics/ddraw/ddraw_driver.h"
#include "engine/graphics/driver_table.h"
#include "platform/directdraw.h"
#include "tests/support/surfaces.h"

void DrawKnownScene(std::vector<uint16_t>* expected) {
  const uint16_t blue = 0x001F, red = 0xF800, green = 0x07E0, key = 0xF81F;
  expected->assign(640 * 480, blue);
  ASSERT_EQ(GraphicsDriverTable.ClearScreen(0xFF0000), 0);  // GFXColor blue
  const std::vector<uint16_t> pixels = {red, key, green, key, red, key};
  IDirectDrawSurface7* sprite = MakeOffscreenSurface(DDState.directDraw, 3, 2, pixels);
  ASSERT_NE(sprite, nullptr);
  DDCOLORKEY ck{key, key};
  ASSERT_EQ(sprite->SetColorKey(DDCKEY_SRCBLT, &ck), DD_OK);
  // At (638, 100) columns 638 and 639 show and the third is cut off. At (-2, -1) only the sprite's
  // last pixel is on the screen, and that is the key, so blue stays.
  const POINT places[] = {{-1, 100}, {638, 100}, {300, -1}, {300, 479}, {-2, -1}, {639, 479}, {50, 60}};
  for (const POINT& p : places) {
    RECT dest{p.x, p.y, p.x + 3, p.y + 2};
    ASSERT_EQ(DDState.back->Blt(&dest, sprite, nullptr, DDBLT_KEYSRC | DDBLT_WAIT, nullptr), DD_OK);
    for (int y = 0; y < 2; ++y)
      for (int x = 0; x < 3; ++x) {
        int sx = p.x + x, sy = p.y + y;
        uint16_t v = pixels[size_t(y * 3 + x)];
        if (v != key && sx >= 0 && sy >= 0 && sx < 640 && sy < 480) (*expected)[size_t(sy * 640 + sx)] = v;
      }
  }
  RECT stretched{200, 200, 206, 204};
  ASSERT_EQ(DDState.back->Blt(&stretched, sprite, nullptr, DDBLT_KEYSRC | DDBLT_WAIT, nullptr), DD_OK);
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 6; ++x) {
      // Each sprite pixel covers 2 x 2: columns 0 to 5 read source columns 0, 0, 1, 1, 2, 2.
      uint16_t v = pixels[size_t((y / 2) * 3 + x / 2)];
      if (v != key) (*expected)[size_t((200 + y) * 640 + 200 + x)] = v;
    }
  sprite->Release();
}
