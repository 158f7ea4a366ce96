// Graphics as the application layer joins it: start-up opens it with the
// main window and reports a failed open, the main window's activity and
// graphics' screen reach graphics and input through the imports, and the
// numbered screenshots go to the program folder.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include <unistd.h>

#include "engine/app/app.h"
#include "engine/app/app_state.h"
#include "engine/app/autoplay.h"
#include "engine/app/main_window.h"
#include "engine/base/registry_settings.h"
#include "engine/graphics/ddraw/ddraw_driver.h"
#include "engine/graphics/graphics.h"
#include "engine/input/input.h"
#include "platform/directdraw.h"
#include "platform/hostctl.h"
#include "platform/registry.h"
#include "tests/support/engine_window.h"
#include "tests/support/ddraw_scene.h"
#include "tests/support/frames.h"
#include "tests/support/private_store.h"
#include "tests/support/temp_folder.h"
#include "tests/support/test_files.h"

namespace fs = std::filesystem;

namespace {

const std::string& StoreDir() {
  static const std::string& dir = UsePrivateRegistryStore();
  return dir;
}
const bool storeReady = !StoreDir().empty();

// What a tool prints (its errors dropped).
std::string ToolOutput(const std::string& command) {
  std::string out;
  if (FILE* p = popen((command + " 2>/dev/null").c_str(), "r")) {
    char buffer[256];
    while (std::fgets(buffer, sizeof buffer, p)) out += buffer;
    pclose(p);
  }
  return out;
}

class AppGraphicsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::memcpy(savedModuleDirectory_, App.ModuleDirectory, sizeof savedModuleDirectory_);
    savedConfig_ = GraphicsConfig;
    ASSERT_TRUE(storeReady);
    HostResetDirectDraw();
    ASSERT_TRUE(OpenEngineWindow());
  }
  void TearDown() override {
    CloseEngineWindow();
    HostSetDirectDrawLibrary(2);
    GraphicsConfig = savedConfig_;
    std::memcpy(App.ModuleDirectory, savedModuleDirectory_, sizeof savedModuleDirectory_);
  }

 private:
  char savedModuleDirectory_[sizeof App.ModuleDirectory] = {};
  GraphicsConfigBlock savedConfig_{};
};

TEST_F(AppGraphicsTest, StartUpTurnsAFailedOpenIntoItsCodeAndText) {
  // Start-up opens the display the configuration asks for; a failed open
  // stops start-up with the open's code below the graphics base and one text.
  const GraphicsConfigBlock defaults = GraphicsConfig;
  const struct {
    const char* name;
    int library;  // HostSetDirectDrawLibrary
    int useOpenGL;
    int bits;
    int exitCode;
    const char* text;
  } cases[] = {
      {"display library missing", 0, 0, 16, -11065, "Error 11065: No puedo inicializar el subsistema de gr\xE1" "ficos."},
      {"library without its entry", 1, 0, 16, -11066, "Error 11066: No puedo inicializar el subsistema de gr\xE1" "ficos."},
      {"the OpenGL driver without OpenGL", 0, 1, 16, -11012, "Error 11012: No puedo inicializar el subsistema de gr\xE1" "ficos."},
      {"a depth without a mode", 2, 0, 12, -11007, "Error 11007: No puedo inicializar el subsistema de gr\xE1" "ficos."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    GraphicsConfig = defaults;
    GraphicsConfig.UseOpenGL = c.useOpenGL;
    GraphicsConfig.BitsPerPixel = c.bits;
    HostSetDirectDrawLibrary(c.library);
    EXPECT_EQ(StartSubsystems(), 0);
    EXPECT_EQ(GetExitCode(), c.exitCode);
    EXPECT_STREQ(GetErrorText(), c.text);
    EXPECT_EQ(GetDisplayKind(), 0);  // closed, the null driver back
    EXPECT_EQ(GraphicsDriverTable.ClearScreen(0), -1);
  }
}

TEST_F(AppGraphicsTest, TheMainWindowsActivityAndGraphicsScreenReachThroughTheImports) {
  ASSERT_EQ(InitGraphics(kGraphicsDirectDraw, 640, 480, 16, 0), 0);
  EXPECT_TRUE(IsWindowVisible(GetMainWindow()));  // graphics placed the main window
  EXPECT_EQ(IsDisplayActive(), 1);
  SetAppActive(1, 1);
  EXPECT_EQ(IsDisplayActive(), 0);  // minimised
  SetAppActive(1, 0);
  EXPECT_EQ(IsDisplayActive(), 1);
  // Input keeps the mouse on graphics' screen, within the whole of it.
  SetMousePosition(-5, 99999);
  EXPECT_EQ(GetMouseX(), 0);
  EXPECT_EQ(GetMouseY(), 479);
  SetMouseClipRect(0, 0, 99999, 99999);
  SetMousePosition(99999, 0);
  EXPECT_EQ(GetMouseX(), 639);
  // Closed, the screen is the desktop's again.
  ShutdownGraphics();
  SetMouseClipRect(0, 0, 99999, 99999);
  SetMousePosition(99999, 99999);
  EXPECT_EQ(GetMouseX(), GetSystemMetrics(SM_CXSCREEN) - 1);
  EXPECT_EQ(GetMouseY(), GetSystemMetrics(SM_CYSCREEN) - 1);
}

TEST_F(AppGraphicsTest, ScreenshotsAreNumberedBitmapsOfTheFrame) {
  TempFolder folder("ddshot");
  ASSERT_TRUE(folder.Made());
  const fs::path dir = folder.Host();
  std::snprintf(App.ModuleDirectory, sizeof App.ModuleDirectory, "%s", (folder.Windows() + "\\").c_str());
  ASSERT_EQ(InitGraphics(kGraphicsDirectDraw, 640, 480, 16, 0), 0);
  std::vector<uint16_t> expected;
  DrawKnownScene(&expected);
  ASSERT_EQ(GraphicsDriverTable.FlipScreen(), 0);
  ASSERT_EQ(SaveScreenshot(), 0);
  ASSERT_EQ(SaveScreenshot(), 0);
  for (const char* name : {"SCR00001.BMP", "SCR00002.BMP"}) {
    SCOPED_TRACE(name);
    fs::path file = dir / name;
    ASSERT_TRUE(fs::exists(file));
    EXPECT_EQ(fs::file_size(file), 921654u);
    EXPECT_EQ(ToolOutput("identify -format '%m %w %h %z %[channels]' '" + file.string() + "'"), "BMP3 640 480 8 srgb");
    std::vector<uint8_t> bytes = ReadBytes(file);
    ASSERT_EQ(bytes.size(), 921654u);
    EXPECT_EQ(bytes[28], 24);
    EXPECT_EQ(bytes[10], 54);  // the rows follow the two headers
    // Rows bottom-up, blue green red, each channel's bits at the top.
    EXPECT_TRUE(PictureMatches(ReadBmpPicture(file.string()), 640, 480, [&](int x, int y) -> std::optional<uint32_t> {
      const uint16_t v = expected[size_t(y * 640 + x)];
      return uint32_t(v >> 11) << 19 | uint32_t((v >> 5) & 63) << 10 | uint32_t(v & 31) << 3;
    }));
  }
  // ImageMagick reads the same pixels as we wrote.
  std::string rgb = ToolOutput("convert '" + (dir / "SCR00002.BMP").string() + "' rgb:- | od -An -tu1 -j $(( (60*640+51)*3 )) -N3");
  EXPECT_EQ(rgb, "   0   0 248\n");  // the sprite's red pixel at 50, 60 is keyed; 51, 61 is red
}

TEST_F(AppGraphicsTest, StartUpWithoutTheLibraryFailsWithTheGraphicsMessage) {
  ASSERT_EQ(WriteRegistryDword(HKEY_CURRENT_USER, kAutoPlayPolicyKey, kAutoPlayPolicyValue, 0x91), 0);
  HostSetDirectDrawLibrary(0);
  EXPECT_EQ(InitGraphics(kGraphicsDirectDraw, 640, 480, 16, 0), -65);
  ASSERT_EQ(StartSubsystems(), 0);
  EXPECT_EQ(GetExitCode(), -11065);
  EXPECT_NE(std::strstr(GetErrorText(), "No puedo inicializar el subsistema de gr\xE1" "ficos."), nullptr);
  EXPECT_EQ(GetDisplayKind(), 0);  // closed
  // Start-up undid its steps: COM is down again and AutoPlay is back.
  EXPECT_EQ(CoInitialize(nullptr), S_OK);
  CoUninitialize();
  DWORD policy = 0;
  ASSERT_EQ(ReadRegistryDword(HKEY_CURRENT_USER, kAutoPlayPolicyKey, kAutoPlayPolicyValue, &policy), 0);
  EXPECT_EQ(policy, 0x91u);
  // With the library the same start-up opens the display 640 x 480 x 16.
  HostSetDirectDrawLibrary(2);
  ASSERT_EQ(StartSubsystems(), 1);
  EXPECT_EQ(GetDisplayKind(), kGraphicsDirectDraw);  // open
  EXPECT_EQ(GetScreenBits(), 16);
  EXPECT_EQ(IsWindowVisible(GetMainWindow()), TRUE);
  StopSubsystems();
  EXPECT_EQ(GetDisplayKind(), 0);  // closed
}

}  // namespace
