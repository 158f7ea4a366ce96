// Input through the real device path: SDL events from the injection
// controls, the DirectInput layer, then the polls, on a test window that
// runs input's hook as the program's main window does.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/input/input.h"
#include "platform/hostctl.h"
#include "tests/support/test_window.h"

namespace {

constexpr int kAllDevices = 0x11 | 0x42 | 0x184;

// The program's main window runs input's hook on every message; so does the
// test window.
LRESULT InputTestWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  int go = 1;
  LRESULT r = InputMessageHook(window, message, wParam, lParam, &go);
  if (!go) return r;
  return DefWindowProcA(window, message, wParam, lParam);
}

// The display setting input asks for when it starts.
int displayWindowed = 0;
int IsDisplayWindowed() { return displayWindowed; }

class InputTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(OpenTestWindow(InputTestWindowProc));
    const InputImports imports{GetTestWindow, GetTestInstance, IsDisplayWindowed};
    SetInputImports(&imports);
    displayWindowed = 0;
    HostInjectFocus(true);  // the window manager gives the new window the focus
    PumpTestMessages();
    HostSetDirectInputLibrary(2);
    HostSetMouseSettings(true, 6, 10, 1);
    SystemParametersInfoA(SPI_SETMOUSEBUTTONSWAP, 0, nullptr, 0);
    SetInputGraphicsScreen(640, 480, 0);
  }
  void TearDown() override {
    ShutdownInput();
    for (int id : attachedControllers_) HostDetachController(id);
    SetInputGraphicsScreen(0, 0, 0);
    SetInputImports(nullptr);
    CloseTestWindow();
  }
  // Starts input and lets the acquisition message arrive.
  void Start(int flags = kAllDevices) {
    ASSERT_EQ(InitInput(flags), 0);
    PumpTestMessages();
    SetMouseClipRect(0, 0, 640, 480);
  }
  static int State(KeyCode code) { return IsKeyDown(code) | (IsKeyChanged(code) << 1); }
  static int Button(int b) { return IsMouseButtonDown(b) | (IsMouseButtonChanged(b) << 1); }
  // The injected pointer moves by differences; this puts it at a known place
  // and takes that motion out of the way.
  static void PointerTo(int x, int y) {
    HostInjectMouseMove(x, y);
    PumpTestMessages();
    PollInputDevices();
  }
  // Virtual controllers a test attached; detached after it.
  std::vector<int> attachedControllers_;
};

TEST_F(InputTest, HeldKeyIsNewOnceAndReleaseIsNewOnce) {
  Start();
  const int down = KeyStateDown, changed = KeyStateChanged;
  HostInjectKey("A", true);
  std::vector<int> seen;
  for (int i = 0; i < 3; ++i) {
    PollInputDevices();
    seen.push_back(State('A'));
  }
  HostInjectKey("A", false);
  for (int i = 0; i < 2; ++i) {
    PollInputDevices();
    seen.push_back(State('A'));
  }
  EXPECT_EQ(seen, (std::vector<int>{down | changed, down, down, changed, 0}));
}

// A closed input answers nothing held: a key or button down at the close
// would otherwise read as a fresh press to whatever asks next (a screen that
// skips on any press, run after input was closed and opened again).
TEST_F(InputTest, AfterTheCloseNoKeyOrButtonReadsAsHeld) {
  Start();
  HostInjectKey("Return", true);
  HostInjectMouseButton(1, true);
  PumpTestMessages();
  PollInputDevices();
  ASSERT_EQ(State(13), KeyStateDown | KeyStateChanged);
  ASSERT_EQ(Button(1), KeyStateDown | KeyStateChanged);
  ShutdownInput();
  PollInputDevices();  // nothing to poll
  EXPECT_EQ(State(13), 0);
  EXPECT_EQ(Button(1), 0);
  EXPECT_EQ(GetMouseButtons(), 0);
  HostInjectKey("Return", false);
  HostInjectMouseButton(1, false);
  PumpTestMessages();
}

TEST_F(InputTest, KeysOnBothSidesHaveTheirOwnCodes) {
  Start();
  struct {
    const char* key;
    KeyCode code;
    KeyCode sibling;
  } cases[] = {
      {"Left Shift", 0x120, 0x121}, {"Right Shift", 0x121, 0x120}, {"Return", 0x00D, 0x140},
      {"Keypad Enter", 0x140, 0x00D}, {"Right Ctrl", 0x123, 0x122}, {"Up", 0x109, 0x138},
      {"Keypad 8", 0x138, 0x109},   {"Numlock", 0x141, 0x113},     {"Pause", 0x113, 0x141},
      {"PrintScreen", 0x111, 0x13A}, {"Keypad /", 0x13F, '/'},      {"`", '`', 0xFFFF},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.key);
    HostInjectKey(c.key, true);
    PollInputDevices();
    EXPECT_EQ(State(c.code), KeyStateDown | KeyStateChanged) << c.key;
    EXPECT_EQ(IsKeyDown(c.sibling), 0) << c.key;
    HostInjectKey(c.key, false);
    PollInputDevices();
    EXPECT_EQ(State(c.code), KeyStateChanged) << c.key;
  }
  EXPECT_EQ(IsKeyDown(600), 0);  // beyond the table
  EXPECT_EQ(IsKeyChanged(0xFFFF), 0);
}

TEST_F(InputTest, FailedReadsDoNotRepeatAPress) {
  Start();
  HostInjectKey("Space", true);
  PollInputDevices();
  ASSERT_EQ(State(' '), KeyStateDown | KeyStateChanged);
  // Both the read and the retry after re-acquiring fail: held, not new.
  HostFailDeviceReads(kHostKeyboardDevice, 2);
  PollInputDevices();
  EXPECT_EQ(State(' '), KeyStateDown);
  PollInputDevices();
  EXPECT_EQ(State(' '), KeyStateDown);
  // One failure: the retry reads the released key.
  HostInjectKey("Space", false);
  HostFailDeviceReads(kHostKeyboardDevice, 1);
  PollInputDevices();
  EXPECT_EQ(State(' '), KeyStateChanged);
  HostFailDeviceReads(kHostKeyboardDevice, 0);
}

TEST_F(InputTest, KeyNames) {
  struct {
    KeyCode code;
    const char* name;
  } cases[] = {
      {0x00D, "Enter"},        {0x041, "A"},           {0x107, ""},
      {0x105, "P\xE1g. anterior"}, {0x120, "May\xFAs. izq."}, {0x129, "Aplicaci\xF3n"},
      {0x07C, "|"},            {0x021, "!"},           {0x07E, "~"},
      {0x07F, ""},             {0x15B, "F12"},         {0x13F, "NumPad /"},
      {0x020, "Espacio"},      {0x1FF, ""},            {0xFFFF, ""},
  };
  for (const auto& c : cases) EXPECT_STREQ(GetKeyName(c.code), c.name) << std::hex << c.code;
}

TEST_F(InputTest, KeyTablesHoldEachCodeOnce) {
  for (const KeyCodeTable* table : {&DikToKeyCode, &VkToKeyCode}) {
    SCOPED_TRACE(table == &DikToKeyCode ? "DirectInput codes" : "virtual-key codes");
    std::vector<int> uses(kKeyCodeCount, 0);
    for (unsigned i = 0; i < 256; ++i) {
      KeyCode code = (*table)[i];
      if (code == kKeyNone) continue;
      ASSERT_LT(code, kKeyCodeCount);
      EXPECT_EQ(++uses[code], 1) << "code " << code;
      EXPECT_STRNE(GetKeyName(code), "") << "code " << code;
    }
  }
  EXPECT_EQ(DikToKeyCode[0x1E], 'A');
  EXPECT_EQ(DikToKeyCode[0x0B], '0');
  EXPECT_EQ(DikToKeyCode[0x2C], 'Z');
  EXPECT_EQ(DikToKeyCode[0x56], 0x7C);
  EXPECT_EQ(DikToKeyCode[0x54], kKeyNone);
}

TEST_F(InputTest, FullScreenMouseIsAcceleratedAndKeptOnTheScreen) {
  HostSetMouseSettings(true, 4, 8, 2);
  Start();
  PointerTo(0, 0);
  SetMousePosition(320, 240);
  struct {
    int dx, dy;
    int x, y;  // where the pointer is after the motion
    int mdx, mdy;
  } steps[] = {
      {3, -4, 323, 236, 3, -4},          // up to threshold 1: as reported
      {5, 0, 333, 236, 10, 0},           // above threshold 1: doubled
      {-9, 9, 297, 272, -36, 36},        // above threshold 2 at level 2: four times
      {2000, 3000, 639, 479, 8000, 12000},  // the screen's last pixel
      {-4000, -4000, 0, 0, -16000, -16000},
  };
  int at = 0, atY = 0;
  for (const auto& s : steps) {
    SCOPED_TRACE(::testing::Message() << "step " << (&s - steps) << ": motion " << s.dx << "," << s.dy);
    at += s.dx;
    atY += s.dy;
    HostInjectMouseMove(at, atY);
    PumpTestMessages();
    PollInputDevices();
    EXPECT_EQ(GetMouseX(), s.x) << s.dx;
    EXPECT_EQ(GetMouseY(), s.y) << s.dy;
    EXPECT_EQ(GetMouseDeltaX(), s.mdx) << s.dx;
    EXPECT_EQ(GetMouseDeltaY(), s.mdy) << s.dy;
  }
  PollInputDevices();
  EXPECT_EQ(GetMouseDeltaX(), 0);
}

TEST_F(InputTest, MouseButtonsByTheKeyRule) {
  Start();
  HostInjectMouseButton(1, true);
  HostInjectMouseButton(3, true);
  PollInputDevices();
  EXPECT_EQ(Button(1), KeyStateDown | KeyStateChanged);
  EXPECT_EQ(Button(3), KeyStateDown | KeyStateChanged);
  EXPECT_EQ(GetMouseButtons(), 0x5);
  HostInjectMouseButton(2, true);
  HostInjectMouseButton(1, false);
  PollInputDevices();
  EXPECT_EQ(Button(1), KeyStateChanged);
  EXPECT_EQ(Button(2), KeyStateDown | KeyStateChanged);
  EXPECT_EQ(Button(3), KeyStateDown);
  EXPECT_EQ(GetMouseButtons(), 0x6);
  HostInjectMouseButton(2, false);
  HostInjectMouseButton(3, false);
  PollInputDevices();
  PollInputDevices();
  EXPECT_EQ(GetMouseButtons(), 0);
  EXPECT_EQ(Button(2), 0);
  EXPECT_EQ(IsMouseButtonDown(0), 0);
  EXPECT_EQ(IsMouseButtonChanged(5), 0);
}

TEST_F(InputTest, SwappedButtonsMakeThePhysicalRightButtonOne) {
  SystemParametersInfoA(SPI_SETMOUSEBUTTONSWAP, 1, nullptr, 0);
  if (!GetSystemMetrics(SM_SWAPBUTTON)) GTEST_SKIP() << "the system metrics do not report the swap yet";
  for (int windowed : {0, 1}) {
    SCOPED_TRACE(windowed ? "windowed" : "full screen");
    displayWindowed = windowed;
    Start();
    HostInjectMouseButton(2, true);
    PumpTestMessages();
    PollInputDevices();
    EXPECT_EQ(Button(1), KeyStateDown | KeyStateChanged) << windowed;
    EXPECT_EQ(Button(2), 0) << windowed;
    HostInjectMouseButton(2, false);
    HostInjectMouseButton(1, true);
    PumpTestMessages();
    PollInputDevices();
    EXPECT_EQ(Button(1), KeyStateChanged) << windowed;
    EXPECT_EQ(Button(2), KeyStateDown | KeyStateChanged) << windowed;
    HostInjectMouseButton(1, false);
    PumpTestMessages();
    ShutdownInput();
  }
}

TEST_F(InputTest, WindowedMouseFollowsTheSystemCursor) {
  displayWindowed = 1;
  SetInputGraphicsScreen(640, 480, 1);
  Start();
  PointerTo(100, 50);
  EXPECT_EQ(GetMouseX(), 100);
  EXPECT_EQ(GetMouseY(), 50);
  HostInjectMouseMove(130, 40);
  HostInjectMouseButton(1, true);
  PumpTestMessages();
  PollInputDevices();
  EXPECT_EQ(GetMouseDeltaX(), 30);
  EXPECT_EQ(GetMouseDeltaY(), -10);
  EXPECT_EQ(Button(1), KeyStateDown | KeyStateChanged);
  HostInjectMouseMove(900, -20);  // outside the window: kept on the screen
  HostInjectMouseButton(1, false);
  PumpTestMessages();
  PollInputDevices();
  EXPECT_EQ(GetMouseX(), 639);
  EXPECT_EQ(GetMouseY(), 0);
  EXPECT_EQ(Button(1), KeyStateChanged);
  EXPECT_EQ(Button(4), 0);
}

TEST_F(InputTest, ClipRectangleIsOrderedAndKeptOnTheScreen) {
  Start();
  SetMouseClipRect(700, 500, -5, 10);  // becomes (0, 10) to (640, 480)
  struct {
    int x, y, ex, ey;
  } cases[] = {{-100, -100, 0, 10}, {9999, 9999, 639, 479}, {320, 240, 320, 240}, {640, 480, 639, 479}};
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << "to " << c.x << "," << c.y);
    SetMousePosition(c.x, c.y);
    EXPECT_EQ(GetMouseX(), c.ex) << c.x;
    EXPECT_EQ(GetMouseY(), c.ey) << c.y;
  }
  RECT empty = {100, 100, 100, 100};
  SetMouseRect(&empty);  // an empty rectangle holds the pointer at its corner
  EXPECT_EQ(GetMouseX(), 100);
  EXPECT_EQ(GetMouseY(), 100);
  SetMousePosition(50, 500);
  EXPECT_EQ(GetMouseX(), 100);
  EXPECT_EQ(GetMouseY(), 100);
}

TEST_F(InputTest, TenControllersAreHeldAndTheEleventhIgnored) {
  std::vector<int>& pads = attachedControllers_;
  for (int i = 0; i < 11; ++i) pads.push_back(HostAttachController(6, 12, 1));
  ASSERT_EQ(pads.back(), pads.front() + 10) << "virtual controllers";
  Start();
  ControllerInfo info;
  for (int c = 1; c <= 10; ++c) EXPECT_EQ(GetControllerInfo(c, &info), 0) << c;
  EXPECT_EQ(info.attached, 1);
  EXPECT_EQ(info.axes, 6);
  EXPECT_EQ(info.buttons, 12);
  EXPECT_EQ(info.povs, 1);
  EXPECT_GT(std::string(info.name).size(), 0u);
  EXPECT_EQ(GetControllerInfo(11, &info), kInputBadController);
  EXPECT_EQ(GetControllerInfo(0, nullptr), kInputBadController);
  EXPECT_EQ(GetInputError(), kInputBadController);

  int fifth = pads[4];
  HostSetControllerAxis(fifth, 0, 32767);   // full right
  HostSetControllerAxis(fifth, 1, -12000);  // inside the dead zone
  HostSetControllerAxis(fifth, 2, -32768);  // no range set: 0..65535
  HostSetControllerButton(fifth, 2, true);
  HostSetControllerHat(fifth, 0, 2);  // right
  PollInputDevices();
  EXPECT_EQ(GetControllerX(5), 1000);
  EXPECT_EQ(GetControllerY(5), 0);
  EXPECT_EQ(GetControllerZ(5), 0);
  EXPECT_EQ(GetControllerPOV(5, 1), 9000u);
  EXPECT_EQ(GetControllerPOV(5, 2), 0xFFFFFFFFu);
  EXPECT_EQ(IsControllerButtonDown(5, 3), 1);
  EXPECT_EQ(GetControllerButtons(5), 0x4u);
  EXPECT_EQ(GetControllerButtons(4), 0u);
  HostSetControllerAxis(fifth, 1, -24576);  // three quarters up: half of the way past the zone
  PollInputDevices();
  EXPECT_EQ(GetControllerY(5), -500);
  EXPECT_EQ(GetControllerX(11), 0);
  EXPECT_EQ(IsControllerButtonDown(5, 33), 0);

  // A controller read that fails keeps its buttons held but not new.
  HostFailDeviceReads(kHostControllerDevice, 1);
  PollInputDevices();
  EXPECT_EQ(IsControllerButtonDown(5, 3), 1);
  ShutdownInput();
}

TEST_F(InputTest, WithoutImportsOnlyWhatNeedsNoWindowStarts) {
  SetInputImports(nullptr);
  EXPECT_EQ(InitInput(0x11), kInputKeyboardCooperation);  // a foreground keyboard needs a window
  EXPECT_EQ(InitInput(0x02), 0);  // a background mouse does not
}

}  // namespace
