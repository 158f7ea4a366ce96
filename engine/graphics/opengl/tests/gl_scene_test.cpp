// One scene drawn through the table by both drivers: keyed images clipped
// at every edge, hot spots, source rectangles and text in three alignments
// with the glyph hook. The OpenGL frame equals the DirectDraw driver's within
// one RGB565 step per channel at every pixel. Also: alpha blending, text
// clipped away, and an image-archive entry with alpha.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "engine/base/gfx_file.h"
#include "engine/graphics/fonts.h"
#include "engine/graphics/graphics.h"
#include "engine/graphics/image_table.h"
#include "engine/graphics/opengl/tests/gl_fixture.h"
#include "tests/support/frames.h"
#include "tests/support/temp_folder.h"
#include "tools/archive_writer.h"
#include "tools/font_writer.h"

namespace {

constexpr GFXColor kBackground = MakeGFXColor(0x30, 0x50, 0x70, 0);
constexpr uint32_t kKeyRGB = 0xF800F8;  // no pattern colour lies within a 565 step of it

// 16 x 8 pixels of red, green, blue bytes; the key at the left column and
// the bottom row.
std::vector<uint8_t> SpritePixels() {
  std::vector<uint8_t> p;
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 16; ++x) {
      const bool key = x == 0 || y == 7;
      p.push_back(key ? 0xF8 : uint8_t(0x10 + x * 12));
      p.push_back(key ? 0x00 : uint8_t(0x20 + y * 24));
      p.push_back(key ? 0xF8 : uint8_t(0x80 - x * 4));
    }
  return p;
}

std::vector<uint8_t> FontBytes() {
  FontDescription font;
  font.height = 6;
  font.keyIndex = 0;
  font.palette[3] = 0xF0;  // index 1: orange
  font.palette[4] = 0x80;
  font.palette[5] = 0x10;
  font.palette[6] = 0x20;  // index 2: cyan
  font.palette[7] = 0xE0;
  font.palette[8] = 0xE0;
  for (char c : std::string("ABCXY")) {
    FontGlyph g;
    g.character = uint8_t(c);
    g.width = uint32_t(3 + (c - 'A') % 3);
    for (uint32_t y = 0; y < font.height; ++y)
      for (uint32_t x = 0; x < g.width; ++x) g.pixels.push_back(uint8_t((x + y + uint32_t(c)) % 3));
    font.glyphs.push_back(g);
  }
  std::vector<uint8_t> bytes;
  EXPECT_EQ(BuildFont(font, &bytes), 0);
  return bytes;
}

// 'X' is skipped, 'Y' only advances.
int Hook(int character, const RECT*, void*) {
  if (character == 'X') return 1;
  if (character == 'Y') return 2;
  return 0;
}

void DrawScene() {
  struct GraphicsDriverTable& t = GraphicsDriverTable;
  ASSERT_EQ(t.ClearScreen(kBackground), 0);
  std::vector<uint8_t> pixels = SpritePixels();
  ImageHandle sprite = t.CreateImageFromPixels(pixels.data(), kGFXFormatRGB24, nullptr, 16, 8, 0, 0, 0);
  ASSERT_GT(sprite, 0);
  ASSERT_EQ(t.SetImageColorKeyFromPixel(sprite, 0, 0), 0);
  const POINT places[] = {{-5, 100}, {630, 100}, {300, -3}, {300, 476}, {-7, -2}, {633, 477}, {50, 60}};
  for (const POINT& p : places) ASSERT_EQ(t.DrawImage(sprite, p.x, p.y, 0, nullptr, 1.0f), 0);
  ASSERT_EQ(t.SetImageHotSpot(sprite, 4, 2), 0);
  ASSERT_EQ(t.DrawImage(sprite, 100, 100, 0, nullptr, 1.0f), 0);
  const RECT source{3, 1, 11, 6};
  ASSERT_EQ(t.DrawImage(sprite, 200, 200, 0, &source, 1.0f), 0);
  ASSERT_EQ(t.DrawImage(sprite, 637, 300, 0, &source, 1.0f), 0);

  std::vector<uint8_t> bytes = FontBytes();
  FontHandle font = LoadFontFromMemory(bytes.data(), bytes.size(), 0);
  ASSERT_GT(font, 0);
  SetGlyphDrawHook(Hook, nullptr);
  ASSERT_EQ(t.PrintText(font, 320, 240, 0, "ABC%dXYAB", 7), 0);
  ASSERT_EQ(t.PrintText(font, 320, 260, 1, "CAB"), 0);
  ASSERT_EQ(t.PrintText(font, 320, 280, 2, "BAC"), 0);
  ASSERT_EQ(t.PrintText(font, -4, 300, 0, "ABCABC"), 0);   // clipped at the left
  ASSERT_EQ(t.PrintText(font, 636, 300, 0, "ABCABC"), 0);  // and the right
  ASSERT_EQ(t.PrintText(font, 100, -3, 0, "ABC"), 0);      // the top
  ASSERT_EQ(t.PrintText(font, 100, 477, 0, "ABC"), 0);     // the bottom
  SetGlyphDrawHook(nullptr, nullptr);
  ASSERT_EQ(FreeFont(&font), 0);
  ASSERT_EQ(t.FreeImage(&sprite), 0);
  ASSERT_EQ(t.FlipScreen(), 0);
}

class OpenGLSceneTest : public OpenGLFixture {};

TEST_F(OpenGLSceneTest, SceneEqualsTheDirectDrawFrame) {
  ASSERT_EQ(InitGraphics(kGraphicsDirectDraw, 640, 480, 16, 0), 0);
  DrawScene();
  const RgbPicture ddFrame = PresentedFrame();
  ShutdownGraphics();
  ASSERT_TRUE(Open());
  DrawScene();
  const RgbPicture glFrame = PresentedFrame();
  ASSERT_EQ(glFrame.width, 640);
  ASSERT_EQ(ddFrame.width, 640);
  // The scene shows what it should: a sprite pixel, a key pixel and text.
  EXPECT_NE(glFrame.At(51, 60), glFrame.At(50, 60));
  EXPECT_EQ(glFrame.At(50, 60), 0x305070u);
  int differing = 0, textPixels = 0;
  std::string first;
  for (int y = 0; y < 480; ++y)
    for (int x = 0; x < 640; ++x) {
      const uint32_t g = glFrame.At(x, y), d = ddFrame.At(x, y);
      if (y >= 240 && y < 286 && g != 0x305070u) ++textPixels;
      const int steps[3] = {8, 4, 8};
      for (int c = 0; c < 3; ++c) {
        const int a = int(g >> (16 - 8 * c) & 0xFF), b = int(d >> (16 - 8 * c) & 0xFF);
        if (std::abs(a - b) >= steps[c]) {
          if (differing++ == 0)
            first = std::to_string(x) + "," + std::to_string(y) + ": OpenGL " + std::to_string(g) + ", DirectDraw " +
                    std::to_string(d);
          break;
        }
      }
    }
  EXPECT_EQ(differing, 0) << "first at " << first;
  EXPECT_GT(textPixels, 100);
}

TEST_F(OpenGLSceneTest, HalfAlphaBlendsOverTheFrame) {
  ASSERT_TRUE(Open());
  ASSERT_EQ(GraphicsDriverTable.ClearScreen(MakeGFXColor(0x20, 0x40, 0xC0, 0)), 0);
  ImageHandle red = GraphicsDriverTable.CreateImage(MakeGFXColor(0xF0, 0x10, 0x30, 0xFF), 0, 8, 8, 0, 0, 0);
  ASSERT_GT(red, 0);
  ASSERT_EQ(GraphicsDriverTable.DrawImage(red, 10, 10, 0, nullptr, 0.5f), 0);
  ASSERT_EQ(GraphicsDriverTable.FlipScreen(), 0);
  const uint32_t shown = PresentedFrame().At(12, 12);
  const int expected[3] = {(0xF0 + 0x20) / 2, (0x10 + 0x40) / 2, (0x30 + 0xC0) / 2};
  for (int c = 0; c < 3; ++c) {
    SCOPED_TRACE(c);
    EXPECT_NEAR(int(shown >> (16 - 8 * c) & 0xFF), expected[c], 2);
  }
}

TEST_F(OpenGLSceneTest, TextWhollyOutsideTheClipDrawsNothing) {
  ASSERT_TRUE(Open());
  std::vector<uint8_t> bytes = FontBytes();
  FontHandle font = LoadFontFromMemory(bytes.data(), bytes.size(), 0);
  ASSERT_GT(font, 0);
  ASSERT_EQ(SetClipRect(0, 0, 640, 100), 0);
  ASSERT_EQ(GraphicsDriverTable.ClearScreen(kBackground), 0);
  ASSERT_EQ(GraphicsDriverTable.PrintText(font, 10, 100, 0, "ABC"), 0);
  ASSERT_EQ(GraphicsDriverTable.PrintText(font, 10, -6, 0, "ABC"), 0);
  ASSERT_EQ(GraphicsDriverTable.FlipScreen(), 0);
  EXPECT_TRUE(PictureMatches(PresentedFrame(), RgbPicture(640, 480, 0x305070)));
  ASSERT_EQ(FreeFont(&font), 0);
}

// An image-archive entry of 32 bits with alpha has no colour key: the key
// step refuses it, and the entry loads all the same.
TEST_F(OpenGLSceneTest, AlphaArchiveEntryLoads) {
  ASSERT_TRUE(Open());
  GFXImageDescription description;
  description.width = 4;
  description.height = 4;
  description.bits = 32;
  std::vector<uint8_t> payload(4 * 4 * 4, 0x80);
  GFXArchiveEntry entry;
  ASSERT_EQ(MakeGFXEntry("ALPHA", description, payload, nullptr, &entry), 0);
  TempFolder folder("glgfx");
  ASSERT_EQ(WriteGFXArchive(folder.HostPath("A.DAT").c_str(), GFXArchiveLayout::kVersion3, {entry}), 0);
  const ImageHandle image = GraphicsDriverTable.LoadImageFromGFXFile(folder.WindowsPath("A.DAT").c_str(), "ALPHA", 0);
  EXPECT_GT(image, 0);
  EXPECT_EQ(GetGraphicsLastError(), 0);
}

}  // namespace
