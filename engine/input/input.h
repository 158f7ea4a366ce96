// Input: devices, key codes, key state and the typed-character queue.
//
// KeyCode values run from 0 to 511: a printable key is the character it
// gives without Shift on a United States layout (letters as capitals),
// Backspace, Tab, Enter, Esc and Space are 8, 9, 13, 27 and 32, and the other
// keys have codes from 0x100. Each key, each mouse button and each controller
// button has a KeyState byte: KeyStateDown (held at the last poll) and
// KeyStateChanged (the held bit changed at the last poll). The game polls
// once per logic step (PollInputDevices, through UpdateEngineFrame) and then
// asks. Main thread only.
//
// Input sits below the application layer and never calls it. What it needs
// from the program (the window its devices cooperate with and its messages
// go to, the program instance, whether the display is a window on the
// desktop) is handed in with SetInputImports before InitInput; the
// application layer does that when it pre-initialises, a test with its own
// window. Without imports input has no window and no instance and reads the
// mouse through DirectInput. Graphics' screen reaches input through
// SetInputGraphicsScreen, which the application layer calls when graphics
// reports a change.
#pragma once

#include <cstdint>

#include "platform/win32.h"

typedef uint16_t KeyCode;

enum : KeyCode {
  kKeyInsert = 0x101,
  kKeyDelete = 0x102,
  kKeyHome = 0x103,
  kKeyEnd = 0x104,
  kKeyPageUp = 0x105,
  kKeyPageDown = 0x106,
  kKeyLeft = 0x108,
  kKeyUp = 0x109,
  kKeyRight = 0x10A,
  kKeyDown = 0x10B,
  kKeyLeftShift = 0x120,
  kKeyRightShift = 0x121,
  kKeyLeftControl = 0x122,
  kKeyRightControl = 0x123,
  kKeyNumPadEnter = 0x140,
  kKeyNone = 0xFFFF,
};

constexpr int kKeyCodeCount = 512;

enum KeyState : uint8_t {
  KeyStateDown = 0x01,
  KeyStateChanged = 0x02,
};

struct KeyCodeTable {
  KeyCode codes[256];
  KeyCode operator[](unsigned index) const { return codes[index & 0xFF]; }
};

// KeyCode of each Windows virtual key and of each DirectInput key (set-1
// scan code); kKeyNone where there is no key.
extern const KeyCodeTable VkToKeyCode;
extern const KeyCodeTable DikToKeyCode;

// The key's name; a one-character string for 33 to 126; else "".
[[nodiscard]] const char* GetKeyName(KeyCode code);

// InitInput flags: the devices to open, and each one's cooperative level
// (exclusive or shared; foreground only or also in the background).
enum InputInitFlags : int {
  kInputKeyboard = 0x001,
  kInputMouse = 0x002,
  kInputControllers = 0x004,
  kInputKeyboardExclusive = 0x008,
  kInputKeyboardForeground = 0x010,
  kInputMouseExclusive = 0x020,
  kInputMouseForeground = 0x040,
  kInputControllersExclusive = 0x080,
  kInputControllersForeground = 0x100,
};

enum InputError : int32_t {
  kInputNotStarted = -1,
  kInputAlreadyStarted = -2,
  kInputNoDirectInput = -4,
  kInputNoControllerDevice = -7,
  kInputBadController = -8,
  kInputNoCapabilities = -11,
  kInputKeyboardDevice = -12,
  kInputKeyboardFormat = -13,
  kInputKeyboardCooperation = -14,
  kInputMouseDevice = -17,
  kInputMouseFormat = -18,
  kInputMouseCooperation = -19,
  kInputMouseEvent = -20,
  kInputMouseNotification = -21,
  kInputMouseProperties = -22,
  kInputNoLibrary = -28,
  kInputNoEntryPoint = -29,
};

constexpr int kMaxControllers = 10;

// The joystick state of one controller (80 bytes); buttons hold KeyState bits.
struct ControllerState {
  int32_t x, y, z;
  int32_t rotX, rotY, rotZ;
  int32_t sliders[2];
  uint32_t pov[4];
  uint8_t buttons[32];
};
static_assert(sizeof(ControllerState) == 80, "controller state is 80 bytes");

struct ControllerInfo {
  char name[64];
  int32_t attached;
  int32_t axes;
  int32_t buttons;
  int32_t povs;
};

// What input asks of the program that starts it; every entry may be null.
struct InputImports {
  // The window the devices cooperate with and acquisition messages go to;
  // asked whenever input uses it.
  HWND (*GetWindow)();
  // The program instance DirectInput is created for.
  HINSTANCE (*GetInstance)();
  // 1 when the program's display is a window on the desktop: the mouse then
  // follows the system cursor. Asked when input starts.
  int (*IsDisplayWindowed)();
};

// Keeps a copy of the record; null forgets every entry.
void SetInputImports(const InputImports* imports);

// 0 or an InputError.
[[nodiscard]] int InitInput(int flags);
void ShutdownInput();
[[nodiscard]] int GetInputError();

[[nodiscard]] int IsKeyDown(KeyCode code);
[[nodiscard]] int IsKeyChanged(KeyCode code);

[[nodiscard]] int GetMouseX();
[[nodiscard]] int GetMouseY();
[[nodiscard]] int GetMouseDeltaX();
[[nodiscard]] int GetMouseDeltaY();
// Buttons 1 to 4.
[[nodiscard]] int IsMouseButtonDown(int button);
[[nodiscard]] int IsMouseButtonChanged(int button);
[[nodiscard]] int GetMouseButtons();
// Clamped into the clip rectangle; 0.
int SetMousePosition(int x, int y);
// Right and bottom are exclusive; the corners are ordered and kept on the
// screen; 0.
int SetMouseClipRect(int left, int top, int right, int bottom);
int SetMouseRect(const RECT* rect);
// Graphics' screen when it opens (windowed 1 for a window) and 0 x 0 when
// it closes, passed on by the application layer; the mouse is kept on that
// screen, else on the desktop.
void SetInputGraphicsScreen(int width, int height, int windowed);

// Controllers 1 to the count; 0 when not started or out of range.
[[nodiscard]] int32_t GetControllerX(int controller);
[[nodiscard]] int32_t GetControllerY(int controller);
[[nodiscard]] int32_t GetControllerZ(int controller);
[[nodiscard]] int32_t GetControllerRotX(int controller);
[[nodiscard]] int32_t GetControllerRotY(int controller);
[[nodiscard]] int32_t GetControllerRotZ(int controller);
[[nodiscard]] int32_t GetControllerSlider(int controller, int slider);  // 1 or 2
[[nodiscard]] uint32_t GetControllerPOV(int controller, int pov);       // 1 to 4
[[nodiscard]] int IsControllerButtonDown(int controller, int button);   // 1 to 32
[[nodiscard]] uint32_t GetControllerButtons(int controller);
// 0, or kInputNotStarted, kInputBadController, kInputNoControllerDevice or
// kInputNoCapabilities; the record (may be null) is zeroed first.
[[nodiscard]] int GetControllerInfo(int controller, ControllerInfo* info);

void PollKeyboard();
void PollControllers();
void PollMouse();
// The keyboard, then the controllers, then the mouse.
void PollInputDevices();

// The input module's message hook: acquires and releases the devices on
// activation, menu and size-move loops; never stops the chain.
LRESULT InputMessageHook(HWND window, UINT message, WPARAM wParam, LPARAM lParam, int* continueFlag);
// SetDevicesAcquired's device mask.
enum InputDeviceMask : int {
  kInputDeviceMouse = 1,
  kInputDeviceKeyboard = 2,
  kInputDeviceControllers = 4,  // every controller
  kInputDeviceAll = kInputDeviceMouse | kInputDeviceKeyboard | kInputDeviceControllers,
};
void SetDevicesAcquired(int deviceMask, int acquire);

// Private messages the hook takes: acquire the mouse, or all devices
// (lParam not 0), else release.
constexpr UINT kInputMessageAcquireMouse = 2025;
constexpr UINT kInputMessageAcquireAll = 2026;

// The typed-character queue: 128 entries, entry 0 the character of the
// current logic step (0 = none).
void PushTypedChar(uint16_t character);
void PopTypedChar();
[[nodiscard]] uint16_t GetLastKeyChar();
