// The graphics front-end over the null driver and over the recording driver
// with the state marked open, as a driver's open leaves it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "engine/base/console_vars.h"
#include "engine/graphics/graphics.h"
#include "engine/graphics/graphics_state.h"
#include "engine/graphics/image_table.h"
#include "platform/hostctl.h"
#include "tests/support/recording_driver.h"
#include "tests/support/test_window.h"

namespace {

// Starts with lastVisible at -1, so a hook that was never called can be told from one that was
// told 0 or 1.
struct HookLog {
  int activateCalls = 0;
  int lastVisible = -1;
  int movedCalls = 0;
  int closeCalls = 0;
  float lastGamma = 0;
  int gammaCalls = 0;
};
// Only SetUp, and one test on its own, clears this. OpenWithRecorder does not, so counts run on
// when a test opens more than once.
HookLog hookLog;

void CloseHook() { ++hookLog.closeCalls; }
void GammaHook(float g) {
  ++hookLog.gammaCalls;
  hookLog.lastGamma = g;
}
void ActivateHook(int visible) {
  ++hookLog.activateCalls;
  hookLog.lastVisible = visible;
}
void MovedHook() { ++hookLog.movedCalls; }

class GraphicsFrontTest : public ::testing::Test {
 protected:
  // The window is opened before the imports that hand it out through GetTestWindow. An ASSERT that
  // fails here makes gtest skip the test body but still run TearDown.
  void SetUp() override {
    ASSERT_TRUE(OpenTestWindow());
    const GraphicsImports imports{GetTestWindow, nullptr, nullptr};
    SetGraphicsImports(&imports);
    hookLog = HookLog{};
    HostSetDirectDrawLibrary(0);  // these cases open without a display library
  }
  // Shutdown runs first, while the window and the imports still stand. A test that has already
  // shut down only gets the error set again. The glyph hook has to be cleared by hand because
  // shutdown leaves it, and a test may have pointed it at one of its own locals.
  void TearDown() override {
    ShutdownGraphics();
    SetGraphicsImports(nullptr);
    CloseTestWindow();
    HostSetDirectDrawLibrary(2);
    SetGlyphDrawHook(nullptr, nullptr);
  }
  // What a driver's open does before and after the shared front-end step;
  // the real opens differ only in making their display objects.
  static void OpenWithRecorder(int width, int height, int windowed) {
    // The wipe comes first so that the size, depth and flags written below are what
    // OpenGraphicsFrontEnd finds. The open and active marks are set only after it succeeds. A
    // failing ASSERT leaves just this helper: the calling test then runs on with open still 0.
    GraphicsState = GraphicsStateRecord{};
    InstallRecordingDriver();
    GraphicsDriverHooks = {CloseHook, GammaHook, ActivateHook, MovedHook};
    GraphicsState.width = width;
    GraphicsState.height = height;
    GraphicsState.bits = 16;
    GraphicsState.windowed = windowed;
    GraphicsState.driverFlags = windowed ? uint32_t(GFXWindowed) : 0u;
    ASSERT_EQ(OpenGraphicsFrontEnd(), 0);
    SetClipRect(0, 0, width, height);
    GraphicsState.open = 1;
    GraphicsState.active = 1;
  }
  // The order matters: ClearScreen fails with -1, and the next line reads the error that this call
  // left. Callers must therefore check their own error code before they come here.
  static void ExpectNullDriver() {
    EXPECT_EQ(GraphicsDriverTable.ClearScreen(0), -1);
    EXPECT_EQ(GetGraphicsLastError(), -1);
    EXPECT_EQ(GraphicsDriverTable.GetImagePixelRGB(1, 0, 0), 0u);
    EXPECT_EQ(GraphicsDriverTable.GetFieldOfView(), 90);
    EXPECT_EQ(GetDisplayKind(), 0);
  }
};

TEST_F(GraphicsFrontTest, OpensWithoutADriverFailAndLeaveTheNullDriver) {
  struct Case {
    int kind;
    int code;
  // OpenGL: the dummy video driver has no OpenGL, so its pixel format is refused.
  } cases[] = {{1, -65}, {2, -12}, {0, -31}, {3, -31}, {5, -31}, {-7, -31}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kind);
    InstallRecordingDriver();  // a stale table must not survive a failed open
    // Kinds 1 and 2 each fail with a code of their own, while every other kind in the table,
    // negative ones included, gets -31.
    EXPECT_EQ(InitGraphics(c.kind, 640, 480, 16, 0), c.code);
    EXPECT_EQ(GetGraphicsLastError(), c.code);
    EXPECT_EQ(GraphicsState.open, 0);
    ExpectNullDriver();
  }
}

TEST_F(GraphicsFrontTest, OpenAgainIsRefusedAndKeepsTheOpenDriver) {
  OpenWithRecorder(640, 480, 0);
  // Kinds 1 and 2 are ones InitGraphics knows and 9 is not, yet all three are refused while a
  // driver is open, and the 320 by 200 they ask for is not taken over.
  for (int kind : {1, 2, 9}) {
    SCOPED_TRACE(kind);
    EXPECT_LT(InitGraphics(kind, 320, 200, 16, 0), 0);
    EXPECT_EQ(GraphicsState.open, 1);
    EXPECT_EQ(GraphicsDriverTable.ClearScreen(0), 0);  // still the recorder
    EXPECT_EQ(GetScreenWidth(), 640);
  }
  // The loop only asks for a negative result; the exact code is pinned here for kind 1.
  EXPECT_EQ(InitGraphics(1, 320, 200, 16, 0), -2);
}

TEST_F(GraphicsFrontTest, ShutdownClosesOnceThenOnlySetsTheError) {
  // Only the address matters: it shows at the end that the hook kept its data pointer through both
  // shutdowns.
  int glyphData = 0;
  SetGlyphDrawHook([](int, const RECT*, void*) { return 0; }, &glyphData);
  OpenWithRecorder(640, 480, 1);
  ASSERT_NE(FindVariable("gfx_gamma"), nullptr);
  ASSERT_EQ(AddRestoreCallback([](void*) { return 0; }, nullptr), 0);
  EXPECT_EQ(IsImageTableOpen(), 1);
  EXPECT_EQ(GetDisplayKind(), 1);
  EXPECT_EQ(IsWindowed(), 1);

  ShutdownGraphics();
  EXPECT_EQ(GetGraphicsLastError(), 0);
  EXPECT_EQ(hookLog.closeCalls, 1);
  EXPECT_EQ(FindVariable("gfx_gamma"), nullptr);
  EXPECT_EQ(IsImageTableOpen(), 0);  // closing released every image
  EXPECT_EQ(GraphicsState.restoreCallbacks, nullptr);
  EXPECT_EQ(GraphicsDriverHooks.Close, nullptr);
  EXPECT_EQ(GetScreenWidth(), 0);
  EXPECT_EQ(IsWindowed(), 0);
  ExpectNullDriver();

  // ExpectNullDriver has just left -1 behind, so the error is cleared first. Otherwise the -1
  // below would not prove that the second shutdown set it.
  SetGraphicsLastError(0);
  ShutdownGraphics();
  EXPECT_EQ(GetGraphicsLastError(), -1);
  EXPECT_EQ(hookLog.closeCalls, 1);
  // The glyph hook lies outside the graphics state.
  EXPECT_NE(GlyphDrawHook.callback, nullptr);
  EXPECT_EQ(GlyphDrawHook.data, &glyphData);
}

TEST_F(GraphicsFrontTest, ClipRectIsClampedToTheScreen) {
  OpenWithRecorder(640, 480, 0);
  // The rectangle is cut on both sides, not moved: x -10 with width 100 ends at 90, so it becomes
  // 0 with width 90, and 600 with width 100 is cut at 640, leaving 40. One that lies wholly to the
  // left ends up with width 0 at 0, while one past the right and bottom keeps its origin and gets
  // size 0. Row order matters, since the two refused rows expect the rectangle of the row before
  // them.
  const struct {
    int x, y, w, h;
    int result;
    int left, top, width, height;
  } cases[] = {
      {-10, -10, 100, 100, 0, 0, 0, 90, 90},
      {600, 0, 100, 10, 0, 600, 0, 40, 10},
      {0, 470, 20, 50, 0, 0, 470, 20, 10},
      {700, 500, 10, 10, 0, 700, 500, 0, 0},
      {-50, 0, 20, 10, 0, 0, 0, 0, 10},
      {5, 5, -1, 10, -31, 0, 0, 0, 10},  // refused: the previous rectangle stays
      {5, 5, 10, -1, -31, 0, 0, 0, 10},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.x << "," << c.y << "," << c.w << "," << c.h);
    EXPECT_EQ(SetClipRect(c.x, c.y, c.w, c.h), c.result);
    // No row expects -99, so an output that GetClipRect failed to write would show.
    int x = -99, y = -99, w = -99, h = -99;
    EXPECT_EQ(GetClipRect(&x, &y, &w, &h), 0);
    EXPECT_EQ(x, c.left);
    EXPECT_EQ(y, c.top);
    EXPECT_EQ(w, c.width);
    EXPECT_EQ(h, c.height);
  }
  // The last refused SetClipRect set this error, and the successful GetClipRect after it did not
  // clear it.
  EXPECT_EQ(GetGraphicsLastError(), -31);
  // Each output pointer may be null.
  EXPECT_EQ(GetClipRect(nullptr, nullptr, nullptr, nullptr), 0);
  // Right and bottom are exclusive: (600, 0, 100, 10) ends at the screen's edge.
  SetClipRect(600, 0, 100, 10);
  EXPECT_EQ(GraphicsState.clip.right, 640);
  EXPECT_EQ(GraphicsState.clip.bottom, 10);

  // After the clamp the oversized rectangle covers exactly the whole desktop.
  int x = -5, y = 0, w = 100000, h = 100000;
  ClampRectToDesktop(&x, &y, &w, &h);
  EXPECT_EQ(x, 0);
  EXPECT_EQ(w, GetSystemMetrics(SM_CXSCREEN));
  EXPECT_EQ(h, GetSystemMetrics(SM_CYSCREEN));
}

TEST_F(GraphicsFrontTest, PackColorAndMaskLayout) {
  // The masks come in the order red, green, blue, alpha, and red is the lowest byte of the colour.
  // Here red 0x20 keeps its top 5 bits, 4, and gives 0x2000; green 0x40 keeps 6 bits, 16, and
  // gives 0x0200; blue 0x80 keeps 5 bits, 16, and gives 0x0010. Together they make 0x2210.
  EXPECT_EQ(PackColor(0xFF804020u, 0xF800, 0x07E0, 0x001F, 0), 0x2210u);
  EXPECT_EQ(PackColor(0xFF804020u, 0x00FF0000u, 0x0000FF00u, 0x000000FFu, 0xFF000000u), 0xFF204080u);
  EXPECT_EQ(PackColor(0x00FFFFFFu, 0x7C00, 0x03E0, 0x001F, 0), 0x7FFFu);
  // A zero mask drops its channel, so four of them leave nothing of the colour.
  EXPECT_EQ(PackColor(0xFFFFFFFFu, 0, 0, 0, 0), 0u);
  // The edge rows fix the odd answers: an empty mask reports shift 31, a full mask reports 31 bits
  // and not 32, and a mask with a gap such as 0x0F0F reports only its lowest run of 4 bits.
  const struct {
    uint32_t mask;
    int bits, shift;
  } masks[] = {{0xF800, 5, 11}, {0x07E0, 6, 5}, {0x001F, 5, 0}, {0, 0, 31},
               {0xFF000000u, 8, 24}, {0x80000000u, 1, 31}, {0xFFFFFFFFu, 31, 0}, {0x0F0F, 4, 0}};
  for (const auto& m : masks) {
    SCOPED_TRACE(m.mask);
    int bits = -1, shift = -1;
    GetMaskBitsAndShift(m.mask, &bits, &shift);
    EXPECT_EQ(bits, m.bits);
    EXPECT_EQ(shift, m.shift);
  }
}

TEST_F(GraphicsFrontTest, GammaIsClampedAndTheVariableRefusesOutOfRange) {
  // With nothing open both setters fail, while the getter still answers the neutral 1.0.
  EXPECT_EQ(ApplyGamma(1.0f), -1);
  EXPECT_EQ(SetDisplayGamma(2.0f), -1);
  EXPECT_FLOAT_EQ(GetDisplayGamma(), 1.0f);

  OpenWithRecorder(640, 480, 0);
  EXPECT_EQ(hookLog.gammaCalls, 0);  // registering "gfx_gamma" applies nothing
  EXPECT_FLOAT_EQ(GetDisplayGamma(), 1.0f);
  // ApplyGamma pulls a value into the range 0.1 to 20 and succeeds, whereas the variable below
  // refuses a value outside that range and keeps the old one.
  EXPECT_EQ(ApplyGamma(50.0f), 0);
  EXPECT_FLOAT_EQ(hookLog.lastGamma, 20.0f);
  EXPECT_EQ(ApplyGamma(0.01f), 0);
  EXPECT_FLOAT_EQ(hookLog.lastGamma, 0.1f);

  // SetVariable answers 1 for an accepted value and 0 for a refused one, and an accepted gamma
  // reaches the driver hook at once.
  EXPECT_EQ(SetVariable("gfx_gamma", "2.5", 0), 1);
  EXPECT_FLOAT_EQ(hookLog.lastGamma, 2.5f);
  int calls = hookLog.gammaCalls;
  // "nan" is in the list because every ordered comparison with NaN is false, so a check that only
  // asks whether a value is too low or too high would let it pass.
  for (const char* refused : {"0.05", "20.5", "nan", "-1"}) {
    SCOPED_TRACE(refused);
    EXPECT_EQ(SetVariable("gfx_gamma", refused, 0), 0);
    EXPECT_FLOAT_EQ(GetDisplayGamma(), 2.5f);
    EXPECT_STREQ(GetVariableString("gfx_gamma"), "2.5");
  }
  // No refused value reached the driver.
  EXPECT_EQ(hookLog.gammaCalls, calls);

  EXPECT_EQ(SetDisplayGamma(3.0f), 0);
  EXPECT_FLOAT_EQ(GetDisplayGamma(), 3.0f);
  EXPECT_FLOAT_EQ(hookLog.lastGamma, 3.0f);
}

TEST_F(GraphicsFrontTest, DesktopGammaRampComesBackAtClose) {
  HWND window = GetTestWindow();
  HDC dc = GetDC(window);
  uint16_t desktop[3][256], changed[3][256], now[3][256];
  // The ramp is read before the open, so it is the desktop's own. The one set after the open
  // stands for a change made while the driver runs, and shutdown has to undo it.
  ASSERT_TRUE(GetDeviceGammaRamp(dc, desktop));
  OpenWithRecorder(640, 480, 0);
  for (int c = 0; c < 3; ++c)
    for (int i = 0; i < 256; ++i) changed[c][i] = uint16_t(i * 100);
  ASSERT_TRUE(SetDeviceGammaRamp(dc, changed));
  ShutdownGraphics();
  ASSERT_TRUE(GetDeviceGammaRamp(dc, now));
  EXPECT_EQ(std::memcmp(now, desktop, sizeof now), 0);
  ReleaseDC(window, dc);
}

int CallbackA(void*) { return 0; }
int CallbackB(void*) { return 0; }

TEST_F(GraphicsFrontTest, RestoreCallbacksReuseFreedPairsAndGrowBySixteen) {
  EXPECT_EQ(AddRestoreCallback(CallbackA, nullptr), -1);
  SetGraphicsLastError(0);
  RemoveRestoreCallback(CallbackA);
  EXPECT_EQ(GetGraphicsLastError(), -1);

  OpenWithRecorder(640, 480, 0);
  // Only the addresses of these elements are used, to tell the pairs apart; their values are never
  // read.
  int data[20];
  for (int i = 0; i < 16; ++i) ASSERT_EQ(AddRestoreCallback(CallbackA, &data[i]), 0);
  EXPECT_EQ(GraphicsState.restoreCapacity, 16);
  // The first 16 pairs are full, so this seventeenth one makes the array grow to 32.
  ASSERT_EQ(AddRestoreCallback(CallbackB, &data[16]), 0);
  EXPECT_EQ(GraphicsState.restoreCapacity, 32);
  EXPECT_EQ(GraphicsState.restoreCallbacks[17].callback, nullptr);  // new pairs zeroed

  RemoveRestoreCallback(CallbackA);  // the first pair holding it
  EXPECT_EQ(GraphicsState.restoreCallbacks[0].callback, nullptr);
  // Removing clears the callback and leaves the data pointer. A null callback alone marks the pair
  // as free.
  EXPECT_EQ(GraphicsState.restoreCallbacks[0].data, &data[0]);
  EXPECT_EQ(GraphicsState.restoreCallbacks[1].callback, CallbackA);
  // The freed pair 0 is taken before the unused pairs from 17 on.
  ASSERT_EQ(AddRestoreCallback(CallbackB, &data[19]), 0);
  EXPECT_EQ(GraphicsState.restoreCallbacks[0].callback, CallbackB);
  EXPECT_EQ(GraphicsState.restoreCallbacks[0].data, &data[19]);
  EXPECT_EQ(GraphicsState.restoreCapacity, 32);
}

TEST_F(GraphicsFrontTest, SetCursorFollowsHitTestWhileActive) {
  HWND window = GetTestWindow();
  HCURSOR arrow = LoadCursorA(nullptr, IDC_ARROW);
  ASSERT_NE(arrow, nullptr);
  const struct {
    int windowed;
    int active;
    int hitTest;
    bool handled;
    HCURSOR cursor;
  } cases[] = {
      {1, 1, 2, true, arrow},     // caption of a window: the arrow
      {1, 1, HTCLIENT, true, nullptr},  // client area: no cursor
      {0, 1, 2, true, nullptr},   // full screen: never a cursor
      {1, 0, 2, false, arrow},    // inactive: goes on, cursor untouched
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.windowed << c.active << c.hitTest);
    OpenWithRecorder(640, 480, c.windowed);
    GraphicsState.active = c.active;
    // The arrow is put up first, so a null cursor afterwards can only come from the hook.
    SetCursor(arrow);
    // The hook clears go when it has dealt with the message itself; the value it returns counts
    // only then.
    int go = 1;
    LRESULT r = GraphicsWindowHook(window, WM_SETCURSOR, WPARAM(window), MAKELPARAM(c.hitTest, WM_MOUSEMOVE), &go);
    EXPECT_EQ(go, c.handled ? 0 : 1);
    EXPECT_EQ(r, c.handled ? 1 : 0);
    EXPECT_EQ(GetCursor(), c.cursor);
    // The next OpenWithRecorder wipes the state record, so this open has to be closed before it.
    ShutdownGraphics();
  }
}

TEST_F(GraphicsFrontTest, WindowMessagesKeepActiveStateAndTellTheDriver) {
  HWND window = GetTestWindow();
  OpenWithRecorder(640, 480, 1);
  int go = 1;
  GraphicsWindowHook(window, WM_MOVE, 0, 0, &go);
  EXPECT_EQ(hookLog.movedCalls, 1);
  GraphicsWindowHook(window, WM_SIZE, SIZE_MINIMIZED, 0, &go);
  EXPECT_EQ(GraphicsState.minimised, 1);
  EXPECT_EQ(hookLog.lastVisible, 0);
  // SIZE_MAXHIDE counts as hidden too, and the state is already minimised.
  GraphicsWindowHook(window, WM_SIZE, SIZE_MAXHIDE, 0, &go);
  EXPECT_EQ(hookLog.activateCalls, 1);  // unchanged: no second call
  GraphicsWindowHook(window, WM_SIZE, SIZE_RESTORED, 0, &go);
  EXPECT_EQ(hookLog.lastVisible, 1);
  GraphicsWindowHook(window, WM_ACTIVATE, WA_INACTIVE, 0, &go);
  EXPECT_EQ(GraphicsState.active, 0);
  EXPECT_EQ(hookLog.lastVisible, 0);
  EXPECT_FALSE(IsIconic(window));  // a window is not minimised for losing focus
  GraphicsWindowHook(window, WM_ACTIVATE, WA_CLICKACTIVE, 0, &go);
  EXPECT_EQ(GraphicsState.active, 1);
  // The four calls are minimise, restore, deactivate and activate.
  EXPECT_EQ(hookLog.activateCalls, 4);
  EXPECT_EQ(go, 1);  // these messages all go on
  ShutdownGraphics();

  OpenWithRecorder(640, 480, 0);
  GraphicsWindowHook(window, WM_ACTIVATE, WA_INACTIVE, 0, &go);
  EXPECT_TRUE(IsIconic(window));  // full screen gives the desktop back
  ShutdownGraphics();

  // The counts of the two opens above are cleared, so that the sum below covers only messages sent
  // after the shutdown.
  hookLog = HookLog{};
  GraphicsWindowHook(window, WM_MOVE, 0, 0, &go);
  GraphicsWindowHook(window, WM_SIZE, SIZE_MINIMIZED, 0, &go);
  EXPECT_EQ(hookLog.movedCalls + hookLog.activateCalls, 0);  // closed: nothing
}

TEST_F(GraphicsFrontTest, FrontEndPlacesAndStylesTheWindow) {
  HWND window = GetTestWindow();
  OpenWithRecorder(640, 480, 0);
  RECT r;
  GetWindowRect(window, &r);
  EXPECT_EQ(r.left, 0);
  EXPECT_EQ(r.top, 0);
  EXPECT_EQ(r.right, 640);
  EXPECT_EQ(r.bottom, 480);
  EXPECT_EQ(DWORD(GetWindowLongA(window, GWL_STYLE)), 0x80000000u);
  EXPECT_EQ(DWORD(GetWindowLongA(window, GWL_EXSTYLE)), 0x8u);
  EXPECT_TRUE(IsWindowVisible(window));
  EXPECT_EQ(GetActiveWindow(), window);
  UpdateClientOrigin();
  EXPECT_EQ(GetClientOriginX(), 0);
  ShutdownGraphics();

  OpenWithRecorder(320, 200, 1);
  EXPECT_EQ(DWORD(GetWindowLongA(window, GWL_STYLE)), 0xCE0000u);
  EXPECT_EQ(DWORD(GetWindowLongA(window, GWL_EXSTYLE)), 0x200u);
  // The requested 320 by 200 is the size of the whole window rectangle.
  GetWindowRect(window, &r);
  EXPECT_EQ(r.right - r.left, 320);
  EXPECT_EQ(r.bottom - r.top, 200);
  // A window is centred on the desktop. On one of 1024 by 768 the left edge is (1024 - 320) / 2 =
  // 352; a desktop smaller than the window gives 0 and not a negative position.
  EXPECT_EQ(r.left, std::max(0, (GetSystemMetrics(SM_CXSCREEN) - 320) / 2));
  EXPECT_EQ(r.top, std::max(0, (GetSystemMetrics(SM_CYSCREEN) - 200) / 2));
  UpdateClientOrigin();
  EXPECT_EQ(GetClientOriginX(), r.left);
  EXPECT_EQ(GetClientOriginY(), r.top);
}

}  // namespace
