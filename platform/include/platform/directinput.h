// DirectInput 8 as the engine's input module uses it: the keyboard by scan
// code, the mouse as relative motion and buttons, game controllers.
//
// Rules of this interface:
// - DIK key codes are set-1 scan codes; keys with the E0 prefix add 0x80.
// - Devices follow the window they were given: a foreground device is
//   acquired only while that window is active and not minimised, and is
//   lost (DIERR_INPUTLOST at the next read) when the window loses focus.
//   A device that is not acquired reads DIERR_NOTACQUIRED.
// - The keyboard and mouse read what the event source has produced so far;
//   buffered mouse data holds the events that came while it was acquired.
// - Everything here belongs to the main thread.
#pragma once

#include <cstdint>

#include "platform/win32.h"

struct GUID {
  uint32_t Data1;
  uint16_t Data2;
  uint16_t Data3;
  uint8_t Data4[8];
};

extern const GUID GUID_SysKeyboard;
extern const GUID GUID_SysMouse;
extern const GUID IID_IDirectInput8A;

#define DIRECTINPUT_VERSION 0x0800

// ---- results ----------------------------------------------------------------
#define DI_OK S_OK
#define DI_NOEFFECT S_FALSE
#define DI_BUFFEROVERFLOW S_FALSE
#define DIERR_OTHERAPPHASPRIO ((HRESULT)0x80070005u)
#define DIERR_NOTACQUIRED ((HRESULT)0x8007000Cu)
#define DIERR_OUTOFMEMORY ((HRESULT)0x8007000Eu)
#define DIERR_INPUTLOST ((HRESULT)0x8007001Eu)
#define DIERR_INVALIDPARAM ((HRESULT)0x80070057u)
#define DIERR_UNSUPPORTED ((HRESULT)0x80004001u)
#define DIERR_NOTINITIALIZED ((HRESULT)0x80070015u)
#define DIERR_DEVICENOTREG ((HRESULT)0x80040154u)
#define DIERR_ACQUIRED ((HRESULT)0x800700AAu)
#define DIERR_NOTBUFFERED ((HRESULT)0x80040207u)
#define DIERR_NOINTERFACE ((HRESULT)0x80004002u)
#define DIERR_OLDDIRECTINPUTVERSION ((HRESULT)0x8007047Eu)
#define DIERR_BETADIRECTINPUTVERSION ((HRESULT)0x80070481u)

// ---- cooperative levels -----------------------------------------------------
#define DISCL_EXCLUSIVE 0x00000001u
#define DISCL_NONEXCLUSIVE 0x00000002u
#define DISCL_FOREGROUND 0x00000004u
#define DISCL_BACKGROUND 0x00000008u
#define DISCL_NOWINKEY 0x00000010u

// ---- data formats -----------------------------------------------------------
struct DIDATAFORMAT {
  DWORD dwSize;
  DWORD dwFlags;
  DWORD dwDataSize;  // bytes of device state
};
extern const DIDATAFORMAT c_dfDIKeyboard;  // 256 key bytes, bit 7 pressed
extern const DIDATAFORMAT c_dfDIMouse;     // DIMOUSESTATE
extern const DIDATAFORMAT c_dfDIJoystick;  // DIJOYSTATE

struct DIMOUSESTATE {
  LONG lX;
  LONG lY;
  LONG lZ;
  BYTE rgbButtons[4];
};

struct DIJOYSTATE {
  LONG lX, lY, lZ;
  LONG lRx, lRy, lRz;
  LONG rglSlider[2];
  DWORD rgdwPOV[4];  // hundredths of a degree clockwise from up; 0xFFFFFFFF centred
  BYTE rgbButtons[32];
};
static_assert(sizeof(DIJOYSTATE) == 80, "joystick state is 80 bytes");

// Offsets of DIMOUSESTATE fields, as buffered data names them.
#define DIMOFS_X 0u
#define DIMOFS_Y 4u
#define DIMOFS_Z 8u
#define DIMOFS_BUTTON0 12u
#define DIMOFS_BUTTON1 13u
#define DIMOFS_BUTTON2 14u
#define DIMOFS_BUTTON3 15u
// Offsets of DIJOYSTATE fields.
#define DIJOFS_X 0u
#define DIJOFS_Y 4u
#define DIJOFS_Z 8u
#define DIJOFS_RX 12u
#define DIJOFS_RY 16u
#define DIJOFS_RZ 20u

struct DIDEVICEOBJECTDATA {
  DWORD dwOfs;
  DWORD dwData;
  DWORD dwTimeStamp;
  DWORD dwSequence;
  uintptr_t uAppData;
};

// ---- properties -------------------------------------------------------------
#define DIPROP_BUFFERSIZE 1u
#define DIPROP_AXISMODE 2u
#define DIPROP_RANGE 4u
#define DIPROP_DEADZONE 5u
#define DIPROP_SATURATION 6u

#define DIPH_DEVICE 0u
#define DIPH_BYOFFSET 1u

#define DIPROPAXISMODE_ABS 0u
#define DIPROPAXISMODE_REL 1u

struct DIPROPHEADER {
  DWORD dwSize;
  DWORD dwHeaderSize;
  DWORD dwObj;  // an offset with DIPH_BYOFFSET, 0 for the device
  DWORD dwHow;
};
struct DIPROPDWORD {
  DIPROPHEADER diph;
  DWORD dwData;
};
struct DIPROPRANGE {
  DIPROPHEADER diph;
  LONG lMin;
  LONG lMax;
};

// ---- devices ----------------------------------------------------------------
#define DI8DEVCLASS_ALL 0u
#define DI8DEVCLASS_DEVICE 1u
#define DI8DEVCLASS_POINTER 2u
#define DI8DEVCLASS_KEYBOARD 3u
#define DI8DEVCLASS_GAMECTRL 4u
#define DIEDFL_ALLDEVICES 0x00000000u
#define DIEDFL_ATTACHEDONLY 0x00000001u
#define DIENUM_STOP 0
#define DIENUM_CONTINUE 1

#define DI8DEVTYPE_MOUSE 0x12u
#define DI8DEVTYPE_KEYBOARD 0x13u
#define DI8DEVTYPE_JOYSTICK 0x14u
#define DI8DEVTYPE_GAMEPAD 0x15u

struct DIDEVICEINSTANCEA {
  DWORD dwSize;
  GUID guidInstance;
  GUID guidProduct;
  DWORD dwDevType;
  char tszInstanceName[MAX_PATH];
  char tszProductName[MAX_PATH];
};

#define DIDC_ATTACHED 0x00000001u
struct DIDEVCAPS {
  DWORD dwSize;
  DWORD dwFlags;
  DWORD dwDevType;
  DWORD dwAxes;
  DWORD dwButtons;
  DWORD dwPOVs;
};

typedef BOOL (*LPDIENUMDEVICESCALLBACKA)(const DIDEVICEINSTANCEA* instance, void* context);

// A device. Made by IDirectInput8A::CreateDevice, ended by Release.
struct IDirectInputDevice8A {
  HRESULT SetDataFormat(const DIDATAFORMAT* format);
  HRESULT SetCooperativeLevel(HWND window, DWORD flags);
  // The event is set whenever new data arrives; 0 stops it.
  HRESULT SetEventNotification(HANDLE event);
  // property is one of DIPROP_*; header points at a DIPROPDWORD or DIPROPRANGE.
  HRESULT SetProperty(DWORD property, const DIPROPHEADER* header);
  HRESULT Acquire();
  HRESULT Unacquire();
  HRESULT Poll();
  HRESULT GetDeviceState(DWORD size, void* data);
  // Takes up to *count buffered events (or, with data null, discards them);
  // *count becomes the number taken. DI_BUFFEROVERFLOW when some were lost.
  HRESULT GetDeviceData(DWORD objectDataSize, DIDEVICEOBJECTDATA* data, DWORD* count, DWORD flags);
  HRESULT GetCapabilities(DIDEVCAPS* caps);
  uint32_t Release();

 protected:
  IDirectInputDevice8A() = default;
  ~IDirectInputDevice8A() = default;
};

// The DirectInput object.
struct IDirectInput8A {
  // GUID_SysKeyboard, GUID_SysMouse, or the guidInstance of an enumerated
  // controller.
  HRESULT CreateDevice(const GUID& guid, IDirectInputDevice8A** device, void* outer);
  HRESULT EnumDevices(DWORD deviceClass, LPDIENUMDEVICESCALLBACKA callback, void* context, DWORD flags);
  uint32_t Release();

 protected:
  IDirectInput8A() = default;
  ~IDirectInput8A() = default;
};

typedef HRESULT (*DirectInput8CreateProc)(HINSTANCE instance, DWORD version, const GUID& interfaceId, void** out,
                                          void* outer);

// The library: the handle is null when "DINPUT8.DLL" is not there; the entry
// is looked up by name ("DirectInput8Create") and may be missing too.
void* LoadDirectInputLibrary(const char* name);
DirectInput8CreateProc GetDirectInputEntry(void* library, const char* entryName);
void FreeDirectInputLibrary(void* library);

// The auto-reset event that mouse notification sets.
HANDLE CreateInputEvent();
// 1 and the event cleared when it was set, else 0.
int TakeInputEvent(HANDLE event);
void CloseInputEvent(HANDLE event);
