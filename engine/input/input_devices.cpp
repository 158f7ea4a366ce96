// The input devices: keyboard, mouse and game controllers through
// DirectInput, their polls, the mouse position and the message hook that
// acquires and releases the devices.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "engine/input/input.h"
#include "platform/directinput.h"

namespace {

// The mouse device queues its events between two polls. DirectInput queues nothing until a buffer
// size is set, and PollMouse reads the mouse through that queue alone.
constexpr int kMouseBufferEvents = 16;
// Stands in for the mouse settings when the system does not give them. As a threshold it lies
// above ordinary motions, so Accelerate passes those through unscaled.
constexpr int kNoMouseSetting = 999999;
// Set on the X and Y axes, which so read -1000 to 1000. The other axes keep the device's default
// range.
constexpr LONG kControllerRange = 1000;
// DirectInput counts the dead zone in ten-thousandths of the way from centre to end, so 5000 is
// half. A stick at 37% reads 0, and one at 75% is halfway through what remains and reads 500 of
// 1000.
constexpr DWORD kControllerDeadZone = 5000;
// A held key or button: the top bit of its DirectInput state byte, and the
// top bit of GetAsyncKeyState's answer.
constexpr uint8_t kDeviceButtonHeld = 0x80;
constexpr int kAsyncKeyHeld = 0x8000;
// Larger motions than any device reports are cut, so that scaling cannot
// overflow.
constexpr int64_t kMaxMotion = 1 << 20;

// The polls write the key, button and axis states and the getters read them back, so an answer
// holds as of the last poll. A non-null input pointer is what marks input as started.
struct InputState {
  void* library = nullptr;
  IDirectInput8A* input = nullptr;
  IDirectInputDevice8A* keyboard = nullptr;
  IDirectInputDevice8A* mouse = nullptr;
  HANDLE mouseEvent = nullptr;
  // Filled from slot 0 without gaps; callers number the controllers from 1.
  IDirectInputDevice8A* controllers[kMaxControllers] = {};
  char controllerNames[kMaxControllers][64] = {};
  int controllerCount = 0;
  int controllerFlags = 0;  // the start flags, for the controllers' cooperative level
  uint8_t keys[kKeyCodeCount] = {};
  ControllerState controllerState[kMaxControllers] = {};
  int32_t mouseX = 0, mouseY = 0;
  int32_t mouseDX = 0, mouseDY = 0;
  // The right and bottom edges are exclusive: a clip of 0 to 640 lets the pointer reach 639.
  RECT clip = {0, 0, 0, 0};
  uint8_t buttons[4] = {};
  int32_t threshold1 = kNoMouseSetting, threshold2 = kNoMouseSetting, acceleration = kNoMouseSetting;
  int32_t buttonsSwapped = 0;
  // 1 reads buttons and motion from the mouse device; 0 means there is no such device and the
  // system cursor and GetAsyncKeyState are asked instead. CreateMouseDevice chooses when input
  // starts.
  int32_t useDirectInputMouse = 1;
  int32_t lastError = 0;
  // The graphics screen; 0 x 0 while graphics is closed.
  int32_t screenWidth = 0, screenHeight = 0, screenWindowed = 0;
  InputImports imports = {};
};

InputState in;

// Each import may be absent. The fallbacks are no window, no instance and a full-screen display,
// so input can still start for devices that need no window.
HWND InputWindow() { return in.imports.GetWindow ? in.imports.GetWindow() : nullptr; }
HINSTANCE InputInstance() { return in.imports.GetInstance ? in.imports.GetInstance() : nullptr; }
bool DisplayInWindow() { return in.imports.IsDisplayWindowed && in.imports.IsDisplayWindowed(); }

// Hands the code back, so that a failing function can record and return it in one statement.
int Fail(int error) {
  in.lastError = error;
  return error;
}

// Held now or not: a change of the held bit is marked Changed.
void ApplyKeyRule(uint8_t& state, bool held) {
  // The old Changed bit plays no part, only Down does. A key held for three polls and then let go
  // reads Down|Changed, Down, Down, Changed, 0.
  bool was = state & KeyStateDown;
  if (held) {
    state = was ? uint8_t(KeyStateDown) : uint8_t(KeyStateDown | KeyStateChanged);
  } else {
    state = was ? uint8_t(KeyStateChanged) : 0;
  }
}

void ClearChanged(uint8_t* states, int count) {
  for (int i = 0; i < count; ++i) states[i] &= uint8_t(~KeyStateChanged);
}

// The graphics screen decides while it is open; otherwise the size of the primary display does.
void ScreenSize(int32_t* width, int32_t* height) {
  if (in.screenWidth > 0 && in.screenHeight > 0) {
    *width = in.screenWidth;
    *height = in.screenHeight;
  } else {
    *width = GetSystemMetrics(SM_CXSCREEN);
    *height = GetSystemMetrics(SM_CYSCREEN);
  }
}

// Follows the screen last given to SetInputGraphicsScreen and may change while input runs, unlike
// DisplayInWindow, which is asked once when the mouse is set up.
bool GraphicsInWindow() { return in.screenWidth > 0 && in.screenWindowed; }

void ReadMouseSettings() {
  int values[3];
  // SPI_GETMOUSE fills three integers: the two thresholds, then the acceleration level.
  if (SystemParametersInfoA(SPI_GETMOUSE, 0, values, 0)) {
    in.threshold1 = values[0];
    in.threshold2 = values[1];
    in.acceleration = values[2];
  } else {
    in.threshold1 = in.threshold2 = in.acceleration = kNoMouseSetting;
  }
  in.buttonsSwapped = GetSystemMetrics(SM_SWAPBUTTON) ? 1 : 0;
}

// DirectInput wants exactly one bit of each pair. A flag that is not set therefore becomes its
// opposite, and with no flags the result is nonexclusive and background.
DWORD CooperativeLevel(int flags, int exclusiveBit, int foregroundBit) {
  return ((flags & exclusiveBit) ? DISCL_EXCLUSIVE : DISCL_NONEXCLUSIVE) |
         ((flags & foregroundBit) ? DISCL_FOREGROUND : DISCL_BACKGROUND);
}

// With DIPH_DEVICE the object is 0 and the value applies to the whole device. With DIPH_BYOFFSET
// the object is an offset in the data format, so that format must be set first.
HRESULT SetDeviceProperty(IDirectInputDevice8A* device, DWORD property, DWORD object, DWORD how, DWORD value) {
  DIPROPDWORD p{};
  // DirectInput checks both sizes and rejects the call if either is wrong: dwSize covers the whole
  // structure, dwHeaderSize just its header.
  p.diph.dwSize = sizeof p;
  p.diph.dwHeaderSize = sizeof p.diph;
  p.diph.dwObj = object;
  p.diph.dwHow = how;
  p.dwData = value;
  return device->SetProperty(property, &p.diph);
}

HRESULT SetAxisRange(IDirectInputDevice8A* device, DWORD axis, LONG low, LONG high) {
  DIPROPRANGE p{};
  p.diph.dwSize = sizeof p;
  p.diph.dwHeaderSize = sizeof p.diph;
  p.diph.dwObj = axis;
  p.diph.dwHow = DIPH_BYOFFSET;
  p.lMin = low;
  p.lMax = high;
  return device->SetProperty(DIPROP_RANGE, &p.diph);
}

// Takes the pointer by reference and clears it, so a second call does nothing and the polls, which
// test for null, skip the device.
void ReleaseDevice(IDirectInputDevice8A*& device) {
  if (!device) return;
  device->Release();
  device = nullptr;
}

// Returns 0 or an error code. On each failure the device is released, so in.keyboard is either
// fully set up or null.
int CreateKeyboardDevice(int flags) {
  if (FAILED(in.input->CreateDevice(GUID_SysKeyboard, &in.keyboard, nullptr))) {
    in.keyboard = nullptr;
    return kInputKeyboardDevice;
  }
  if (FAILED(in.keyboard->SetDataFormat(&c_dfDIKeyboard))) {
    ReleaseDevice(in.keyboard);
    return kInputKeyboardFormat;
  }
  // DISCL_NOWINKEY keeps the Windows key from opening the Start menu while the device is acquired.
  DWORD level = CooperativeLevel(flags, kInputKeyboardExclusive, kInputKeyboardForeground) | DISCL_NOWINKEY;
  if (FAILED(in.keyboard->SetCooperativeLevel(InputWindow(), level))) {
    ReleaseDevice(in.keyboard);
    return kInputKeyboardCooperation;
  }
  return 0;
}

int CreateMouseDevice(int flags) {
  in.useDirectInputMouse = DisplayInWindow() ? 0 : 1;
  ReadMouseSettings();
  // A windowed display needs no device and still counts as success; PollMouse then works from the
  // system cursor.
  if (!in.useDirectInputMouse) return 0;
  if (FAILED(in.input->CreateDevice(GUID_SysMouse, &in.mouse, nullptr))) {
    in.mouse = nullptr;
    return kInputMouseDevice;
  }
  int error = 0;
  // Each step runs only if the ones before it succeeded, and all of them come before the device is
  // first acquired, because DirectInput refuses to change the buffer size or the axis mode of an
  // acquired device.
  if (FAILED(in.mouse->SetDataFormat(&c_dfDIMouse))) {
    error = kInputMouseFormat;
  } else if (FAILED(in.mouse->SetCooperativeLevel(InputWindow(),
                                                  CooperativeLevel(flags, kInputMouseExclusive, kInputMouseForeground)))) {
    error = kInputMouseCooperation;
  } else if (!(in.mouseEvent = CreateInputEvent())) {
    error = kInputMouseEvent;
  } else if (FAILED(in.mouse->SetEventNotification(in.mouseEvent))) {
    error = kInputMouseNotification;
  } else if (FAILED(SetDeviceProperty(in.mouse, DIPROP_BUFFERSIZE, 0, DIPH_DEVICE, kMouseBufferEvents)) ||
             FAILED(SetDeviceProperty(in.mouse, DIPROP_AXISMODE, 0, DIPH_DEVICE, DIPROPAXISMODE_REL))) {
    error = kInputMouseProperties;
  }
  // One exit undoes whichever step failed. The notification is taken off before the event is
  // closed, so that the device does not keep a closed handle.
  if (error) {
    in.mouse->SetEventNotification(nullptr);
    if (in.mouseEvent) CloseInputEvent(in.mouseEvent);
    in.mouseEvent = nullptr;
    ReleaseDevice(in.mouse);
  }
  return error;
}

// Names are cut to 63 characters.
void CopyName(char (&out)[64], const char* name, size_t available) {
  // The source is read no further than its own array, so it need not be terminated; the last byte
  // of out is kept for the zero.
  size_t n = strnlen(name, std::min(available, sizeof out - 1));
  std::memcpy(out, name, n);
  out[n] = 0;
}

// Called by EnumDevices for each attached controller. One that cannot be created or set up is
// released and passed over without ending the enumeration or failing InitInput.
BOOL OnControllerFound(const DIDEVICEINSTANCEA* instance, void*) {
  if (in.controllerCount >= kMaxControllers) return DIENUM_STOP;
  IDirectInputDevice8A* device = nullptr;
  if (FAILED(in.input->CreateDevice(instance->guidInstance, &device, nullptr))) return DIENUM_CONTINUE;
  DWORD level = CooperativeLevel(in.controllerFlags, kInputControllersExclusive, kInputControllersForeground);
  // The data format comes first because the ranges and dead zones name their axes by offsets in
  // it.
  bool ok = SUCCEEDED(device->SetDataFormat(&c_dfDIJoystick)) &&
            SUCCEEDED(device->SetCooperativeLevel(InputWindow(), level)) &&
            SUCCEEDED(SetAxisRange(device, DIJOFS_X, -kControllerRange, kControllerRange)) &&
            SUCCEEDED(SetAxisRange(device, DIJOFS_Y, -kControllerRange, kControllerRange)) &&
            SUCCEEDED(SetDeviceProperty(device, DIPROP_DEADZONE, DIJOFS_X, DIPH_BYOFFSET, kControllerDeadZone)) &&
            SUCCEEDED(SetDeviceProperty(device, DIPROP_DEADZONE, DIJOFS_Y, DIPH_BYOFFSET, kControllerDeadZone)) &&
            SUCCEEDED(SetDeviceProperty(device, DIPROP_AXISMODE, 0, DIPH_DEVICE, DIPROPAXISMODE_ABS));
  if (!ok) {
    device->Release();
    return DIENUM_CONTINUE;
  }
  // A slot is taken only once the whole setup has succeeded, which keeps the first controllerCount
  // slots filled.
  int slot = in.controllerCount++;
  in.controllers[slot] = device;
  CopyName(in.controllerNames[slot], instance->tszInstanceName, sizeof instance->tszInstanceName);
  return DIENUM_CONTINUE;
}

// Also false while input is closed, so the getters that go through Controller answer 0 then.
bool ValidController(int controller) {
  return in.input && controller >= 1 && controller <= in.controllerCount && in.controllers[controller - 1];
}

const ControllerState* Controller(int controller) {
  return ValidController(controller) ? &in.controllerState[controller - 1] : nullptr;
}

// The low edge is applied last and so wins. For 0 to 640, 700 becomes 639; for an empty 100 to
// 100, 150 becomes 99 and then 100.
int32_t ClampCoordinate(int64_t value, int32_t low, int32_t highExclusive) {
  if (value >= highExclusive) value = int64_t(highExclusive) - 1;
  // An empty rectangle keeps the edge it has.
  if (value < low) value = low;
  return int32_t(value);
}

// Scales one motion the way the system's pointer settings ask. With thresholds 4 and 8 at level 2,
// a motion of 3 stays 3, 5 becomes 10 and -9 becomes -36. The largest result is four times
// kMaxMotion, 4194304, which fits 32 bits.
int32_t Accelerate(int32_t motion) {
  int64_t d = motion;
  if (d > kMaxMotion) d = kMaxMotion;
  if (d < -kMaxMotion) d = -kMaxMotion;
  int64_t magnitude = d < 0 ? -d : d;
  int64_t m = (in.acceleration != 0 && magnitude > in.threshold1) ? 2 : 1;
  if (in.acceleration == 2 && magnitude > in.threshold2) m *= 2;
  return int32_t(d * m);
}

void ApplyMouseButton(int physical, bool held) {
  int button = physical;  // 0-based
  // Only the first two buttons trade places. With the swap on, physical button 1 (the right one)
  // lands in slot 0, which callers know as button 1.
  if (physical < 2 && in.buttonsSwapped) button = 1 - physical;
  ApplyKeyRule(in.buttons[button], held);
}

}  // namespace

// ---- start and stop -------------------------------------------------------------

void SetInputImports(const InputImports* imports) { in.imports = imports ? *imports : InputImports{}; }

// Starts from a cleared state, then loads the library, creates the DirectInput object and sets up
// the devices the flags ask for. A keyboard or mouse failure closes everything again, while a lack
// of controllers is no error.
int InitInput(int flags) {
  if (in.input) return Fail(kInputAlreadyStarted);

  for (IDirectInputDevice8A*& c : in.controllers) c = nullptr;
  in.keyboard = in.mouse = nullptr;
  in.controllerCount = 0;
  std::memset(in.keys, 0, sizeof in.keys);
  std::memset(in.controllerState, 0, sizeof in.controllerState);
  in.mouseDX = in.mouseDY = 0;
  int32_t width, height;
  ScreenSize(&width, &height);
  // The pointer starts in the middle of a clip that covers the screen: 320, 240 on a 640 x 480
  // screen.
  in.clip = {0, 0, width, height};
  in.mouseX = width / 2;
  in.mouseY = height / 2;
  std::memset(in.buttons, 0, sizeof in.buttons);
  // Must be stored before EnumDevices runs, because OnControllerFound takes the flags from here.
  in.controllerFlags = flags;

  in.library = LoadDirectInputLibrary("DINPUT8.DLL");
  if (!in.library) return Fail(kInputNoLibrary);
  DirectInput8CreateProc create = GetDirectInputEntry(in.library, "DirectInput8Create");
  void* object = nullptr;
  if (!create) {
    // ShutdownInput returns at once while in.input is null, so failures up to this point must free
    // the library themselves.
    FreeDirectInputLibrary(in.library);
    in.library = nullptr;
    return Fail(kInputNoEntryPoint);
  }
  if (FAILED(create(InputInstance(), DIRECTINPUT_VERSION, IID_IDirectInput8A, &object, nullptr)) || !object) {
    FreeDirectInputLibrary(in.library);
    in.library = nullptr;
    return Fail(kInputNoDirectInput);
  }
  in.input = static_cast<IDirectInput8A*>(object);

  int error = 0;
  if (flags & kInputKeyboard) error = CreateKeyboardDevice(flags);
  if (!error && (flags & kInputMouse)) error = CreateMouseDevice(flags);
  if (error) {
    // From here in.input is set, and ShutdownInput can release whatever was created. Fail comes
    // after it to record the error of the step that went wrong.
    ShutdownInput();
    return Fail(error);
  }
  if (flags & kInputControllers)
    in.input->EnumDevices(DI8DEVCLASS_GAMECTRL, OnControllerFound, nullptr, DIEDFL_ATTACHEDONLY);

  // The devices are not acquired here: the message reaches InputMessageHook once the window's
  // messages are pumped, and its lParam of 1 asks for acquiring.
  PostMessageA(InputWindow(), kInputMessageAcquireAll, 0, 1);
  in.lastError = 0;
  return 0;
}

// Does nothing when input is not started, so it may be called twice. Devices go before the
// DirectInput object and that before the library, whose code they all run.
void ShutdownInput() {
  if (!in.input) return;
  if (in.keyboard) {
    in.keyboard->Unacquire();
    ReleaseDevice(in.keyboard);
  }
  if (in.mouse) {
    // Unacquired first, since DirectInput does not let the notification event be changed on an
    // acquired device.
    in.mouse->Unacquire();
    in.mouse->SetEventNotification(nullptr);
    if (in.mouseEvent) CloseInputEvent(in.mouseEvent);
    in.mouseEvent = nullptr;
    ReleaseDevice(in.mouse);
  }
  for (IDirectInputDevice8A*& c : in.controllers) {
    if (!c) continue;
    c->Unacquire();
    ReleaseDevice(c);
  }
  in.controllerCount = 0;
  in.input->Release();
  in.input = nullptr;
  FreeDirectInputLibrary(in.library);
  in.library = nullptr;
  // Nothing polls them now: what was held at the close must not read as
  // held (or freshly pressed) until input opens again.
  std::memset(in.keys, 0, sizeof in.keys);
  std::memset(in.controllerState, 0, sizeof in.controllerState);
  std::memset(in.buttons, 0, sizeof in.buttons);
  in.mouseDX = in.mouseDY = 0;
}

int GetInputError() { return in.lastError; }

// ---- polls ----------------------------------------------------------------------

void PollKeyboard() {
  if (!in.input || !in.keyboard) return;
  uint8_t device[256];
  HRESULT r = in.keyboard->GetDeviceState(sizeof device, device);
  // The device is lost when another program takes the input and is unacquired until the first
  // acquire. One retry after acquiring lets this same poll still read the keys.
  if (r == DIERR_INPUTLOST || r == DIERR_NOTACQUIRED) {
    in.keyboard->Acquire();
    r = in.keyboard->GetDeviceState(sizeof device, device);
  }
  if (FAILED(r)) {
    // Nothing was read: what was held stays held, but nothing is new.
    ClearChanged(in.keys, kKeyCodeCount);
    return;
  }
  for (int dik = 0; dik < 256; ++dik) {
    KeyCode code = DikToKeyCode[unsigned(dik)];
    // The bound keeps unmapped keys out of the array. No two DirectInput keys may share a code:
    // the rule would run twice on one state, and a released second key would undo the held first
    // one.
    if (code < kKeyCodeCount) ApplyKeyRule(in.keys[code], (device[dik] & kDeviceButtonHeld) != 0);
  }
}

void PollControllers() {
  if (!in.input) return;
  for (int i = 0; i < kMaxControllers; ++i) {
    IDirectInputDevice8A* device = in.controllers[i];
    if (!device) continue;
    ControllerState& s = in.controllerState[i];
    // Some controllers deliver data only when polled, so this has to come before GetDeviceState.
    device->Poll();
    DIJOYSTATE js;
    HRESULT r = device->GetDeviceState(sizeof js, &js);
    if (FAILED(r)) {
      // There is no second read here: the acquired device is read at the next poll. Until then the
      // axes keep their last values and the buttons stay held but not new.
      if (r == DIERR_INPUTLOST || r == DIERR_NOTACQUIRED) device->Acquire();
      ClearChanged(s.buttons, 32);
      continue;
    }
    s.x = js.lX;
    s.y = js.lY;
    s.z = js.lZ;
    s.rotX = js.lRx;
    s.rotY = js.lRy;
    s.rotZ = js.lRz;
    s.sliders[0] = js.rglSlider[0];
    s.sliders[1] = js.rglSlider[1];
    // Hat positions are hundredths of a degree clockwise from up, so right is 9000, and 0xFFFFFFFF
    // is centred.
    for (int p = 0; p < 4; ++p) s.pov[p] = js.rgdwPOV[p];
    for (int b = 0; b < 32; ++b) ApplyKeyRule(s.buttons[b], (js.rgbButtons[b] & kDeviceButtonHeld) != 0);
  }
}

void PollMouse() {
  // Cleared before the early return, so that no old motion is reported when there is no mouse to
  // read.
  in.mouseDX = in.mouseDY = 0;
  if (!in.input || (in.useDirectInputMouse && !in.mouse)) return;
  // Device buttons are touched only when an event arrives. Without this a press would stay Changed
  // through every later poll that brings no event.
  ClearChanged(in.buttons, 4);

  // The system cursor gives the position whenever the picture is in a window, even if a mouse
  // device exists. That device then supplies just the buttons, and its motion events are skipped
  // below.
  if (!in.useDirectInputMouse || GraphicsInWindow()) {
    // Starts at the stored position, so a failed GetCursorPos gives a motion of 0.
    POINT p = {in.mouseX, in.mouseY};
    if (GetCursorPos(&p)) ScreenToClient(InputWindow(), &p);
    in.mouseDX = p.x - in.mouseX;
    in.mouseDY = p.y - in.mouseY;
    SetMousePosition(p.x, p.y);
  }

  if (!in.useDirectInputMouse) {
    ApplyMouseButton(0, (GetAsyncKeyState(VK_LBUTTON) & kAsyncKeyHeld) != 0);
    ApplyMouseButton(1, (GetAsyncKeyState(VK_RBUTTON) & kAsyncKeyHeld) != 0);
    ApplyKeyRule(in.buttons[2], (GetAsyncKeyState(VK_MBUTTON) & kAsyncKeyHeld) != 0);
    ApplyKeyRule(in.buttons[3], false);
    return;
  }

  // Takes events one at a time until the queue is empty. A press and release between two polls
  // both run through the rule, 0 to Down|Changed to Changed, so a quick click still shows as a
  // change.
  for (;;) {
    DIDEVICEOBJECTDATA e;
    DWORD count = 1;
    HRESULT r = in.mouse->GetDeviceData(sizeof e, &e, &count, 0);
    if (FAILED(r)) {
      // The mouse is acquired later, when the hook receives this message. Motion and buttons
      // already taken from the queue in this poll are kept.
      PostMessageA(InputWindow(), kInputMessageAcquireMouse, 0, 1);
      return;
    }
    if (count == 0) return;
    switch (e.dwOfs) {
      case DIMOFS_X:
        if (!GraphicsInWindow()) {
          // Each event is scaled by itself, not the sum: with a first threshold of 4, two motions
          // of 3 give 6, not 12. The cast restores the sign of a motion to the left.
          int32_t d = Accelerate(int32_t(e.dwData));
          // The delta takes the full motion even when the clip stops the pointer: a motion scaled
          // to 8000 reports 8000 while X rests at 639.
          in.mouseDX += d;
          SetMousePosition(int32_t(int64_t(in.mouseX) + d), in.mouseY);
        }
        break;
      case DIMOFS_Y:
        if (!GraphicsInWindow()) {
          int32_t d = Accelerate(int32_t(e.dwData));
          in.mouseDY += d;
          SetMousePosition(in.mouseX, int32_t(int64_t(in.mouseY) + d));
        }
        break;
      case DIMOFS_BUTTON0:
      case DIMOFS_BUTTON1:
      case DIMOFS_BUTTON2:
      case DIMOFS_BUTTON3:
        // The four button offsets follow one another, so the difference is the physical button, 0
        // to 3.
        ApplyMouseButton(int(e.dwOfs - DIMOFS_BUTTON0), (e.dwData & kDeviceButtonHeld) != 0);
        break;
      default:
        break;  // the wheel
    }
  }
}

// Meant for one call per step of the game: a second call clears the Changed marks and mouse deltas
// before anything has read them.
void PollInputDevices() {
  PollKeyboard();
  PollControllers();
  PollMouse();
}

// ---- keys and mouse -------------------------------------------------------------

int IsKeyDown(KeyCode code) { return code < kKeyCodeCount ? in.keys[code] & KeyStateDown : 0; }
// The shift turns the Changed bit into a plain 1. Codes beyond the table answer 0.
int IsKeyChanged(KeyCode code) { return code < kKeyCodeCount ? (in.keys[code] & KeyStateChanged) >> 1 : 0; }

int GetMouseX() { return in.mouseX; }
int GetMouseY() { return in.mouseY; }
int GetMouseDeltaX() { return in.mouseDX; }
int GetMouseDeltaY() { return in.mouseDY; }

int IsMouseButtonDown(int button) { return button >= 1 && button <= 4 ? in.buttons[button - 1] & KeyStateDown : 0; }

int IsMouseButtonChanged(int button) {
  return button >= 1 && button <= 4 ? (in.buttons[button - 1] & KeyStateChanged) >> 1 : 0;
}

// Bit 0 is button 1, so buttons 1 and 3 held give 5.
int GetMouseButtons() {
  int bits = 0;
  for (int i = 0; i < 4; ++i)
    if (in.buttons[i] & KeyStateDown) bits |= 1 << i;
  return bits;
}

// Moves just the stored position, kept inside the clip. The system cursor stays where it is, and a
// poll that follows the cursor overwrites this position.
int SetMousePosition(int x, int y) {
  in.mouseX = ClampCoordinate(x, in.clip.left, in.clip.right);
  in.mouseY = ClampCoordinate(y, in.clip.top, in.clip.bottom);
  return 0;
}

int SetMouseClipRect(int left, int top, int right, int bottom) {
  // Corners may come in any order and reach off the screen: on 640 x 480, (700, 500, -5, 10) is
  // ordered and then cut to (0, 10, 640, 480).
  if (left > right) std::swap(left, right);
  if (top > bottom) std::swap(top, bottom);
  int32_t width, height;
  ScreenSize(&width, &height);
  auto clamp = [](int v, int32_t high) { return v < 0 ? 0 : v > high ? high : v; };
  in.clip = {clamp(left, width), clamp(top, height), clamp(right, width), clamp(bottom, height)};
  // Pulls the pointer into the new rectangle at once instead of at its next motion.
  SetMousePosition(in.mouseX, in.mouseY);
  return 0;
}

int SetMouseRect(const RECT* rect) {
  if (!rect) return 0;
  return SetMouseClipRect(rect->left, rect->top, rect->right, rect->bottom);
}

// A size of zero or less means graphics is closed. The clip is left alone: the new size takes
// effect there at the next SetMouseClipRect or InitInput.
void SetInputGraphicsScreen(int width, int height, int windowed) {
  bool open = width > 0 && height > 0;
  in.screenWidth = open ? width : 0;
  in.screenHeight = open ? height : 0;
  in.screenWindowed = open && windowed ? 1 : 0;
}

// ---- controllers ----------------------------------------------------------------

int32_t GetControllerX(int c) { return Controller(c) ? Controller(c)->x : 0; }
int32_t GetControllerY(int c) { return Controller(c) ? Controller(c)->y : 0; }
int32_t GetControllerZ(int c) { return Controller(c) ? Controller(c)->z : 0; }
int32_t GetControllerRotX(int c) { return Controller(c) ? Controller(c)->rotX : 0; }
int32_t GetControllerRotY(int c) { return Controller(c) ? Controller(c)->rotY : 0; }
int32_t GetControllerRotZ(int c) { return Controller(c) ? Controller(c)->rotZ : 0; }

int32_t GetControllerSlider(int c, int slider) {
  return Controller(c) && slider >= 1 && slider <= 2 ? Controller(c)->sliders[slider - 1] : 0;
}

// An invalid controller or hat answers 0, the same value as a hat pushed up; a centred hat answers
// 0xFFFFFFFF.
uint32_t GetControllerPOV(int c, int pov) { return Controller(c) && pov >= 1 && pov <= 4 ? Controller(c)->pov[pov - 1] : 0; }

int IsControllerButtonDown(int c, int button) {
  return Controller(c) && button >= 1 && button <= 32 ? Controller(c)->buttons[button - 1] & KeyStateDown : 0;
}

// Bit 0 is button 1, so button 3 alone gives 4.
uint32_t GetControllerButtons(int c) {
  const ControllerState* s = Controller(c);
  if (!s) return 0;
  uint32_t bits = 0;
  for (int b = 0; b < 32; ++b)
    if (s->buttons[b] & KeyStateDown) bits |= 1u << b;
  return bits;
}

int GetControllerInfo(int controller, ControllerInfo* info) {
  // Cleared before the checks, so the caller finds zeros after a failure. A null info is allowed
  // and still tells by the result whether the controller answers.
  if (info) std::memset(info, 0, sizeof *info);
  if (!in.input) return Fail(kInputNotStarted);
  // Tested against the number of slots, not the controllers found, so a valid number with an empty
  // slot gets its own error below.
  if (controller < 1 || controller > kMaxControllers) return Fail(kInputBadController);
  IDirectInputDevice8A* device = in.controllers[controller - 1];
  if (!device) return Fail(kInputNoControllerDevice);
  DIDEVCAPS caps{};
  // DirectInput requires the size to be filled in before the call.
  caps.dwSize = sizeof caps;
  if (FAILED(device->GetCapabilities(&caps))) return Fail(kInputNoCapabilities);
  if (info) {
    CopyName(info->name, in.controllerNames[controller - 1], sizeof in.controllerNames[controller - 1]);
    info->attached = (caps.dwFlags & DIDC_ATTACHED) ? 1 : 0;
    info->axes = int32_t(caps.dwAxes);
    info->buttons = int32_t(caps.dwButtons);
    info->povs = int32_t(caps.dwPOVs);
  }
  in.lastError = 0;
  return 0;
}

// ---- acquisition ----------------------------------------------------------------

void SetDevicesAcquired(int mask, int acquire) {
  // Null devices are skipped, so a mask may name devices that were not started.
  auto set = [acquire](IDirectInputDevice8A* device) {
    if (!device) return;
    if (acquire) {
      device->Acquire();
    } else {
      device->Unacquire();
    }
  };
  if (mask & kInputDeviceMouse) set(in.mouse);
  if (mask & kInputDeviceKeyboard) set(in.keyboard);
  if (mask & kInputDeviceControllers)
    for (IDirectInputDevice8A* c : in.controllers) set(c);
}

// Returns 0 and leaves the last argument untouched, so the window procedure goes on to handle the
// message itself.
LRESULT InputMessageHook(HWND, UINT message, WPARAM wParam, LPARAM lParam, int*) {
  switch (message) {
    case WM_ACTIVATE: {
      // A minimised window's activation carries a flag in the high word and
      // counts as inactive.
      bool active = wParam == WA_ACTIVE || wParam == WA_CLICKACTIVE;
      // The user may have changed the pointer settings while another program was active.
      if (in.mouse) ReadMouseSettings();
      SetDevicesAcquired(kInputDeviceAll, active ? 1 : 0);
      break;
    }
    case WM_ENTERMENULOOP:
    case WM_ENTERSIZEMOVE:
      // Menus and window dragging need the system's own mouse and keyboard handling, so the
      // devices are given up until the loop ends.
      SetDevicesAcquired(kInputDeviceAll, 0);
      break;
    case WM_EXITMENULOOP:
    case WM_EXITSIZEMOVE: {
      HWND main = InputWindow();
      bool foreground = main && GetActiveWindow() == main && !IsIconic(main);
      // Sent through the queue, so the change happens after the current message is done. If the
      // window is no longer active or is minimised, the 0 releases the devices instead.
      PostMessageA(main, kInputMessageAcquireAll, 0, foreground ? 1 : 0);
      break;
    }
    case kInputMessageAcquireMouse:
      SetDevicesAcquired(kInputDeviceMouse, lParam != 0);
      break;
    case kInputMessageAcquireAll:
      SetDevicesAcquired(kInputDeviceAll, lParam != 0);
      break;
    default:
      break;
  }
  return 0;
}
