// Input as the application layer joins it: the main window's procedure
// routes activation, menu loops and typed characters to input, the engine's
// logic step polls it, and start-up reports its failures.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <unistd.h>
#include <vector>

#include "engine/app/app.h"
#include "engine/app/app_state.h"
#include "engine/app/main_window.h"
#include "engine/base/frame_clock.h"
#include "engine/input/input.h"
#include "platform/hostctl.h"
#include "tests/support/engine_window.h"
#include "tests/support/scoped_clock.h"
#include "tests/support/temp_folder.h"
#include "tests/support/test_files.h"

namespace {

constexpr int kAllDevices = 0x11 | 0x42 | 0x184;

class AppInputTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(OpenEngineWindow());
    HostInjectFocus(true);  // the window manager gives the new window the focus
    PumpMessages();
    HostSetDirectInputLibrary(2);
    HostSetMouseSettings(true, 6, 10, 1);
    SystemParametersInfoA(SPI_SETMOUSEBUTTONSWAP, 0, nullptr, 0);
    SetInputGraphicsScreen(640, 480, 0);
  }
  void TearDown() override {
    ShutdownInput();
    SetInputGraphicsScreen(0, 0, 0);
    CloseEngineWindow();
  }
  // Starts input and lets the acquisition message arrive.
  void Start(int flags = kAllDevices) {
    ASSERT_EQ(InitInput(flags), 0);
    PumpMessages();
    SetMouseClipRect(0, 0, 640, 480);
  }
  static int State(KeyCode code) { return IsKeyDown(code) | (IsKeyChanged(code) << 1); }
  static int Button(int b) { return IsMouseButtonDown(b) | (IsMouseButtonChanged(b) << 1); }
  // The injected pointer moves by differences; this puts it at a known place
  // and takes that motion out of the way.
  static void PointerTo(int x, int y) {
    HostInjectMouseMove(x, y);
    PumpMessages();
    PollInputDevices();
  }
};

TEST_F(AppInputTest, DevicesFollowTheWindowsActivation) {
  Start();
  HostInjectFocus(false);
  PumpMessages();
  HostInjectKey("B", true);
  PollInputDevices();  // released and cannot be acquired: nothing read
  EXPECT_EQ(State('B'), 0);
  HostInjectFocus(true);
  PumpMessages();
  PollInputDevices();
  EXPECT_EQ(State('B'), KeyStateDown | KeyStateChanged);
  HostInjectKey("B", false);
  PollInputDevices();
  // A menu loop releases everything; its end asks for the devices again.
  SendMessageA(App.MainWindow, WM_ENTERMENULOOP, 0, 0);
  HostInjectKey("C", true);
  PollInputDevices();  // the keyboard poll acquires it again itself
  EXPECT_EQ(State('C'), KeyStateDown | KeyStateChanged);
  HostInjectKey("C", false);
}

TEST_F(AppInputTest, TypedCharactersComeOneALogicStep) {
  Start();
  for (int i = 0; i < 130; ++i) PopTypedChar();
  for (const char* key : {"H", "O", "L", "A", "Return", "Left", "Backspace"}) {
    SCOPED_TRACE(key);
    HostInjectKey(key, true);
    HostInjectKey(key, false);
  }
  PumpMessages();
  std::vector<uint16_t> steps;
  for (int i = 0; i < 8; ++i) {
    UpdateEngineFrame();
    steps.push_back(GetLastKeyChar());
  }
  EXPECT_EQ(steps, (std::vector<uint16_t>{'h', 'o', 'l', 'a', 13, 0x108, 8, 0}));

  // At most 127 wait; the rest are dropped.
  for (int i = 0; i < 200; ++i) PushTypedChar(uint16_t(1000 + i));
  for (int i = 0; i < 127; ++i) {
    PopTypedChar();
    ASSERT_EQ(GetLastKeyChar(), 1000 + i);
  }
  PopTypedChar();
  EXPECT_EQ(GetLastKeyChar(), 0);
}

TEST_F(AppInputTest, ScriptedEventsArriveAtTheirTimes) {
  HostSetMouseSettings(false, 0, 0, 0);  // a failing call: no acceleration
  Start();
  PointerTo(0, 0);
  SetMousePosition(200, 200);
  TempFolder folder("input");
  ASSERT_TRUE(folder.Made());
  const std::string path = folder.HostPath("script.txt");
  const std::string script =
      "100 key A down\n"
      "300 key A up\n"
      "400 mouse 30 -20\n"
      "500 button 1 down\n"
      "520 button 1 up\n";
  WriteBytes(path, std::vector<uint8_t>(script.begin(), script.end()));
  ASSERT_EQ(ReadBytes(path).size(), script.size());

  ScopedVirtualClock clock(5000000);
  HostLoadInputScript(path.c_str());
  uint32_t start = HostClockElapsed();
  FrameClockInit(60);
  int pressedAt = -1, releasedAt = -1, clickAt = -1, x = 0, y = 0;
  while (HostClockElapsed() - start < 700) {
    if (FrameClockStep() == 0) {
      UpdateEngineFrame();
      int now = int(HostClockElapsed() - start);
      if (IsKeyChanged('A') && IsKeyDown('A')) pressedAt = now;
      if (IsKeyChanged('A') && !IsKeyDown('A')) releasedAt = now;
      if (IsMouseButtonChanged(1) && IsMouseButtonDown(1)) clickAt = now;
      x = GetMouseX();
      y = GetMouseY();
    }
    PumpMessages();
  }
  HostLoadInputScript(nullptr);
  // Each within the logic step after its time.
  EXPECT_GE(pressedAt, 100);
  EXPECT_LE(pressedAt, 120);
  EXPECT_GE(releasedAt, 300);
  EXPECT_LE(releasedAt, 320);
  EXPECT_GE(clickAt, 500);
  EXPECT_LE(clickAt, 520);
  EXPECT_EQ(x, 230);
  EXPECT_EQ(y, 180);
}

TEST_F(AppInputTest, StartFailuresGiveTheirCodes) {
  struct {
    int library;
    int expected;
  } cases[] = {{0, kInputNoLibrary}, {1, kInputNoEntryPoint}};
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << "library " << c.library);
    HostSetDirectInputLibrary(c.library);
    EXPECT_EQ(InitInput(kAllDevices), c.expected);
    EXPECT_EQ(GetInputError(), c.expected);
    // Start-up reports it with the input message.
    ASSERT_EQ(StartSubsystems(), 0);
    EXPECT_EQ(GetExitCode(), -13000 + c.expected);
    EXPECT_NE(std::string(GetErrorText()).find("No puedo inicializar el subsistema de entrada."), std::string::npos);
  }
  HostSetDirectInputLibrary(2);
  ASSERT_EQ(InitInput(kAllDevices), 0);
  EXPECT_EQ(InitInput(kAllDevices), kInputAlreadyStarted);
  ShutdownInput();
  ShutdownInput();
  EXPECT_EQ(GetControllerInfo(1, nullptr), kInputNotStarted);
  // Without a main window a foreground keyboard cannot be set up.
  DestroyMainWindow();
  EXPECT_EQ(InitInput(0x11), kInputKeyboardCooperation);
  EXPECT_EQ(InitInput(0x02), 0);  // a background mouse needs no window
}

}  // namespace
