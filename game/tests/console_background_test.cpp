// The program's console background resource, registered by the game's
// pre-initialisation and readable by the image decoder.
#include <gtest/gtest.h>

#include <cstdlib>

#include "engine/app/game_hooks.h"
#include "engine/graphics/decoders/image_decode.h"
#include "platform/resources.h"

TEST(ConsoleBackground, GamePreInitRegistersADecodableBitmap) {
  GamePreInit();
  GamePreInit();  // a second call adds nothing
  const HostResource* r = HostFindResource(HOST_RT_BITMAP, "console");
  ASSERT_NE(r, nullptr);
  uint8_t* pixels = nullptr;
  int format = 0;
  uint8_t palette[kGFXPaletteBytes];
  ImageInfoBlock info{};
  ASSERT_EQ(DecodeImageResource("CONSOLE", &pixels, &format, palette, &info, 0), 1);
  EXPECT_EQ(info.width, 64);
  EXPECT_EQ(info.height, 64);
  EXPECT_EQ(info.bits, 24);
  EXPECT_NE(pixels, nullptr);
  std::free(pixels);
}
