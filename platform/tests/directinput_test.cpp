// The DirectInput layer over SDL: the library stand-in, scan codes,
// acquisition by activation and buffered mouse data.
#include <gtest/gtest.h>

#include <vector>

#include "platform/directinput.h"
#include "platform/hostctl.h"
#include "platform/win32.h"

namespace {

// Drives the DirectInput layer through its interfaces, while host calls choose the library state
// and inject keys, mouse input, focus changes and failed reads. CreateInput selects library state
// 2 and passes back null when creation fails. Device then builds on that object, setting data
// format and cooperative level but leaving acquisition to the test. From there the order is
// acquire, inject, read, and at the end the device is released before the input object.
IDirectInput8A* CreateInput() {
  HostSetDirectInputLibrary(2);
  void* library = LoadDirectInputLibrary("dinput8.dll");
  DirectInput8CreateProc create = GetDirectInputEntry(library, "DirectInput8Create");
  void* object = nullptr;
  if (!create || FAILED(create(nullptr, DIRECTINPUT_VERSION, IID_IDirectInput8A, &object, nullptr))) return nullptr;
  return static_cast<IDirectInput8A*>(object);
}

// Null means only that CreateDevice failed. A refused format or level records a test failure, yet
// the device still comes back, so the caller must release it in that case too.
IDirectInputDevice8A* Device(IDirectInput8A* input, const GUID& guid, const DIDATAFORMAT& format, HWND window,
                             DWORD level) {
  IDirectInputDevice8A* d = nullptr;
  if (FAILED(input->CreateDevice(guid, &d, nullptr))) return nullptr;
  EXPECT_EQ(d->SetDataFormat(&format), DI_OK);
  EXPECT_EQ(d->SetCooperativeLevel(window, level), DI_OK);
  return d;
}

TEST(DirectInputLibrary, MissingLibraryEntryAndWrongVersion) {
  HostSetDirectInputLibrary(0);
  EXPECT_EQ(LoadDirectInputLibrary("DINPUT8.DLL"), nullptr);
  HostSetDirectInputLibrary(1);
  void* library = LoadDirectInputLibrary("DINPUT8.DLL");
  ASSERT_NE(library, nullptr);
  EXPECT_EQ(GetDirectInputEntry(library, "DirectInput8Create"), nullptr);
  // The handle loaded in state 1 stays in use here: the entry lookup follows the current state,
  // not the one at load time.
  HostSetDirectInputLibrary(2);
  EXPECT_EQ(GetDirectInputEntry(library, "directinput8create"), nullptr);  // names are exact
  DirectInput8CreateProc create = GetDirectInputEntry(library, "DirectInput8Create");
  ASSERT_NE(create, nullptr);
  // Starts out non-null so that the check after the refused version proves a failed create clears
  // the pointer.
  void* object = &object;
  EXPECT_EQ(create(nullptr, 0x0700, IID_IDirectInput8A, &object, nullptr), DIERR_OLDDIRECTINPUTVERSION);
  EXPECT_EQ(object, nullptr);
  // A device GUID is not an interface id, so the version passes and the interface check is what
  // refuses the call.
  EXPECT_EQ(create(nullptr, DIRECTINPUT_VERSION, GUID_SysMouse, &object, nullptr), DIERR_NOINTERFACE);
  ASSERT_EQ(create(nullptr, DIRECTINPUT_VERSION, IID_IDirectInput8A, &object, nullptr), DI_OK);
  static_cast<IDirectInput8A*>(object)->Release();
  FreeDirectInputLibrary(library);
}

TEST(DirectInputKeyboard, KeysReadAsSetOneScanCodes) {
  IDirectInput8A* input = CreateInput();
  ASSERT_NE(input, nullptr);
  IDirectInputDevice8A* keyboard =
      Device(input, GUID_SysKeyboard, c_dfDIKeyboard, nullptr, DISCL_NONEXCLUSIVE | DISCL_BACKGROUND);
  ASSERT_NE(keyboard, nullptr);
  uint8_t keys[256];
  EXPECT_EQ(keyboard->GetDeviceState(sizeof keys, keys), DIERR_NOTACQUIRED);
  ASSERT_EQ(keyboard->Acquire(), DI_OK);
  // The size must match the 256-byte keyboard format; a smaller buffer is refused rather than
  // partly filled.
  EXPECT_EQ(keyboard->GetDeviceState(100, keys), DIERR_INVALIDPARAM);
  // Extended keys carry the base code plus 0x80, which keeps twins apart: Return is 0x1C and
  // Keypad Enter 0x9C, Keypad 8 is 0x48 and Up 0xC8.
  struct {
    const char* key;
    int dik;
  } cases[] = {
      {"Escape", 0x01}, {"A", 0x1E},          {"0", 0x0B},         {"Left Shift", 0x2A}, {"Right Shift", 0x36},
      {"Return", 0x1C}, {"Keypad Enter", 0x9C}, {"Right Ctrl", 0x9D}, {"Right Alt", 0xB8}, {"Keypad /", 0xB5},
      {"Numlock", 0x45}, {"Pause", 0xC5},      {"PrintScreen", 0xB7}, {"Up", 0xC8},       {"Keypad 8", 0x48},
      {"Delete", 0xD3}, {"Left GUI", 0xDB},    {"F11", 0x57},       {"F12", 0x58},        {"Keypad .", 0x53},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.key);
    ASSERT_TRUE(HostInjectKey(c.key, true)) << c.key;
    ASSERT_EQ(keyboard->GetDeviceState(sizeof keys, keys), DI_OK);
    EXPECT_EQ(keys[c.dik], 0x80) << c.key;
    int held = 0;
    // Counting every non-zero byte catches a key that also sets its twin, such as Keypad Enter
    // marking 0x1C. It relies on each key being released before the next is pressed.
    for (uint8_t k : keys) held += k != 0;
    EXPECT_EQ(held, 1) << c.key;
    HostInjectKey(c.key, false);
    ASSERT_EQ(keyboard->GetDeviceState(sizeof keys, keys), DI_OK);
    EXPECT_EQ(keys[c.dik], 0) << c.key;
  }
  // One failed read also drops the acquisition: the first call reports the loss, the second finds
  // the device not acquired, and reads work again only after Acquire.
  HostFailDeviceReads(kHostKeyboardDevice, 1);
  EXPECT_EQ(keyboard->GetDeviceState(sizeof keys, keys), DIERR_INPUTLOST);
  EXPECT_EQ(keyboard->GetDeviceState(sizeof keys, keys), DIERR_NOTACQUIRED);
  EXPECT_EQ(keyboard->Acquire(), DI_OK);
  EXPECT_EQ(keyboard->GetDeviceState(sizeof keys, keys), DI_OK);
  keyboard->Release();
  input->Release();
}

LRESULT PlainProc(HWND w, UINT m, WPARAM wp, LPARAM lp) { return DefWindowProcA(w, m, wp, lp); }

TEST(DirectInputAcquisition, ForegroundDevicesFollowTheActiveWindow) {
  WNDCLASSEXA wc{};
  wc.cbSize = sizeof wc;
  wc.lpfnWndProc = PlainProc;
  wc.lpszClassName = "DirectInputTest";
  ASSERT_NE(RegisterClassExA(&wc), 0);
  HWND window = CreateWindowExA(0, "DirectInputTest", "input", WS_OVERLAPPEDWINDOW, 0, 0, 64, 48, nullptr, nullptr,
                                nullptr, nullptr);
  ASSERT_NE(window, nullptr);
  // A foreground device can be acquired only while its window is active, so the window is shown
  // and activated first.
  ShowWindow(window, SW_SHOWNORMAL);
  SetForegroundWindow(window);
  IDirectInput8A* input = CreateInput();
  IDirectInputDevice8A* keyboard =
      Device(input, GUID_SysKeyboard, c_dfDIKeyboard, window, DISCL_NONEXCLUSIVE | DISCL_FOREGROUND | DISCL_NOWINKEY);
  ASSERT_NE(keyboard, nullptr);
  // Foreground level needs a window, and exclusive and non-exclusive rule each other out. Both
  // refusals leave the earlier level usable, as the Acquire below shows.
  EXPECT_EQ(keyboard->SetCooperativeLevel(nullptr, DISCL_NONEXCLUSIVE | DISCL_FOREGROUND), DIERR_INVALIDPARAM);
  EXPECT_EQ(keyboard->SetCooperativeLevel(window, DISCL_EXCLUSIVE | DISCL_NONEXCLUSIVE | DISCL_FOREGROUND),
            DIERR_INVALIDPARAM);
  uint8_t keys[256];
  ASSERT_EQ(keyboard->Acquire(), DI_OK);
  // S_FALSE is a success code: acquiring twice is harmless, and FAILED would not report it.
  EXPECT_EQ(keyboard->Acquire(), S_FALSE);
  EXPECT_EQ(keyboard->GetDeviceState(sizeof keys, keys), DI_OK);

  // The queue is pumped after each focus change so that the window's activation messages are
  // handled before the device is tried again.
  HostInjectFocus(false);
  MSG msg;
  while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&msg);
  EXPECT_EQ(keyboard->GetDeviceState(sizeof keys, keys), DIERR_INPUTLOST);
  EXPECT_EQ(keyboard->Acquire(), DIERR_OTHERAPPHASPRIO);
  HostInjectFocus(true);
  while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&msg);
  // DI_OK rather than S_FALSE shows that regaining focus did not reacquire the device by itself.
  EXPECT_EQ(keyboard->Acquire(), DI_OK);
  ShowWindow(window, SW_MINIMIZE);
  EXPECT_EQ(keyboard->GetDeviceState(sizeof keys, keys), DIERR_INPUTLOST);
  keyboard->Release();
  input->Release();
  DestroyWindow(window);
  UnregisterClassA("DirectInputTest", nullptr);
}

TEST(DirectInputMouse, BufferedMotionAndButtonsWithNotification) {
  IDirectInput8A* input = CreateInput();
  IDirectInputDevice8A* mouse = Device(input, GUID_SysMouse, c_dfDIMouse, nullptr, DISCL_NONEXCLUSIVE | DISCL_BACKGROUND);
  ASSERT_NE(mouse, nullptr);
  HANDLE event = CreateInputEvent();
  ASSERT_EQ(mouse->SetEventNotification(event), DI_OK);
  // The header gives the whole structure's size, its own size, object 0 and DIPH_DEVICE; the final
  // 4 is the buffer capacity in records.
  DIPROPDWORD size{{sizeof(DIPROPDWORD), sizeof(DIPROPHEADER), 0, DIPH_DEVICE}, 4};
  ASSERT_EQ(mouse->SetProperty(DIPROP_BUFFERSIZE, &size.diph), DI_OK);
  DIPROPDWORD bad = size;
  bad.diph.dwHow = DIPH_BYOFFSET;
  EXPECT_EQ(mouse->SetProperty(DIPROP_BUFFERSIZE, &bad.diph), DIERR_INVALIDPARAM);

  // Also fixes the starting point for relative motion: the later move to 507, 497 must read as +7
  // and -3.
  HostInjectMouseMove(500, 500);  // before acquisition: not buffered
  ASSERT_EQ(mouse->Acquire(), DI_OK);
  EXPECT_EQ(TakeInputEvent(event), 0);
  HostInjectMouseMove(507, 497);
  HostInjectMouseButton(2, true);
  HostInjectMouseButton(2, false);
  // One signal stands for all four records, so a reader woken by the event has to drain the
  // buffer.
  EXPECT_EQ(TakeInputEvent(event), 1);
  EXPECT_EQ(TakeInputEvent(event), 0);  // auto-reset

  std::vector<DIDEVICEOBJECTDATA> seen;
  DIDEVICEOBJECTDATA e;
  // Count goes in as the room available and comes out as the records delivered. An empty buffer
  // still returns DI_OK, so the loop ends on a count of 0.
  DWORD count = 1;
  while (mouse->GetDeviceData(sizeof e, &e, &count, 0) == DI_OK && count == 1) seen.push_back(e);
  ASSERT_EQ(seen.size(), 4u);
  EXPECT_EQ(seen[0].dwOfs, DIMOFS_X);
  // Motion is signed but dwData is not, hence the cast before comparing.
  EXPECT_EQ(LONG(seen[0].dwData), 7);
  EXPECT_EQ(seen[1].dwOfs, DIMOFS_Y);
  EXPECT_EQ(LONG(seen[1].dwData), -3);
  // Host button 2 arrives at the offset of DIMOFS_BUTTON1, with 0x80 for down and 0 for up.
  EXPECT_EQ(seen[2].dwOfs, DIMOFS_BUTTON1);
  EXPECT_EQ(seen[2].dwData, 0x80u);
  EXPECT_EQ(seen[3].dwData, 0u);

  // Four fit; what comes after is lost and reported once.
  for (int i = 1; i <= 6; ++i) HostInjectMouseMove(507 + i, 497);
  // The six moves change only X, so each makes one record and two exceed the capacity of 4.
  count = 10;
  DIDEVICEOBJECTDATA many[10];
  EXPECT_EQ(mouse->GetDeviceData(sizeof many[0], many, &count, 0), DI_BUFFEROVERFLOW);
  EXPECT_EQ(count, 4u);
  count = 10;
  EXPECT_EQ(mouse->GetDeviceData(sizeof many[0], many, &count, 0), DI_OK);
  EXPECT_EQ(count, 0u);

  HostFailDeviceReads(kHostMouseDevice, 1);
  EXPECT_EQ(mouse->GetDeviceData(sizeof e, &e, &count, 0), DIERR_INPUTLOST);
  mouse->Unacquire();
  EXPECT_EQ(mouse->GetDeviceData(sizeof e, &e, &count, 0), DIERR_NOTACQUIRED);
  // The event is detached before it is closed, so the device never holds a closed handle.
  mouse->SetEventNotification(nullptr);
  CloseInputEvent(event);
  mouse->Release();
  input->Release();
}

}  // namespace
