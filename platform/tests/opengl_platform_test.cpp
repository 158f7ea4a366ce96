// The platform's module registry, pixel-format choice, display-mode
// requests and environment calls, without a GL context.
#include <gtest/gtest.h>

#include <cstring>

#include "platform/crt.h"
#include "platform/hostctl.h"
#include "platform/opengl.h"
#include "platform/win32.h"
#include "tests/support/scoped_env.h"
#include "tests/support/test_window.h"

namespace {

// Makes Win32 and run-time calls directly and compares their answers with small tables of expected
// results. A module test loads by name, looks up symbols and frees; a fake module answers through
// Resolve, which hands back the address of this variable. Fake modules and the test window are
// shared by the whole program, so the fixtures remove them after each test. The display-mode and
// environment tests undo their own changes.
int answer = 42;
// data is the pointer given to HostAddFakeModule and comes back as the symbol's address; any other
// name is not found.
void* Resolve(const char* symbol, void* data) { return std::strcmp(symbol, "Answer") == 0 ? data : nullptr; }

class ModulesTest : public ::testing::Test {
 protected:
  // Also runs after a failed assertion; a fake left behind would stand in front of the real module
  // of that name.
  void TearDown() override { HostRemoveFakeModules(); }
};

TEST_F(ModulesTest, NamesAreFoundByFileNameAlone) {
  // A folder in front and capital letters make no difference to gdi32.dll, but the name without
  // its extension is not found.
  const struct {
    const char* name;
    bool found;
  } cases[] = {{"gdi32.dll", true},
               {"C:\\WINDOWS\\SYSTEM\\GDI32.DLL", true},
               {"3dfxvgl.dll", false},
               {"glide2x.dll", false},
               {"glide3x.dll", false},
               {"gdi32", false},
               {"\\\\server\\x\\user32.dll", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    HMODULE module = LoadLibraryA(c.name);
    EXPECT_EQ(module != nullptr, c.found);
    if (module) {
      EXPECT_TRUE(FreeLibrary(module));
    }
  }
  // Each successful load was freed once, so the count must be back at zero.
  EXPECT_EQ(HostCountLoadedModules(), 0);
}

TEST_F(ModulesTest, GdiOffersThePixelFormatAndGammaCalls) {
  HMODULE gdi = LoadLibraryA("gdi32.dll");
  ASSERT_NE(gdi, nullptr);
  // Comparing addresses shows that the lookup gives the same functions a direct call would reach,
  // not merely something non-null.
  EXPECT_EQ(GetProcAddress(gdi, "ChoosePixelFormat"), reinterpret_cast<FARPROC>(&ChoosePixelFormat));
  EXPECT_EQ(GetProcAddress(gdi, "SwapBuffers"), reinterpret_cast<FARPROC>(&SwapBuffers));
  EXPECT_NE(GetProcAddress(gdi, "SetDeviceGammaRamp"), nullptr);
  EXPECT_EQ(GetProcAddress(gdi, "BitBlt"), nullptr);
  EXPECT_TRUE(FreeLibrary(gdi));
  // One load allows one free. After it the handle is dead for lookups as well.
  EXPECT_FALSE(FreeLibrary(gdi));
  EXPECT_EQ(GetProcAddress(gdi, "SwapBuffers"), nullptr);
}

TEST_F(ModulesTest, OpenGLIsTheHostLibraryWithTheLayersContextCalls) {
  HMODULE gl = LoadLibraryA("\\opengl32.dll");
  ASSERT_NE(gl, nullptr);
  EXPECT_NE(GetProcAddress(gl, "glAccum"), nullptr);
  EXPECT_NE(GetProcAddress(gl, "glViewport"), nullptr);
  EXPECT_EQ(GetProcAddress(gl, "wglMakeCurrent"), reinterpret_cast<FARPROC>(&wglMakeCurrent));
  EXPECT_EQ(GetProcAddress(gl, "glNoSuchCall"), nullptr);
  EXPECT_TRUE(FreeLibrary(gl));
}

TEST_F(ModulesTest, FakeModulesComeFirst) {
  // Registered and loaded with different capitals, so fake names are matched without regard to
  // case too.
  HostAddFakeModule("OpenGL32.dll", Resolve, &answer);
  HMODULE fake = LoadLibraryA("opengl32.DLL");
  ASSERT_NE(fake, nullptr);
  EXPECT_EQ(reinterpret_cast<void*>(GetProcAddress(fake, "Answer")), &answer);
  // A symbol the fake does not know stays unknown: there is no falling back to the host library,
  // which does have glAccum.
  EXPECT_EQ(GetProcAddress(fake, "glAccum"), nullptr);
  EXPECT_TRUE(FreeLibrary(fake));
}

class PixelFormatTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(OpenTestWindow()); }
  void TearDown() override { CloseTestWindow(); }
};

TEST_F(PixelFormatTest, ClosestFormatNeverHasMoreStencilThanAsked) {
  HDC dc = GetDC(GetTestWindow());
  ASSERT_NE(dc, nullptr);
  // Asking for 4 bits of stencil gives 0, as 8 would be more than asked, while 255 gives 8. Depth
  // may fall short: 32 gives 24.
  const struct {
    BYTE color, depth, stencil;
    BYTE gotDepth, gotStencil;
  } cases[] = {{32, 24, 8, 24, 8}, {32, 32, 0, 24, 0}, {32, 24, 4, 24, 0}, {16, 16, 0, 16, 0}, {32, 24, 255, 24, 8}};
  for (const auto& c : cases) {
    // Labels a case by depth and stencil in one number: 24 and 8 show as 24008.
    SCOPED_TRACE(int(c.depth) * 1000 + c.stencil);
    PIXELFORMATDESCRIPTOR want{};
    want.nSize = sizeof want;
    want.nVersion = 1;
    want.dwFlags = PFD_DRAW_TO_WINDOW | PFD_SUPPORT_OPENGL | PFD_DOUBLEBUFFER;
    want.cColorBits = c.color;
    want.cDepthBits = c.depth;
    want.cStencilBits = c.stencil;
    const int format = ChoosePixelFormat(dc, &want);
    ASSERT_GT(format, 0);
    PIXELFORMATDESCRIPTOR got{};
    ASSERT_GT(DescribePixelFormat(dc, format, sizeof got, &got), 0);
    EXPECT_EQ(got.cDepthBits, c.gotDepth);
    EXPECT_EQ(got.cStencilBits, c.gotStencil);
    EXPECT_TRUE(got.dwFlags & PFD_SUPPORT_OPENGL);
  }
  // Without PFD_SUPPORT_OPENGL no format is chosen, and 0 is the failure value.
  PIXELFORMATDESCRIPTOR noGL{};
  noGL.dwFlags = PFD_DRAW_TO_WINDOW;
  EXPECT_EQ(ChoosePixelFormat(dc, &noGL), 0);
  EXPECT_EQ(ChoosePixelFormat(nullptr, &noGL), 0);
  ReleaseDC(GetTestWindow(), dc);
}

TEST(DisplayModeTest, ModesAreKeptRefusedOnRequestAndPutBack) {
  DEVMODEA mode{};
  mode.dmSize = sizeof mode;
  mode.dmFields = DM_BITSPERPEL | DM_PELSWIDTH | DM_PELSHEIGHT;
  mode.dmBitsPerPel = 32;
  mode.dmPelsWidth = 640;
  mode.dmPelsHeight = 480;
  EXPECT_EQ(ChangeDisplaySettingsA(&mode, CDS_FULLSCREEN), DISP_CHANGE_SUCCESSFUL);
  int width = 0, height = 0, bits = 0;
  HostGetDisplayMode(&width, &height, &bits);
  EXPECT_EQ(width, 640);
  EXPECT_EQ(height, 480);
  EXPECT_EQ(bits, 32);
  // Refuses just one request: the first try at 800 fails, and the same call succeeds afterwards.
  HostRefuseDisplayModes(1);
  mode.dmPelsWidth = 800;
  EXPECT_EQ(ChangeDisplaySettingsA(&mode, CDS_FULLSCREEN), DISP_CHANGE_FAILED);
  // The failed request must leave the earlier mode in place, so the width is still 640.
  HostGetDisplayMode(&width, nullptr, nullptr);
  EXPECT_EQ(width, 640);
  EXPECT_EQ(ChangeDisplaySettingsA(&mode, CDS_FULLSCREEN), DISP_CHANGE_SUCCESSFUL);
  // A null mode gives up the requested one, after which the host reports a width of 0.
  EXPECT_EQ(ChangeDisplaySettingsA(nullptr, 0), DISP_CHANGE_SUCCESSFUL);
  HostGetDisplayMode(&width, &height, nullptr);
  EXPECT_EQ(width, 0);
  // The sizes are still in the structure, but without their field flags they do not count and the
  // request is incomplete.
  mode.dmFields = DM_BITSPERPEL;
  EXPECT_EQ(ChangeDisplaySettingsA(&mode, 0), DISP_CHANGE_BADMODE);
  HDC screen = GetDC(nullptr);
  EXPECT_EQ(GetDeviceCaps(screen, PLANES), 1);
  EXPECT_EQ(GetDeviceCaps(screen, BITSPIXEL) % 8, 0);
  ReleaseDC(nullptr, screen);
}

TEST(CrtEnvironment, PutSetsAndRemoves) {
  // Starts with the variable unset and puts back its former state at the end.
  ScopedEnv saved("RUKALDO_ENV_TEST", nullptr);
  EXPECT_EQ(CrtGetEnv("RUKALDO_ENV_TEST"), nullptr);
  // Only the first equals sign separates, so the value is "a=b".
  EXPECT_EQ(CrtPutEnv("RUKALDO_ENV_TEST=a=b"), 0);
  EXPECT_STREQ(CrtGetEnv("RUKALDO_ENV_TEST"), "a=b");
  // An empty value removes the variable; it does not leave an empty string.
  EXPECT_EQ(CrtPutEnv("RUKALDO_ENV_TEST="), 0);
  EXPECT_EQ(CrtGetEnv("RUKALDO_ENV_TEST"), nullptr);
  EXPECT_EQ(CrtPutEnv("=x"), -1);
  EXPECT_EQ(CrtPutEnv("no equals"), -1);
  EXPECT_EQ(CrtPutEnv(nullptr), -1);
}

}  // namespace
