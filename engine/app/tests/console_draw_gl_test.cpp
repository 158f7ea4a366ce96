// The console drawn on the OpenGL driver (Mesa's software rasteriser on
// SDL's offscreen video driver): the same cells, background and clock give
// the DirectDraw console's pixels within one 5-6-5 step; the partly hidden
// console; the quads sent for a cell; the font texture's lifetime.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/app/console.h"
#include "engine/app/console_draw.h"
#include "engine/app/console_state.h"
#include "engine/graphics/graphics.h"
#include "engine/graphics/image_table.h"
#include "engine/input/input.h"
#include "platform/hostctl.h"
#include "tests/support/engine_window.h"
#include "tests/support/frames.h"
#include "tests/support/private_store.h"
#include "tests/support/scoped_clock.h"
#include "tests/support/scoped_env.h"

namespace {

const bool storeReady = !UsePrivateRegistryStore().empty();

class ConsoleDrawGLTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(storeReady);
    video_ = std::make_unique<ScopedGLTestVideo>();
    ASSERT_TRUE(video_->Ready());
    HostResetDirectDraw();
    ASSERT_TRUE(OpenEngineWindow());
    ASSERT_EQ(CreateConsole(), 0);
  }
  void TearDown() override {
    DestroyConsole();
    CloseEngineWindow();
    video_.reset();
  }

  // Opening the console again would clear its edit line: only the first
  // open of a test opens it.
  static void Open(int kind, int bits, bool openConsole = true) {
    ShutdownGraphics();
    ASSERT_EQ(InitGraphics(kind, 640, 480, bits, 0), 0);
    ASSERT_EQ(UpdateConsoleMetrics(), 1);
    if (openConsole) {
      ASSERT_EQ(SetConsoleOpen(1, 1), 0);
    }
    SetConsoleTextColor(14);
    SetConsoleTextBackground(1);
    SetConsoleBackgroundColor(4);
    SetConsoleInputColor(10);
  }
  static void BlinkPhase(bool on) {
    const uint32_t target = on ? 100 : 300;
    HostAdvanceClock((target + 500 - GetTickCount() % 500) % 500);
  }
  static RgbPicture DrawAndPresent() {
    EXPECT_EQ(GraphicsDriverTable.ClearScreen(0), 0);
    UpdateAndDrawConsole();
    EXPECT_EQ(GraphicsDriverTable.FlipScreen(), 0);
    return PresentedFrame();
  }
  // The console at position on DirectDraw at 16 bits, then on OpenGL.
  static void DrawBoth(int position, bool blinkOn, RgbPicture* directDraw, RgbPicture* openGL) {
    for (int kind : {kGraphicsDirectDraw, kGraphicsOpenGL}) {
      Open(kind, kind == kGraphicsDirectDraw ? 16 : 32, false);
      ConsoleState.position = position;
      BlinkPhase(blinkOn);
      *(kind == kGraphicsDirectDraw ? directDraw : openGL) = DrawAndPresent();
    }
  }
  // On an open display, so that the console takes the keys.
  static void Fill() {
    Open(kGraphicsDirectDraw, 16);
    ConsolePrintf("a-\n");
    ConsolePrintf("\\la\n");
    ConsoleKey('a');
  }

 private:
  ScopedVirtualClock clock_{100000};
  std::unique_ptr<ScopedGLTestVideo> video_;
};

// Each channel within one 5-6-5 step (8, 4, 8) of the other picture.
testing::AssertionResult WithinOneStep(const RgbPicture& a, const RgbPicture& b, int fromLine = 0, int toLine = 480) {
  if (a.width != b.width || a.height != b.height) return testing::AssertionFailure() << "sizes differ";
  for (int y = fromLine; y < toLine; ++y)
    for (int x = 0; x < a.width; ++x) {
      const uint32_t p = a.At(x, y), q = b.At(x, y);
      const int dr = std::abs(int(p >> 16 & 0xFF) - int(q >> 16 & 0xFF));
      const int dg = std::abs(int(p >> 8 & 0xFF) - int(q >> 8 & 0xFF));
      const int db = std::abs(int(p & 0xFF) - int(q & 0xFF));
      if (dr > 8 || dg > 4 || db > 8)
        return testing::AssertionFailure() << "pixel (" << x << ", " << y << "): " << std::hex << p << " against " << q;
    }
  return testing::AssertionSuccess();
}

TEST_F(ConsoleDrawGLTest, SameCellsGiveTheDirectDrawPixelsInBothBlinkPhases) {
  Fill();
  for (bool blinkOn : {true, false}) {
    SCOPED_TRACE(blinkOn ? "blink on (100 ms)" : "blink off (300 ms)");
    RgbPicture directDraw, openGL;
    DrawBoth(0, blinkOn, &directDraw, &openGL);
    ASSERT_FALSE(openGL.Empty());
    EXPECT_TRUE(WithinOneStep(openGL, directDraw));
    // The insert cursor behind the edit line's "a", in light green.
    EXPECT_EQ(openGL.At(9, 224 + 13) == 0x54FC54u, blinkOn);
    EXPECT_EQ(openGL.At(3, 16 + 9) == 0xFCFC54u, !blinkOn) << "the blinking glyph";
  }
}

TEST_F(ConsoleDrawGLTest, OverwriteCursorMatchesTheDirectDrawOne) {
  Fill();
  ConsoleKey(kKeyInsert);
  ASSERT_EQ(ConsoleState.overwrite, 1);
  RgbPicture directDraw, openGL;
  DrawBoth(0, true, &directDraw, &openGL);
  EXPECT_TRUE(WithinOneStep(openGL, directDraw));
}

TEST_F(ConsoleDrawGLTest, PartlyHiddenShowsOnlyTheBottomFortyLines) {
  Fill();
  RgbPicture directDraw, openGL;
  DrawBoth(-200, false, &directDraw, &openGL);
  // The separator (8..23) and the edit line (24..39) are whole cells; the
  // console's own background fades there, so only these rows compare.
  EXPECT_TRUE(WithinOneStep(openGL, directDraw, 8, 24));
  EXPECT_TRUE(PictureMatches(openGL, 640, 480, [](int, int y) -> std::optional<uint32_t> {
    if (y >= 40) return 0u;
    return std::nullopt;
  }));
  EXPECT_NE(openGL.At(0, 30), 0u) << "the edit line shows";
}

// ---- what the slots receive ---------------------------------------------------

struct SlotLog {
  std::vector<std::string> lines;
  int images = 0;
  decltype(GraphicsDriverTable.BeginPrimitive) begin;
  decltype(GraphicsDriverTable.SetTexCoord) texCoord;
  decltype(GraphicsDriverTable.AddVertex2f) vertex;
  decltype(GraphicsDriverTable.CreateImage) create;
};
SlotLog slotLog;

void RecordSlots() {
  struct GraphicsDriverTable& t = GraphicsDriverTable;
  slotLog.lines.clear();
  slotLog.images = 0;
  slotLog.begin = t.BeginPrimitive;
  slotLog.texCoord = t.SetTexCoord;
  slotLog.vertex = t.AddVertex2f;
  slotLog.create = t.CreateImage;
  t.BeginPrimitive = [](int kind) {
    slotLog.lines.push_back("begin " + std::to_string(kind));
    return slotLog.begin(kind);
  };
  t.SetTexCoord = [](int unit, float u, float v) {
    slotLog.lines.push_back("uv " + std::to_string(unit) + " " + std::to_string(u) + " " + std::to_string(v));
    return slotLog.texCoord(unit, u, v);
  };
  t.AddVertex2f = [](float x, float y) {
    slotLog.lines.push_back("xy " + std::to_string(x) + " " + std::to_string(y));
    return slotLog.vertex(x, y);
  };
  t.CreateImage = [](GFXColor fill, int indexed, uint16_t w, uint16_t h, uint32_t flags, int hx, int hy) {
    ++slotLog.images;
    return slotLog.create(fill, indexed, w, h, flags, hx, hy);
  };
}

std::string UV(float u, float v) { return "uv 0 " + std::to_string(u) + " " + std::to_string(v); }
std::string XY(float x, float y) { return "xy " + std::to_string(x) + " " + std::to_string(y); }

TEST_F(ConsoleDrawGLTest, AGlyphIsAFanFromTheTopLeftWithItsTextureCorner) {
  Open(kGraphicsOpenGL, 32);
  ConsolePrintf("a\n");
  RecordSlots();
  DrawAndPresent();
  const int glyph = ConsoleGlyphIndex('a');
  const float u0 = float(8 * (glyph % 16)) / 128.0f, v0 = float(16 * (glyph / 16)) / 128.0f;
  const float u1 = u0 + 8.0f / 128.0f, v1 = v0 + 16.0f / 128.0f;
  const std::vector<std::string> fan = {"begin 6",  UV(u0, v0), XY(0, 0),   UV(u1, v0), XY(8, 0),
                                        UV(u1, v1), XY(8, 16),  UV(u0, v1), XY(0, 16)};
  const auto& lines = slotLog.lines;
  EXPECT_NE(std::search(lines.begin(), lines.end(), fan.begin(), fan.end()), lines.end());
}

TEST_F(ConsoleDrawGLTest, FontTextureBelongsToOneOpenAndServesBothKinds) {
  Open(kGraphicsOpenGL, 32);
  RecordSlots();
  ConsolePrintf("a\n");
  DrawAndPresent();
  ASSERT_EQ(GraphicsDriverTable.Begin2D(), 0);
  ASSERT_EQ(GetDisplayKind(), 3);
  DrawAndPresent();
  EXPECT_EQ(GetDisplayKind(), 3) << "2D is left only by whoever entered it";
  ASSERT_EQ(GraphicsDriverTable.End2D(), 0);
  DrawAndPresent();
  EXPECT_EQ(slotLog.images, 0) << "kinds 2 and 3 share the texture";

  // A reopen of the same kind makes a texture of its own and draws with it.
  RgbPicture before = DrawAndPresent();
  Open(kGraphicsOpenGL, 32, false);
  RgbPicture after = DrawAndPresent();
  EXPECT_TRUE(PictureMatches(after, before));

  // The direct text facility on OpenGL.
  ASSERT_EQ(BeginConsoleDraw(), 0);
  EXPECT_EQ(BeginConsoleDraw(), kConsoleDrawBegun);
  EXPECT_EQ(ConsoleDrawText(100, 300, 14, "a"), 0);
  EXPECT_EQ(EndConsoleDraw(), 0);
  EXPECT_EQ(ConsoleDrawText(100, 300, 14, "a"), kConsoleDrawNotBegun);
}

}  // namespace
