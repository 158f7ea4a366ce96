// The console drawn over a frame on the real DirectDraw driver: the pixels
// of the presented frame against a model built from the glyph rows, the
// colours, the cursor and the blink phase of the virtual clock.
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <vector>

#include "engine/app/app.h"
#include "engine/app/app_state.h"
#include "engine/app/console.h"
#include "engine/app/console_draw.h"
#include "engine/app/console_state.h"
#include "engine/app/main_window.h"
#include "engine/app/message_hooks.h"
#include "engine/graphics/graphics.h"
#include "engine/graphics/image_table.h"
#include "engine/graphics/lock_info.h"
#include "engine/input/input.h"
#include "platform/hostctl.h"
#include "tests/support/engine_window.h"
#include "tests/support/frames.h"
#include "tests/support/private_store.h"
#include "tests/support/scoped_clock.h"

namespace {

const bool storeReady = !UsePrivateRegistryStore().empty();

constexpr uint8_t kGlyphA[16] = {0, 0, 0, 0, 0, 0, 0x3C, 0x06, 0x06, 0x3E, 0x66, 0x66, 0x3E, 0, 0, 0};
constexpr uint8_t kGlyphDash[16] = {0, 0, 0, 0, 0, 0, 0, 0, 0x7E, 0, 0, 0, 0, 0, 0, 0};
constexpr uint8_t kBlank[16] = {};

bool deepScreen = false;  // 32 bits: colours shown exactly

// The console colours as the screen shows them: 5-6-5 at 16 bits.
uint32_t Shown(int r, int g, int b) {
  if (deepScreen) return uint32_t(r) << 16 | uint32_t(g) << 8 | uint32_t(b);
  uint32_t r5 = uint32_t(r) >> 3, g6 = uint32_t(g) >> 2, b5 = uint32_t(b) >> 3;
  return (r5 << 3 | r5 >> 2) << 16 | (g6 << 2 | g6 >> 4) << 8 | (b5 << 3 | b5 >> 2);
}
uint32_t Blue() { return Shown(0, 0, 168); }         // 1
uint32_t Red() { return Shown(168, 0, 0); }          // 4
uint32_t LightGreen() { return Shown(84, 252, 84); } // 10
uint32_t Yellow() { return Shown(252, 252, 84); }    // 14
uint32_t Screen() { return Shown(0, 0, 0); }

struct Frame {
  std::vector<uint32_t> px = std::vector<uint32_t>(640 * 480, Screen());
  void Fill(int y0, int y1, uint32_t c) {
    for (int y = y0 < 0 ? 0 : y0; y < y1 && y < 480; ++y)
      for (int x = 0; x < 640; ++x) px[size_t(y * 640 + x)] = c;
  }
  // One cell: rows of the glyph in fg, the rest in bg (bg 0: left alone).
  void Cell(int col, int y, const uint8_t* rows, uint32_t fg, uint32_t bg) {
    for (int r = 0; r < 16; ++r) {
      if (y + r < 0 || y + r >= 480) continue;
      for (int i = 0; i < 8; ++i) {
        uint32_t& p = px[size_t((y + r) * 640 + col * 8 + i)];
        if (rows[r] & (0x80 >> i))
          p = fg;
        else if (bg)
          p = bg;
      }
    }
  }
  void Row(int col, int y, uint32_t c) {
    if (y < 0) return;
    for (int i = 0; i < 8; ++i) px[size_t(y * 640 + col * 8 + i)] = c;
  }
};

class ConsoleDrawTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(storeReady);
    HostResetDirectDraw();
    ASSERT_TRUE(OpenEngineWindow());
    ASSERT_EQ(CreateConsole(), 0);
    ASSERT_EQ(InitGraphics(kGraphicsDirectDraw, 640, 480, 16, 0), 0);
    ASSERT_EQ(GetScreenBits(), 16);
    ASSERT_EQ(UpdateConsoleMetrics(), 1);
    EXPECT_EQ(ConsoleState.width, 640);
    EXPECT_EQ(ConsoleState.height, 240);
    EXPECT_EQ(GetConsoleColumns(), 80);
    EXPECT_EQ(ConsoleState.position, -240);  // starts hidden
    ASSERT_EQ(SetConsoleOpen(1, 1), 0);
    SetConsoleTextColor(14);
    SetConsoleTextBackground(1);
    SetConsoleBackgroundColor(4);
    SetConsoleInputColor(10);
  }
  void TearDown() override {
    DestroyConsole();
    CloseEngineWindow();
    deepScreen = false;
  }
  // Moves the clock to 100 ms (on) or 350 ms (off) into a blink period.
  static void BlinkPhase(bool on) {
    uint32_t target = on ? 100 : 350;
    HostAdvanceClock((target + 500 - GetTickCount() % 500) % 500);
  }
  static void DrawAndPresent() {
    ASSERT_EQ(GraphicsDriverTable.ClearScreen(0), 0);
    UpdateAndDrawConsole();
    ASSERT_EQ(GraphicsDriverTable.FlipScreen(), 0);
  }
  static void ExpectFrame(const Frame& expected) {
    EXPECT_TRUE(PictureMatches(PresentedFrame(), 640, 480, [&](int x, int y) -> std::optional<uint32_t> {
      return expected.px[size_t(y * 640 + x)];
    }));
  }
  // Text row 0 "a-" in yellow on blue, row 1 a blinking "a", the edit line
  // "a" with the insert cursor behind it.
  static void Fill() {
    ConsolePrintf("a-\n");
    ConsolePrintf("\\la\n");
    ConsoleKey('a');
  }
  // The console shown from position, over a cleared screen.
  static Frame Expected(int position, bool blinkOn, uint32_t back, bool lineBackground) {
    Frame f;
    f.Fill(0, position + 240, back);
    f.Cell(0, position, kGlyphA, Yellow(), Blue());
    f.Cell(1, position, kGlyphDash, Yellow(), Blue());
    f.Cell(0, position + 16, blinkOn ? kBlank : kGlyphA, Yellow(), Blue());
    uint32_t lineBack = lineBackground ? Red() : 0;
    for (int col = 0; col < 80; ++col) f.Cell(col, position + 208, kGlyphDash, LightGreen(), lineBack);
    f.Cell(0, position + 224, kGlyphA, LightGreen(), lineBack);
    if (blinkOn) {  // insert cursor: rows 13 and 14 in the text colour
      f.Row(1, position + 224 + 13, LightGreen());
      f.Row(1, position + 224 + 14, LightGreen());
    }
    return f;
  }

 private:
  ScopedVirtualClock clock_{100000};
};

TEST_F(ConsoleDrawTest, TextSeparatorEditLineAndCursorInBothBlinkPhases) {
  Fill();
  EXPECT_EQ(ConsoleState.position, 0);
  BlinkPhase(true);
  DrawAndPresent();
  ExpectFrame(Expected(0, true, Red(), true));
  BlinkPhase(false);
  DrawAndPresent();
  ExpectFrame(Expected(0, false, Red(), true));
}

TEST_F(ConsoleDrawTest, OverwriteCursorCoversRowsNineToFourteen) {
  Fill();
  ConsoleKey(kKeyInsert);  // overwrite mode
  ASSERT_EQ(ConsoleState.overwrite, 1);
  BlinkPhase(true);
  DrawAndPresent();
  Frame f = Expected(0, true, Red(), true);
  for (int r = 9; r <= 14; ++r) f.Row(1, 224 + r, LightGreen());
  ExpectFrame(f);
}

TEST_F(ConsoleDrawTest, PartlyHiddenShowsOnlyTheBottomLines) {
  Fill();
  ASSERT_EQ(SetConsoleOpen(0, 0), 0);
  for (int i = 0; i < 25; ++i) ConsoleKey(0);
  ASSERT_EQ(ConsoleState.position, -200);
  BlinkPhase(false);
  DrawAndPresent();
  // Lines 0..39: the lower half of the last text row, the separator at 8,
  // the edit line at 24; the frame below is untouched.
  ExpectFrame(Expected(-200, false, Red(), true));
  // Fully hidden: nothing at all.
  for (int i = 0; i < 5; ++i) ConsoleKey(0);
  DrawAndPresent();
  ExpectFrame(Frame{});
}

TEST_F(ConsoleDrawTest, CellsWithoutBackgroundShowTheImage) {
  const GFXColor teal = MakeGFXColor(0, 128, 128, 255);
  ImageHandle image = GraphicsDriverTable.CreateImage(teal, 0, 48, 40, 0, 0, 0);
  ASSERT_GE(image, 0);
  ASSERT_EQ(SetConsoleBackground(image, 0, 0, 0), 0);
  Fill();
  BlinkPhase(false);
  DrawAndPresent();
  // The tiles cover the console; the separator and the edit line leave it
  // behind their glyphs, the printed cells keep their blue.
  ExpectFrame(Expected(0, false, Shown(0, 128, 128), false));
  // Scrolling one way and the other keeps the whole console covered.
  ASSERT_EQ(SetConsoleBackground(image, 7, -3, 0), 0);
  DrawAndPresent();
  ExpectFrame(Expected(0, false, Shown(0, 128, 128), false));
  // Speeds whose product with the time passes 32 bits still cover it.
  ASSERT_EQ(SetConsoleBackground(image, 0x7FFFFFFF, -0x7FFFFFFF, 0), 0);
  DrawAndPresent();
  ExpectFrame(Expected(0, false, Shown(0, 128, 128), false));
  GraphicsDriverTable.FreeImage(&image);
}

TEST_F(ConsoleDrawTest, AModeChangeKeepingTheWidthTakesTheNewHeight) {
  ShutdownGraphics();
  ASSERT_EQ(InitGraphics(kGraphicsDirectDraw, 640, 400, 16, 0), 0);
  ASSERT_EQ(UpdateConsoleMetrics(), 1);
  EXPECT_EQ(ConsoleState.height, 192);
  EXPECT_EQ(ConsoleState.position, -192);  // it was open: it slides in again
  ShutdownGraphics();
  EXPECT_EQ(UpdateConsoleMetrics(), 0);
  EXPECT_EQ(BeginConsoleDraw(), kConsoleNotDrawable);
}

TEST_F(ConsoleDrawTest, ThirtyTwoBitScreenGetsTheExactColours) {
  ShutdownGraphics();
  ASSERT_EQ(InitGraphics(kGraphicsDirectDraw, 640, 480, 16, GFXWindowed), 0);
  if (GetScreenBits() != 32) GTEST_SKIP() << "desktop depth " << GetScreenBits();
  deepScreen = true;
  ASSERT_EQ(UpdateConsoleMetrics(), 1);
  Fill();
  BlinkPhase(true);
  DrawAndPresent();
  ExpectFrame(Expected(0, true, Red(), true));
}

TEST_F(ConsoleDrawTest, DirectTextIsClippedAndBracketed) {
  EXPECT_EQ(ConsoleDrawText(0, 0, 14, "a"), kConsoleDrawNotBegun);
  EXPECT_EQ(EndConsoleDraw(), kConsoleDrawNotBegun);
  ASSERT_EQ(GraphicsDriverTable.ClearScreen(0), 0);
  ASSERT_EQ(BeginConsoleDraw(), 0);
  EXPECT_EQ(BeginConsoleDraw(), kConsoleDrawBegun);
  // Cut at the top and the right edge; the blank advances without drawing;
  // rows above -15 or past the screen draw nothing.
  EXPECT_EQ(ConsoleDrawText(100, -6, 0x1E, "%s", "a a-"), 0);
  EXPECT_EQ(ConsoleDrawText(636, 470, 10, "a"), 0);
  EXPECT_EQ(ConsoleDrawText(0, -16, 10, "aaaa"), 0);
  EXPECT_EQ(ConsoleDrawText(0, 480, 10, "aaaa"), 0);
  ASSERT_EQ(EndConsoleDraw(), 0);
  EXPECT_EQ(EndConsoleDraw(), kConsoleDrawNotBegun);
  ASSERT_EQ(GraphicsDriverTable.FlipScreen(), 0);
  Frame f;
  for (int r = 0; r < 16; ++r)
    for (int i = 0; i < 8; ++i) {
      int y = -6 + r;
      if (y < 0) continue;
      if (kGlyphA[r] & (0x80 >> i)) f.px[size_t(y * 640 + 100 + i)] = Yellow();
      if (kGlyphA[r] & (0x80 >> i)) f.px[size_t(y * 640 + 116 + i)] = Yellow();
      if (kGlyphDash[r] & (0x80 >> i)) f.px[size_t(y * 640 + 124 + i)] = Yellow();
      if ((kGlyphA[r] & (0x80 >> i)) && 636 + i < 640 && 470 + r < 480)
        f.px[size_t((470 + r) * 640 + 636 + i)] = LightGreen();
    }
  ExpectFrame(f);
  DestroyConsole();
  EXPECT_EQ(BeginConsoleDraw(), kConsoleNotCreated);
}

TEST_F(ConsoleDrawTest, DestroyingTheConsoleWhileBegunGivesTheBackBufferBack) {
  ASSERT_EQ(BeginConsoleDraw(), 0);
  DestroyConsole();
  GFXLockInfo lock{};
  EXPECT_GE(GraphicsDriverTable.LockImage(&lock, GFX_BACK_BUFFER, 1), 0);
  GraphicsDriverTable.UnlockImage(GFX_BACK_BUFFER);
  ASSERT_EQ(CreateConsole(), 0);
  EXPECT_EQ(BeginConsoleDraw(), 0);
  EXPECT_EQ(EndConsoleDraw(), 0);
}

}  // namespace
