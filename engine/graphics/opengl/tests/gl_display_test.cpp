// The OpenGL driver's display on a real context: the open's stencil, clears,
// the presented frame and the screenshot, gamma and activation.
#include <gtest/gtest.h>

#include <unistd.h>

#include <string>
#include <vector>

#include "engine/graphics/graphics.h"
#include "engine/graphics/graphics_state.h"
#include "engine/graphics/image_table.h"
#include "engine/graphics/opengl/gl_driver.h"
#include "engine/graphics/opengl/tests/gl_fixture.h"
#include "platform/hostctl.h"
#include "platform/opengl.h"
#include "tests/support/frames.h"
#include "tests/support/scoped_env.h"
#include "tests/support/temp_folder.h"
#include "tests/support/test_files.h"

namespace {

using OpenGLDisplayTest = OpenGLFixture;

// This test program, to run one of its tests in a child.
std::string SelfPath() {
  char self[4096] = {};
  const ssize_t length = readlink("/proc/self/exe", self, sizeof self - 1);
  return length > 0 ? std::string(self, size_t(length)) : std::string();
}

TEST_F(OpenGLDisplayTest, OpensWithEightStencilBitsUnlessAskedForNone) {
  const struct {
    uint32_t flags;
    int stencil;
  } cases[] = {{0, 8}, {GFXNoStencil, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.flags);
    ASSERT_TRUE(Open(c.flags));
    EXPECT_EQ(GetDisplayKind(), 3);
    EXPECT_EQ(GLState.request.cDepthBits, c.stencil ? 24 : 32);
    EXPECT_EQ(GLState.request.cStencilBits, c.stencil);
    EXPECT_EQ(GraphicsDriverTable.GetStencilBits(), c.stencil);
    EXPECT_EQ(GraphicsDriverTable.Is3DDriver(), 1);
    EXPECT_EQ(GraphicsDriverTable.HasCompressedTextures(), 1);
    ShutdownGraphics();
    EXPECT_EQ(GetDisplayKind(), 0);
  }
}

TEST_F(OpenGLDisplayTest, ClearsShowRedAndBlue) {
  ASSERT_TRUE(Open());
  const struct {
    GFXColor color;
    uint32_t shown;
  } cases[] = {{0x000000FF, 0xFF0000}, {0x00FF0000, 0x0000FF}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.color);
    ASSERT_EQ(GraphicsDriverTable.ClearScreen(c.color), 0);
    ASSERT_EQ(GraphicsDriverTable.FlipScreen(), 0);
    EXPECT_TRUE(PictureMatches(PresentedFrame(), RgbPicture(640, 480, c.shown)));
  }
  EXPECT_EQ(GetFrameCount(), 2u);
}

TEST_F(OpenGLDisplayTest, PaletteAndDeviceContextSlotsAreRefused) {
  ASSERT_TRUE(Open());
  EXPECT_EQ(GraphicsDriverTable.SetDefaultPalette(), kGraphicsNotInOpenGL);
  EXPECT_EQ(GraphicsDriverTable.ApplyPalette(0, 1), kGraphicsNotInOpenGL);
  HDC dc = nullptr;
  EXPECT_EQ(GraphicsDriverTable.GetImageDC(&dc, 1), kGraphicsNotInOpenGL);
  EXPECT_EQ(GraphicsDriverTable.RestoreScreen(), 0);
  EXPECT_EQ(GraphicsDriverTable.DrawImageStretched(1, 0, 0, 2, 2, 0, nullptr, 1.0f), 0);
}

// A green bottom row on red: the file's first pixel row is the display's
// bottom row.
TEST_F(OpenGLDisplayTest, ScreenshotIsTheShownFrameBottomRowFirst) {
  ASSERT_TRUE(Open());
  ASSERT_EQ(GraphicsDriverTable.ClearScreen(0x0000FF), 0);
  ImageHandle green = GraphicsDriverTable.CreateImage(0xFF00FF00, 0, 64, 64, 0, 0, 0);
  ASSERT_GT(green, 0);
  for (int x = 0; x < 640; x += 64) ASSERT_EQ(GraphicsDriverTable.DrawImage(green, x, 479, 0, nullptr, 1.0f), 0);
  ASSERT_EQ(GraphicsDriverTable.FlipScreen(), 0);
  // Drawn after the swap: the screenshot shows what was shown, not this.
  ASSERT_EQ(GraphicsDriverTable.ClearScreen(0xFFFFFF), 0);
  TempFolder folder("glshot");
  ASSERT_EQ(GraphicsDriverTable.SaveScreenshot(folder.WindowsPath("SHOT.BMP").c_str()), 0);
  const std::vector<uint8_t> bytes = ReadBytes(folder.HostPath("SHOT.BMP"));
  ASSERT_EQ(bytes.size(), 921654u);
  EXPECT_EQ(bytes[54], 0);
  EXPECT_EQ(bytes[55], 255);
  EXPECT_EQ(bytes[56], 0);
  EXPECT_TRUE(PictureMatches(ReadBmpPicture(folder.HostPath("SHOT.BMP")), PresentedFrame()));
}

// 318 pixels make 954-byte rows, padded to 956: ImageMagick reads the file
// as the frame that was shown.
TEST_F(OpenGLDisplayTest, NarrowWindowScreenshotHasPaddedRows) {
  ASSERT_TRUE(Open(GFXWindowed, 318, 200));
  ASSERT_EQ(GraphicsDriverTable.ClearScreen(0x00FF0000), 0);
  ImageHandle red = GraphicsDriverTable.CreateImage(0xFF0000FF, 0, 64, 32, 0, 0, 0);
  ASSERT_GT(red, 0);
  ASSERT_EQ(GraphicsDriverTable.DrawImage(red, 290, 180, 0, nullptr, 1.0f), 0);
  ASSERT_EQ(GraphicsDriverTable.FlipScreen(), 0);
  TempFolder folder("glnarrow");
  ASSERT_EQ(GraphicsDriverTable.SaveScreenshot(folder.WindowsPath("N.BMP").c_str()), 0);
  EXPECT_EQ(ReadBytes(folder.HostPath("N.BMP")).size(), 54u + 956u * 200u);
  ASSERT_EQ(RunTool("convert '" + folder.HostPath("N.BMP") + "' -depth 8 rgb:'" + folder.HostPath("n.rgb") + "'"), 0);
  const std::vector<uint8_t> rgb = ReadBytes(folder.HostPath("n.rgb"));
  ASSERT_EQ(rgb.size(), 318u * 200u * 3u);
  RgbPicture read(318, 200, 0);
  for (size_t i = 0; i < read.pixels.size(); ++i)
    read.pixels[i] = uint32_t(rgb[3 * i]) << 16 | uint32_t(rgb[3 * i + 1]) << 8 | rgb[3 * i + 2];
  const RgbPicture shown = PresentedFrame();
  EXPECT_TRUE(PictureMatches(read, shown));
  EXPECT_EQ(shown.At(300, 190), 0xFF0000u);
  EXPECT_EQ(shown.At(289, 190), 0x0000FFu);
}

// Under Xvfb with GLX the front buffer reads black after a swap: the
// screenshot reads the frame kept at the swap, so it is the frame there too.
TEST_F(OpenGLDisplayTest, NarrowWindowScreenshotUnderXvfb) {
  if (std::getenv("RUKALDO_TEST_GL_VIDEO")) GTEST_SKIP() << "already the child";
  if (RunTool("command -v xvfb-run") != 0) GTEST_SKIP() << "no xvfb-run";
  const std::string command = "xvfb-run -a -s '-screen 0 1024x768x24' env RUKALDO_TEST_GL_VIDEO=x11 '" + SelfPath() +
                              "' --gtest_filter=OpenGLDisplayTest.NarrowWindowScreenshotHasPaddedRows";
  EXPECT_EQ(RunTool(command), 0);
}

// The window painted through OpenGL is a plain one again for the next
// DirectDraw open.
TEST_F(OpenGLDisplayTest, DirectDrawOpensAfterOpenGL) {
  ASSERT_TRUE(Open());
  ShutdownGraphics();
  ASSERT_EQ(InitGraphics(kGraphicsDirectDraw, 640, 480, 16, 0), 0);
  ASSERT_EQ(GraphicsDriverTable.ClearScreen(0x0000FF), 0);
  ASSERT_EQ(GraphicsDriverTable.FlipScreen(), 0);
  EXPECT_TRUE(PictureMatches(PresentedFrame(), RgbPicture(640, 480, 0xFF0000)));
}

TEST_F(OpenGLDisplayTest, GammaOneGivesTheFullRamp) {
  ASSERT_TRUE(Open());
  ASSERT_EQ(SetDisplayGamma(1.0f), 0);
  uint16_t ramp[3][256] = {};
  ASSERT_TRUE(GetDeviceGammaRamp(GLState.dc, ramp));
  for (int channel = 0; channel < 3; ++channel) {
    SCOPED_TRACE(channel);
    EXPECT_EQ(ramp[channel][0], 256);
    EXPECT_EQ(ramp[channel][127], 32768);
    EXPECT_EQ(ramp[channel][255], 65535);
  }
}

int reportedCode = 0;
int32_t RecordReport(int32_t code, const char*, ...) {
  reportedCode = code;
  return code;
}

TEST_F(OpenGLDisplayTest, ModeRefusedOnActivationClosesAndQuits) {
  ASSERT_TRUE(Open());
  reportedCode = 0;
  SetGraphicsErrorReporter(RecordReport);
  SetDisplayActiveState(0, 0);
  int width = -1, height = -1, bits = -1;
  HostGetDisplayMode(&width, &height, &bits);
  EXPECT_EQ(width, 0);  // the desktop's mode while inactive
  HostRefuseDisplayModes(1);
  SetDisplayActiveState(1, 0);
  SetGraphicsErrorReporter(nullptr);
  EXPECT_EQ(GetGraphicsLastError(), kGraphicsDisplayModeLost);
  EXPECT_EQ(reportedCode, kGraphicsDisplayModeLost);
  EXPECT_EQ(GetDisplayKind(), 0);
  MSG msg{};
  EXPECT_TRUE(PeekMessageA(&msg, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE));
}

TEST_F(OpenGLDisplayTest, ActivationSetsTheModeAgain) {
  ASSERT_TRUE(Open());
  SetDisplayActiveState(0, 0);
  SetDisplayActiveState(1, 0);
  int width = 0, height = 0, bits = 0;
  HostGetDisplayMode(&width, &height, &bits);
  EXPECT_EQ(width, 640);
  EXPECT_EQ(height, 480);
  EXPECT_EQ(GetDisplayKind(), 3);
}

TEST_F(OpenGLDisplayTest, RefusedModeAtOpenLeavesGraphicsClosed) {
  HostRefuseDisplayModes(1);
  EXPECT_EQ(InitGraphics(kGraphicsOpenGL, 640, 480, 32, 0), kGraphicsDisplayModeRefused);
  EXPECT_EQ(GetDisplayKind(), 0);
  EXPECT_EQ(HostCountLoadedModules(), 0);
  // The next open starts clean.
  ASSERT_TRUE(Open());
}

// The dummy video driver has no OpenGL: the pixel format cannot be set.
// SDL keeps the video driver it started with, so this runs in a child of
// its own.
TEST_F(OpenGLDisplayTest, DummyVideoDriverFailsCleanly) {
  const char* video = std::getenv("RUKALDO_TEST_GL_VIDEO");
  if (!video || std::string(video) != "dummy") {
    EXPECT_EQ(RunTool("env RUKALDO_TEST_GL_VIDEO=dummy '" + SelfPath() +
                      "' --gtest_filter=OpenGLDisplayTest.DummyVideoDriverFailsCleanly"),
              0);
    return;
  }
  EXPECT_EQ(InitGraphics(kGraphicsOpenGL, 640, 480, 32, 0), kGraphicsPixelFormatNotSet);
  EXPECT_EQ(GetDisplayKind(), 0);
  EXPECT_EQ(HostCountLoadedModules(), 0);
  EXPECT_EQ(FindVariable("ogl_driver"), nullptr);
}

}  // namespace
