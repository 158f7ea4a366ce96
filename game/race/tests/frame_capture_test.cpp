// Frame capture on the real DirectDraw driver and the real keyboard path:
// F11 through the injection controls, frames presented by the display, the
// files read back and checked by ImageMagick.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "engine/base/frame_clock.h"
#include "engine/graphics/driver_table.h"
#include "engine/graphics/graphics.h"
#include "engine/input/input.h"
#include "game/race/frame_capture.h"
#include "platform/hostctl.h"
#include "tests/support/ddraw_scene.h"
#include "tests/support/frames.h"
#include "tests/support/temp_folder.h"
#include "tests/support/test_files.h"
#include "tests/support/test_window.h"

namespace {

// The input code sees each message first; when it clears go, its own result is the answer and the
// default handling is skipped.
LRESULT CaptureWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  int go = 1;
  LRESULT r = InputMessageHook(window, message, wParam, lParam, &go);
  if (!go) return r;
  return DefWindowProcA(window, message, wParam, lParam);
}

int FullScreen() { return 0; }

// A 16-bit screen is saved with each channel's bits at the top, while the
// presenter repeats them into the low bits: the same 5-6-5 pixels.
RgbPicture AsSaved(RgbPicture shown) {
  // The mask keeps 5, 6 and 5 bits. A 5-bit 16 is shown as 0x84, its top bits repeated below, and
  // saved as 0x80, so the two compare equal after masking.
  for (uint32_t& v : shown.pixels) v &= 0xF8FCF8u;
  return shown;
}

// Brings up the window, the graphics and the keyboard for each test and takes them down in the
// opposite order, because both drivers are given the window through their imports and must be shut
// down while it still exists.
class FrameCapture : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(folder_.Made());
    ASSERT_FALSE(folder_.Windows().empty());
    HostResetDirectDraw();
    ASSERT_TRUE(OpenTestWindow(CaptureWindowProc));
    const GraphicsImports graphics{GetTestWindow, nullptr, nullptr};
    SetGraphicsImports(&graphics);
    ASSERT_EQ(InitGraphics(kGraphicsDirectDraw, 640, 480, 16, 0), 0);
    const InputImports input{GetTestWindow, GetTestInstance, FullScreen};
    SetInputImports(&input);
    HostInjectFocus(true);
    PumpTestMessages();
    HostSetDirectInputLibrary(2);
    ASSERT_EQ(InitInput(kInputKeyboard | kInputKeyboardForeground), 0);
    PumpTestMessages();
    SetFrameCaptureFolder((folder_.Windows() + "\\").c_str());
    (void)FrameClockInit(60);
  }
  void TearDown() override {
    ResetFrameCapture();
    SetFrameCaptureFolder(nullptr);
    ShutdownInput();
    SetInputImports(nullptr);
    ShutdownGraphics();
    SetGraphicsImports(nullptr);
    CloseTestWindow();
  }
  // F11 pressed and released, with a logic step while it is down.
  static void PressF11() {
    // A key change has to travel through the message pump and the poll before the logic step can
    // see it. The release goes the same way, so that the next call starts with the key up and
    // counts as a new press.
    HostInjectKey("F11", true);
    PumpTestMessages();
    PollInputDevices();
    UpdateFrameCapture(kCaptureLogicStep);
    HostInjectKey("F11", false);
    PumpTestMessages();
    PollInputDevices();
    UpdateFrameCapture(kCaptureLogicStep);
  }
  // A frame of its own colour shown, then the capture's draw step.
  RgbPicture ShowFrame(uint32_t shade) {
    // The shade raises one channel and lowers another, so frames differ and a file can be matched
    // to the frame it came from. The capture's draw step follows the flip, when the frame is
    // already on show.
    EXPECT_EQ(GraphicsDriverTable.ClearScreen(MakeGFXColor(shade, 0x40, 0xF8 - shade, 0)), 0);
    std::vector<uint16_t> scene;
    DrawKnownScene(&scene);
    EXPECT_EQ(GraphicsDriverTable.FlipScreen(), 0);
    UpdateFrameCapture(kCaptureDraw);
    return AsSaved(PresentedFrame());
  }
  std::string Capture(int n) const {
    char name[32];
    std::snprintf(name, sizeof name, "ScreenCapture%05d.BMP", n);
    return folder_.HostPath(name);
  }
  // A file that is missing and one that is empty both count as absent.
  bool Exists(int n) const { return !ReadBytes(Capture(n)).empty(); }

  TempFolder folder_{"capture"};
};

TEST_F(FrameCapture, F11CapturesNumberedFramesAndNeverOverwrites) {
  InitFrameCapture(20);
  const std::vector<uint8_t> kept = {'k', 'e', 'e', 'p'};
  // Number 2 is taken before the capture begins, so three frames must land in 1, 3 and 4.
  folder_.Write("ScreenCapture00002.BMP", kept);

  PressF11();
  ASSERT_EQ(IsFrameCaptureOn(), 1);
  EXPECT_EQ(FrameClockGetRate(), 20u) << "the logic slows down while capturing";
  std::vector<RgbPicture> shown;
  for (uint32_t shade : {0x00u, 0x80u, 0xF8u}) shown.push_back(ShowFrame(shade));
  PressF11();
  EXPECT_EQ(IsFrameCaptureOn(), 0);
  EXPECT_EQ(FrameClockGetRate(), 60u) << "the race's own rate is back";
  (void)ShowFrame(0x40);

  EXPECT_EQ(ReadBytes(Capture(2)), kept) << "an existing file is never overwritten";
  const int numbers[] = {1, 3, 4};
  for (int k = 0; k < 3; ++k) {
    SCOPED_TRACE("frame " + std::to_string(k));
    EXPECT_EQ(RunTool("/usr/bin/identify -quiet '" + Capture(numbers[k]) + "'"), 0) << "ImageMagick reads it";
    EXPECT_TRUE(PictureMatches(ReadBmpPicture(Capture(numbers[k])), shown[k]));
  }
  // The frame shown after the second F11 would have become number 5.
  EXPECT_FALSE(Exists(5)) << "nothing is saved once capture is off";

  // A new capture starts again from 1 and goes on past every file there.
  PressF11();
  // Counting from 1 again, the search passes 1 to 4 and settles on 5; file 1 still holds the first
  // frame of the earlier capture.
  const RgbPicture again = ShowFrame(0x20);
  PressF11();
  EXPECT_TRUE(PictureMatches(ReadBmpPicture(Capture(5)), again));
  EXPECT_TRUE(PictureMatches(ReadBmpPicture(Capture(1)), shown[0]));
}

TEST_F(FrameCapture, F11DoesNothingUntilARaceSetsCaptureUp) {
  struct Case {
    const char* name;
    bool init, reset;
  };
  // The two cases reach the same idle state by different ways: no set-up at all, and a set-up that
  // was undone. In both, F11 must leave the frame rate alone too.
  const Case cases[] = {{"NeverInitialised", false, false}, {"AfterReset", true, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.init) InitFrameCapture(20);
    if (c.reset) ResetFrameCapture();
    PressF11();
    EXPECT_EQ(IsFrameCaptureOn(), 0);
    EXPECT_EQ(FrameClockGetRate(), 60u);
    (void)ShowFrame(0x10);
    EXPECT_FALSE(Exists(1));
  }
}

TEST_F(FrameCapture, AFolderThatTakesNoFilesIsIgnored) {
  // The subfolder is never created, so no file can be opened there. Capture still switches on and
  // slows the clock to 1, and F11 still brings back 60.
  SetFrameCaptureFolder((folder_.Windows() + "\\missing\\").c_str());
  InitFrameCapture(0);  // counts as 1
  PressF11();
  ASSERT_EQ(IsFrameCaptureOn(), 1);
  EXPECT_EQ(FrameClockGetRate(), 1u);
  (void)ShowFrame(0x10);
  // This looks in the parent folder, so it also shows that the picture was not put there instead.
  EXPECT_FALSE(Exists(1));
  PressF11();
  EXPECT_EQ(FrameClockGetRate(), 60u);
}

}  // namespace
