// The DirectDraw driver's display side on the platform's memory surfaces:
// opening full screen and windowed, what a presented frame shows, the
// screenshot's failure codes, lost surfaces, retry limits and the open's
// failure codes.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include <unistd.h>

#include "engine/graphics/ddraw/ddraw_driver.h"
#include "engine/graphics/graphics.h"
#include "engine/graphics/graphics_state.h"
#include "platform/directdraw.h"
#include "platform/hostctl.h"
#include "tests/support/ddraw_scene.h"
#include "tests/support/frames.h"
#include "tests/support/temp_folder.h"
#include "tests/support/test_files.h"
#include "tests/support/test_window.h"

namespace fs = std::filesystem;

namespace {

// Drives the DirectDraw driver through the public graphics calls and compares what the host's
// memory display shows with pictures the tests work out themselves. SetUp resets the host's
// DirectDraw and registers a test window through the imports. Each test then opens the display
// itself, because the open's flags and the failures armed before it are part of what is checked.
// Drawing goes to the back buffer, FlipScreen presents it and PresentedFrame gives the result to
// compare.
class DDrawDisplayTest : public ::testing::Test {
 protected:
  void SetUp() override {
    HostResetDirectDraw();
    ASSERT_TRUE(OpenTestWindow());
    // Only the window getter is supplied; the null entries are the activity query and the screen
    // report, which a later test fills in.
    const GraphicsImports imports{GetTestWindow, nullptr, nullptr};
    SetGraphicsImports(&imports);
  }
  void TearDown() override {
    // Also runs when an ASSERT ends a test early, so an open display does not reach the next test.
    // The display goes before its window.
    ShutdownGraphics();
    SetGraphicsImports(nullptr);
    CloseTestWindow();
  }

  // Takes 640 x 480 pixels in 5-6-5 form, row after row: the pixel at x 3, y 2 is entry 2 * 640 +
  // 3 = 1283.
  static void ExpectPresented(const std::vector<uint16_t>& expected) {
    EXPECT_TRUE(PictureMatches(PresentedFrame(), 640, 480, [&](int x, int y) -> std::optional<uint32_t> {
      return Shown565(expected[size_t(y * 640 + x)]);
    }));
  }
};

TEST_F(DDrawDisplayTest, OpensFullScreenAndPresentsExactlyTheFrameDrawn) {
  ASSERT_EQ(InitGraphics(kGraphicsDirectDraw, 640, 480, 16, 0), 0);
  EXPECT_EQ(GetScreenWidth(), 640);
  EXPECT_EQ(GetScreenHeight(), 480);
  EXPECT_EQ(GetScreenBits(), 16);
  EXPECT_EQ(IsWindowed(), 0);
  EXPECT_EQ(DDState.flipChain, 1);
  EXPECT_EQ(GraphicsState.channelMasks[0], 0xF800u);
  EXPECT_EQ(GraphicsState.channelMasks[1], 0x07E0u);
  EXPECT_EQ(GraphicsState.channelMasks[2], 0x001Fu);
  EXPECT_EQ(GraphicsState.channelLayout.green.bits, 6);
  EXPECT_EQ(GraphicsState.channelLayout.green.shift, 5);
  // The 3-3-2 palette and gamma 1.0 as the open leaves them.
  EXPECT_EQ(DDState.paletteEntries[0xFF].peRed, 255);
  // Index 0x25 is 001 001 01 in 3-3-2, so green is 1 of 7: 255 / 7 gives 36. Index 0x02 has blue 2
  // of 3: 2 * 255 / 3 gives 170.
  EXPECT_EQ(DDState.paletteEntries[0x25].peGreen, 36);
  EXPECT_EQ(DDState.paletteEntries[0x02].peBlue, 170);
  ASSERT_NE(DDState.gammaControl, nullptr);
  DDGAMMARAMP ramp{};
  ASSERT_EQ(DDState.gammaControl->GetGammaRamp(0, &ramp), DD_OK);
  // Both ends fit (i + 1) * 256 held to 16 bits: 256 for entry 0, and 65536 limited to 65535 for
  // entry 255.
  EXPECT_EQ(ramp.red[0], 256);
  EXPECT_EQ(ramp.blue[255], 65535);

  std::vector<uint16_t> expected;
  DrawKnownScene(&expected);
  ASSERT_EQ(GraphicsDriverTable.FlipScreen(), 0);
  EXPECT_EQ(GetFrameCount(), 1u);
  ExpectPresented(expected);

  // Render state: the clip rectangle goes and comes back.
  uint32_t block[5] = {};
  // Without a buffer the call just returns the size needed, 20 bytes, which is all five words of
  // block. Flags of 0 need 4 bytes, so 0x400 adds 16.
  EXPECT_EQ(GraphicsDriverTable.SaveRenderState(nullptr, 0, 0x400), 20);
  EXPECT_EQ(GraphicsDriverTable.SaveRenderState(block, sizeof block, 0x400), 20);
  ASSERT_EQ(SetClipRect(10, 10, 20, 20), 0);
  EXPECT_EQ(GraphicsDriverTable.RestoreRenderState(block), 0);
  int x, y, w, h;
  GetClipRect(&x, &y, &w, &h);
  // The sum is 1120 for the full screen but would be 60 if the restore had left the 10, 10, 20, 20
  // rectangle.
  EXPECT_EQ(x + y + w + h, 0 + 0 + 640 + 480);
  EXPECT_EQ(GraphicsDriverTable.SaveRenderState(block, sizeof block, 0), 4);

  ShutdownGraphics();
  EXPECT_EQ(DDState.directDraw, nullptr);
  EXPECT_EQ(IsWindowVisible(GetTestWindow()), FALSE);
}

TEST_F(DDrawDisplayTest, TheOtherPresentationsCopyTheBackBuffer) {
  // Full screen with a system-memory back buffer, then windowed at the
  // desktop's depth.
  ASSERT_EQ(InitGraphics(kGraphicsDirectDraw, 640, 480, 16, GFXSystemBackBuffer), 0);
  EXPECT_EQ(DDState.flipChain, 0);
  std::vector<uint16_t> expected;
  DrawKnownScene(&expected);
  ASSERT_EQ(GraphicsDriverTable.FlipScreen(), 0);
  ExpectPresented(expected);
  ShutdownGraphics();

  ASSERT_EQ(InitGraphics(kGraphicsDirectDraw, 640, 480, 16, GFXWindowed), 0);
  // The 16 bits asked for give way to the desktop's 32 in a window, and the driver adds the system
  // back buffer flag itself.
  EXPECT_EQ(GetScreenBits(), 32);
  EXPECT_EQ(GraphicsState.driverFlags, uint32_t(GFXWindowed | GFXSystemBackBuffer));
  RECT client{};
  GetClientRect(GetTestWindow(), &client);
  EXPECT_EQ(client.right, 640);
  EXPECT_EQ(client.bottom, 480);
  // A GFXColor keeps red in its low byte while the compared picture is 0xRRGGBB, hence 0xFF0000
  // below.
  ASSERT_EQ(GraphicsDriverTable.ClearScreen(0x0000FF), 0);  // red
  ASSERT_EQ(GraphicsDriverTable.FlipScreen(), 0);
  EXPECT_TRUE(PictureMatches(PresentedFrame(), RgbPicture(640, 480, 0xFF0000u)));
}

TEST_F(DDrawDisplayTest, ScreenshotFailuresGiveTheirCodes) {
  ASSERT_EQ(InitGraphics(kGraphicsDirectDraw, 640, 480, 16, 0), 0);
  EXPECT_EQ(GraphicsDriverTable.SaveScreenshot("C:\\no-such-folder-here\\SCR00001.BMP"), -27);
  TempFolder folder("ddshot-lock");
  ASSERT_TRUE(folder.Made());
  // One busy lock is enough for -26, as the screenshot does not try again. The file is created
  // before the lock, so it is left with zero bytes.
  HostFailDirectDrawCalls(kHostDDLock, DDERR_SURFACEBUSY, 1);
  EXPECT_EQ(GraphicsDriverTable.SaveScreenshot(folder.WindowsPath("shot.bmp").c_str()), -26);
  EXPECT_EQ(fs::file_size(folder.HostPath("shot.bmp")), 0u);  // the empty file stays
}

TEST_F(DDrawDisplayTest, LostSurfacesAreRestoredAndRedrawn) {
  ASSERT_EQ(InitGraphics(kGraphicsDirectDraw, 640, 480, 16, 0), 0);
  std::vector<uint16_t> expected;
  DrawKnownScene(&expected);
  HostLoseDirectDrawSurfaces();
  EXPECT_EQ(DDState.primary->IsLost(), DDERR_SURFACELOST);
  // ClearScreen reports the loss and does not repair it; RestoreScreen has to be called.
  EXPECT_EQ(GraphicsDriverTable.ClearScreen(0), -40);
  EXPECT_EQ(GraphicsDriverTable.RestoreScreen(), 0);
  EXPECT_EQ(DDState.primary->IsLost(), DD_OK);
  EXPECT_EQ(DDState.back->IsLost(), DD_OK);
  // Restoring a surface does not bring back its pixels, so the scene is drawn again before the
  // flip.
  DrawKnownScene(&expected);
  ASSERT_EQ(GraphicsDriverTable.FlipScreen(), 0);
  ExpectPresented(expected);
  // A flip that finds the chain lost restores it itself and shows the frame
  // drawn after.
  HostLoseDirectDrawSurfaces();
  ASSERT_EQ(GraphicsDriverTable.FlipScreen(), 0);
  EXPECT_EQ(DDState.primary->IsLost(), DD_OK);
  DrawKnownScene(&expected);
  ASSERT_EQ(GraphicsDriverTable.FlipScreen(), 0);
  ExpectPresented(expected);
}

TEST_F(DDrawDisplayTest, PresentationGivesUpAtItsRetryLimits) {
  // Tries in all before a present gives up, by presentation and failure.
  const struct {
    uint32_t flags;
    int call;
    HRESULT failure;
    int tries;
  } cases[] = {
      {0, kHostDDFlip, DDERR_SURFACEBUSY, 1001},
      {0, kHostDDFlip, DDERR_WASSTILLDRAWING, 1001},
      {0, kHostDDFlip, DDERR_GENERIC, 1},
      {GFXSystemBackBuffer, kHostDDBltFast, DDERR_WASSTILLDRAWING, 10},
      {GFXSystemBackBuffer, kHostDDBltFast, DDERR_SURFACELOST, 1},
      {GFXWindowed, kHostDDBlt, DDERR_WASSTILLDRAWING, 5},
      {GFXWindowed, kHostDDBlt, DDERR_SURFACEBUSY, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.flags << " " << c.call << " " << c.tries);
    ASSERT_EQ(InitGraphics(kGraphicsDirectDraw, 640, 480, 16, c.flags), 0);
    // One failure more than the limit: the last one is left for the next call.
    HostFailDirectDrawCalls(c.call, c.failure, c.tries + 1);
    const uint32_t before = PresentedFrameCount();
    // Giving up is not an error to the caller: the flip returns 0 and counts its frame, though
    // nothing new is presented. The count is 1 in each case because it starts again with each
    // open.
    EXPECT_EQ(GraphicsDriverTable.FlipScreen(), 0);
    EXPECT_EQ(PresentedFrameCount(), before);
    EXPECT_EQ(GetFrameCount(), 1u);
    // Makes the presentation's own DirectDraw call directly, without the driver's retries, to see
    // how many armed failures are left.
    auto call = [&] {
      if (c.call == kHostDDFlip) return DDState.primary->Flip(nullptr, DDFLIP_WAIT);
      if (c.call == kHostDDBltFast) return DDState.primary->BltFast(0, 0, DDState.back, nullptr, 0);
      return DDState.primary->Blt(nullptr, DDState.back, nullptr, 0, nullptr);
    };
    // With a limit of 5, six failures are armed: the flip uses five, this call meets the sixth and
    // the next succeeds. Fewer tries would make the second call fail; more would make the first
    // succeed.
    EXPECT_EQ(call(), c.failure);
    EXPECT_EQ(call(), DD_OK);
    // Disarms whatever a failed check left over, so that it cannot spoil the next case.
    HostFailDirectDrawCalls(c.call, 0, 0);
    ShutdownGraphics();
  }
}

struct ScreenReport {
  int width, height, windowed;
  bool operator==(const ScreenReport&) const = default;
};
// The import callbacks capture nothing, so what they record and answer lives outside the test.
std::vector<ScreenReport> screenReports;
int programActive = 1;

TEST_F(DDrawDisplayTest, TheImportsHearOfEachScreenAndAnswerForActivity) {
  screenReports.clear();
  const GraphicsImports imports{GetTestWindow, [] { return programActive; },
                                [](int w, int h, int windowed) { screenReports.push_back({w, h, windowed}); }};
  SetGraphicsImports(&imports);
  HostSetDirectDrawLibrary(0);
  EXPECT_EQ(InitGraphics(kGraphicsDirectDraw, 640, 480, 16, GFXWindowed), -65);
  EXPECT_TRUE(screenReports.empty());  // a failed open changes no screen
  HostSetDirectDrawLibrary(2);
  ASSERT_EQ(InitGraphics(kGraphicsDirectDraw, 640, 480, 16, GFXWindowed), 0);
  EXPECT_EQ(InitGraphics(kGraphicsDirectDraw, 320, 200, 16, 0), -2);  // refused: the screen stays
  EXPECT_EQ(IsDisplayActive(), 1);
  // The callback is asked at each query, so a change shows without reopening the display.
  programActive = 0;
  EXPECT_EQ(IsDisplayActive(), 0);
  programActive = 1;
  ShutdownGraphics();
  // One report for the open and one of zeros for the shutdown; the failed and the refused open add
  // none.
  EXPECT_EQ(screenReports, (std::vector<ScreenReport>{{640, 480, 1}, {0, 0, 0}}));

  // Without imports there is no window, yet a windowed display opens, and
  // the program counts as active.
  SetGraphicsImports(nullptr);
  EXPECT_EQ(GetGraphicsWindow(), nullptr);
  ASSERT_EQ(InitGraphics(kGraphicsDirectDraw, 640, 480, 16, GFXWindowed), 0);
  EXPECT_EQ(IsDisplayActive(), 1);
  ShutdownGraphics();
  EXPECT_EQ(screenReports.size(), 2u);
}

TEST_F(DDrawDisplayTest, OpenFailuresLeaveGraphicsClosed) {
  // A call of -1 arms no failure: those rows fail through the library setting alone.
  const struct {
    int library;
    int call;
    uint32_t flags;
    int code;
  } cases[] = {
      {0, -1, 0, -65},
      {1, -1, 0, -66},
      {2, kHostDDCreate, 0, -3},
      {2, kHostDDSetCooperativeLevel, 0, -4},
      {2, kHostDDSetDisplayMode, 0, -7},
      {2, kHostDDCreateSurface, 0, -8},
      {2, kHostDDGetAttachedSurface, 0, -8},
      {2, kHostDDCreateSurface, GFXWindowed, -8},
      {2, kHostDDCreateClipper, GFXWindowed, -5},
      {2, kHostDDClipperSetHWnd, GFXWindowed, -9},
      {2, kHostDDSetClipper, GFXWindowed, -9},
      {2, kHostDDGetSurfaceDesc, 0, -62},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.code);
    HostSetDirectDrawLibrary(c.library);
    if (c.call >= 0) HostFailDirectDrawCalls(c.call, DDERR_GENERIC, 1);
    EXPECT_EQ(InitGraphics(kGraphicsDirectDraw, 640, 480, 16, c.flags), c.code);
    EXPECT_EQ(GetGraphicsLastError(), c.code);
    EXPECT_EQ(GraphicsState.open, 0);
    // A failure after the DirectDraw object was made must release it, or the next row would start
    // from a half-open driver.
    EXPECT_EQ(DDState.directDraw, nullptr);
    EXPECT_EQ(GraphicsDriverTable.ClearScreen(0), -1);  // the null driver
    // The window is checked only in rows that get past the library; there the failed open must
    // leave it hidden and with no width.
    if (c.call >= 0) {
      RECT r{};
      GetWindowRect(GetTestWindow(), &r);
      EXPECT_EQ(IsWindowVisible(GetTestWindow()), FALSE);
      EXPECT_EQ(r.right - r.left, 0);
    }
    // -1 names no call, so 0 stands in for it when disarming.
    HostFailDirectDrawCalls(c.call < 0 ? 0 : c.call, 0, 0);
  }
  HostSetDirectDrawLibrary(2);
  // A depth the display has no mode for.
  EXPECT_EQ(InitGraphics(kGraphicsDirectDraw, 640, 480, 12, 0), -7);
  ASSERT_EQ(InitGraphics(kGraphicsDirectDraw, 640, 480, 16, 0), 0);
  // A second open is refused even for the same mode, and the first display stays open.
  EXPECT_EQ(InitGraphics(kGraphicsDirectDraw, 640, 480, 16, 0), -2);
  EXPECT_EQ(GraphicsState.open, 1);
}

}  // namespace
