// The DirectInput object and its devices over SDL: the keyboard and mouse
// from the event watcher's state (input_state.cpp), controllers from SDL's
// joysticks and game controllers, acquisition from the window's activation.
#include <SDL.h>

#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <deque>
#include <mutex>
#include <vector>

#include "host_internal.h"
#include "input_host.h"
#include "platform/directinput.h"
#include "platform/hostctl.h"

const GUID GUID_SysKeyboard = {0x4B59424Bu, 0x5255, 0x4B44, {'K', 'E', 'Y', 'B', 'O', 'A', 'R', 'D'}};
const GUID GUID_SysMouse = {0x4553554Du, 0x5255, 0x4B44, {'M', 'O', 'U', 'S', 'E', 0, 0, 0}};
const GUID IID_IDirectInput8A = {0x38494E44u, 0x5255, 0x4B44, {'D', 'I', 'N', 'P', 'U', 'T', '8', 'A'}};

// SetDataFormat compares only the size in these tables, and GetDeviceState later demands exactly
// that many bytes from its caller: 256 for the keyboard, one byte per key.
const DIDATAFORMAT c_dfDIKeyboard = {sizeof(DIDATAFORMAT), 0, 256};
const DIDATAFORMAT c_dfDIMouse = {sizeof(DIDATAFORMAT), 0, sizeof(DIMOUSESTATE)};
const DIDATAFORMAT c_dfDIJoystick = {sizeof(DIDATAFORMAT), 1, sizeof(DIJOYSTATE)};

namespace {

constexpr uint16_t kControllerGuidMark = 0x534A;  // an enumerated controller's instance
constexpr int kAxes = 8;                          // x, y, z, rx, ry, rz, two sliders
constexpr int kMaxPovs = 4;
constexpr int kMaxButtons = 32;

// KindIndex turns these into 0, 1 and 2, the numbering HostFailDeviceReads takes.
enum class Kind { Keyboard, Mouse, Controller };

// An auto-reset flag standing behind a HANDLE. HostMouseDeviceEvent sets it and TakeInputEvent
// clears it, so several sets before one take count as a single signal.
struct InputEvent {
  // SetEventNotification refuses a handle whose object does not carry this value.
  uint32_t magic = 0x45564E54;
  std::atomic<bool> set{false};
};

// One struct serves all three kinds; the kind decides which of the later fields matter. The
// setters refuse to work while the device is acquired, so format, window, range and buffer size
// stay fixed during reads. A device sits in the shared list from CreateDevice to Release, and that
// is how mouse events find it.
struct Device : IDirectInputDevice8A {
  Kind kind = Kind::Keyboard;
  const DIDATAFORMAT* format = nullptr;
  HWND window = nullptr;
  DWORD coop = 0;
  bool acquired = false;
  // Not owned: the event belongs to whoever made it, and CloseInputEvent clears this pointer in
  // every listed device.
  InputEvent* event = nullptr;
  // Counted in entries, not bytes. Zero means unbuffered, and GetDeviceData then refuses to read.
  DWORD bufferSize = 0;
  DWORD axisMode = DIPROPAXISMODE_ABS;
  // mouse
  std::deque<DIDEVICEOBJECTDATA> buffer;
  bool overflow = false;
  // Number of the last buffered entry. It goes up only when an entry is stored, so lost events
  // leave no gap.
  DWORD sequence = 0;
  // Running state kept by HostMouseDeviceEvent: motion adds up here until a relative read zeroes
  // it, while buttons hold their last value.
  DIMOUSESTATE mouse{};
  // controller
  SDL_Joystick* joystick = nullptr;
  // Set only for devices SDL knows as game controllers. The joystick pointer is then borrowed from
  // the pad and must not be closed by itself.
  SDL_GameController* pad = nullptr;
  LONG rangeMin[kAxes], rangeMax[kAxes];
  DWORD deadZone[kAxes], saturation[kAxes];

  // With these defaults ScaleAxis is a straight line from the full raw travel to 0..65535, so a
  // centred stick at raw 0 reads 32768 (32767.5 rounded).
  Device() {
    for (int i = 0; i < kAxes; ++i) {
      rangeMin[i] = 0;
      rangeMax[i] = 65535;
      deadZone[i] = 0;
      saturation[i] = 10000;
    }
  }
  ~Device() = default;
};

struct DirectInputObject : IDirectInput8A {
  ~DirectInputObject() = default;
};

// State shared by every DirectInput object and device. The mutex is not recursive, so
// LoseIfBackground and CheckReadable, which take it themselves, must be called before a caller
// locks it.
struct DiState {
  std::mutex lock;  // the device list and the mouse buffers
  std::vector<Device*> devices;
  std::atomic<uint64_t> polls[2] = {};  // successful reads by HostPollKind
  // Live DirectInput objects. When the count falls to zero, Release stops the joystick subsystems.
  int objects = 0;
  // 0 means no library, 1 a library that loads but lacks its entry point, 2 a working one.
  int availability = 2;
  // Reads still to fail for each kind, indexed by KindIndex and used up by CheckReadable.
  int failReads[3] = {};
  bool joysticksStarted = false;
};

DiState& Di() {
  static DiState state;
  return state;
}

Device* Self(IDirectInputDevice8A* d) { return static_cast<Device*>(d); }

int KindIndex(Kind k) { return k == Kind::Keyboard ? 0 : k == Kind::Mouse ? 1 : 2; }

// SDL counts subsystem starts, so each success here must be matched by one SDL_QuitSubSystem.
// DirectInput objects share a single start, while each virtual controller holds its own.
bool StartJoysticks() {
  if (!HostIsMainThread()) return false;
  return SDL_InitSubSystem(SDL_INIT_JOYSTICK | SDL_INIT_GAMECONTROLLER) == 0;
}

bool WindowAllowsForeground(HWND window) {
  return window && GetActiveWindow() == window && !IsIconic(window);
}

// A foreground device is lost as soon as its window is no longer active.
bool LoseIfBackground(Device* d) {
  // A background device, or one whose cooperative level was never set, has no foreground flag and
  // is never lost here. True comes back only from the call that drops the device; later calls find
  // it unacquired and return false.
  if (!d->acquired || !(d->coop & DISCL_FOREGROUND) || WindowAllowsForeground(d->window)) return false;
  std::lock_guard<std::mutex> guard(Di().lock);
  d->acquired = false;
  d->buffer.clear();
  return true;
}

// Common checks of a read: lost, not acquired, or failing by test control.
HRESULT CheckReadable(Device* d) {
  if (LoseIfBackground(d)) return DIERR_INPUTLOST;
  if (!d->acquired) return DIERR_NOTACQUIRED;
  // The count goes down only for reads that would otherwise have worked. With a count of 2, the
  // first read returns DIERR_INPUTLOST, a second without Acquire returns DIERR_NOTACQUIRED and
  // leaves the count at 1, and the first read after Acquire fails again.
  int& fail = Di().failReads[KindIndex(d->kind)];
  if (fail > 0) {
    --fail;
    std::lock_guard<std::mutex> guard(Di().lock);
    d->acquired = false;
    d->buffer.clear();
    return DIERR_INPUTLOST;
  }
  return DI_OK;
}

// Maps a raw SDL axis value to the device's range through its dead zone and saturation. With range
// -1000..1000, dead zone 1000 and saturation 9000, raw 16384 is about 0.5 of the travel, (0.5 -
// 0.1) / (0.9 - 0.1) gives 0.5, and the result is 500.
LONG ScaleAxis(const Device* d, int axis, int raw) {
  // The raw range is lopsided, -32768..32767, so each side has its own divisor and both ends reach
  // exactly 1.
  double n = raw < 0 ? raw / 32768.0 : raw / 32767.0;
  double magnitude = std::fabs(n);
  double zone = d->deadZone[axis] / 10000.0;
  double full = d->saturation[axis] / 10000.0;
  double out;
  // The dead zone is tested first, so a dead zone of 10000 holds the axis at its centre whatever
  // the saturation.
  if (magnitude <= zone) {
    out = 0;
  } else if (magnitude >= full || full <= zone) {
    // Also taken when saturation does not exceed the dead zone. The axis then jumps from centre to
    // full, and the division below never sees a zero or negative span.
    out = 1;
  } else {
    out = (magnitude - zone) / (full - zone);
  }
  if (n < 0) out = -out;
  // Worked out in double because the sum or difference of two extreme LONG limits could overflow.
  double mid = (double(d->rangeMin[axis]) + double(d->rangeMax[axis])) / 2.0;
  double half = (double(d->rangeMax[axis]) - double(d->rangeMin[axis])) / 2.0;
  return LONG(std::lround(mid + out * half));
}

// Directions are hundredths of a degree clockwise from up. Anything else, such as a centred hat or
// up and down pressed together, reads as all ones, the centred value.
DWORD PovFromHat(Uint8 hat) {
  switch (hat) {
    case SDL_HAT_UP: return 0;
    case SDL_HAT_RIGHTUP: return 4500;
    case SDL_HAT_RIGHT: return 9000;
    case SDL_HAT_RIGHTDOWN: return 13500;
    case SDL_HAT_DOWN: return 18000;
    case SDL_HAT_LEFTDOWN: return 22500;
    case SDL_HAT_LEFT: return 27000;
    case SDL_HAT_LEFTUP: return 31500;
    default: return 0xFFFFFFFFu;
  }
}

// The classic layout of a game pad as a joystick: sticks on x/y and rx/ry,
// the triggers sharing z, the face and shoulder buttons first.
constexpr SDL_GameControllerButton kPadButtons[] = {
    SDL_CONTROLLER_BUTTON_A,         SDL_CONTROLLER_BUTTON_B,          SDL_CONTROLLER_BUTTON_X,
    SDL_CONTROLLER_BUTTON_Y,         SDL_CONTROLLER_BUTTON_LEFTSHOULDER, SDL_CONTROLLER_BUTTON_RIGHTSHOULDER,
    SDL_CONTROLLER_BUTTON_BACK,      SDL_CONTROLLER_BUTTON_START,      SDL_CONTROLLER_BUTTON_LEFTSTICK,
    SDL_CONTROLLER_BUTTON_RIGHTSTICK, SDL_CONTROLLER_BUTTON_GUIDE,
};

// Fills the whole state from what SDL last recorded. It does not refresh SDL itself; Poll does
// that. Controls the device lacks read as centred axes, released buttons and centred hats.
void ReadController(Device* d, DIJOYSTATE* s) {
  std::memset(s, 0, sizeof *s);
  int raw[kAxes] = {};
  int povs = 0;
  if (d->pad) {
    raw[0] = SDL_GameControllerGetAxis(d->pad, SDL_CONTROLLER_AXIS_LEFTX);
    raw[1] = SDL_GameControllerGetAxis(d->pad, SDL_CONTROLLER_AXIS_LEFTY);
    // Each trigger runs from 0 to 32767, so the left one pushes z up, the right one pushes it
    // down, and both fully pulled cancel to 0.
    int z = int(SDL_GameControllerGetAxis(d->pad, SDL_CONTROLLER_AXIS_TRIGGERLEFT)) -
            int(SDL_GameControllerGetAxis(d->pad, SDL_CONTROLLER_AXIS_TRIGGERRIGHT));
    raw[2] = z < -32768 ? -32768 : z > 32767 ? 32767 : z;
    raw[3] = SDL_GameControllerGetAxis(d->pad, SDL_CONTROLLER_AXIS_RIGHTX);
    raw[4] = SDL_GameControllerGetAxis(d->pad, SDL_CONTROLLER_AXIS_RIGHTY);
    for (size_t i = 0; i < sizeof kPadButtons / sizeof kPadButtons[0]; ++i)
      s->rgbButtons[i] = SDL_GameControllerGetButton(d->pad, kPadButtons[i]) ? 0x80 : 0;
    // The four pad buttons are folded into an SDL hat value so that pads and plain joysticks share
    // PovFromHat. Up and right together give 4500.
    Uint8 hat = 0;
    if (SDL_GameControllerGetButton(d->pad, SDL_CONTROLLER_BUTTON_DPAD_UP)) hat |= SDL_HAT_UP;
    if (SDL_GameControllerGetButton(d->pad, SDL_CONTROLLER_BUTTON_DPAD_RIGHT)) hat |= SDL_HAT_RIGHT;
    if (SDL_GameControllerGetButton(d->pad, SDL_CONTROLLER_BUTTON_DPAD_DOWN)) hat |= SDL_HAT_DOWN;
    if (SDL_GameControllerGetButton(d->pad, SDL_CONTROLLER_BUTTON_DPAD_LEFT)) hat |= SDL_HAT_LEFT;
    s->rgdwPOV[0] = PovFromHat(hat);
    povs = 1;
  } else if (d->joystick) {
    int axes = SDL_JoystickNumAxes(d->joystick);
    for (int i = 0; i < kAxes && i < axes; ++i) raw[i] = SDL_JoystickGetAxis(d->joystick, i);
    int buttons = SDL_JoystickNumButtons(d->joystick);
    for (int i = 0; i < kMaxButtons && i < buttons; ++i)
      s->rgbButtons[i] = SDL_JoystickGetButton(d->joystick, i) ? 0x80 : 0;
    povs = SDL_JoystickNumHats(d->joystick);
    for (int i = 0; i < kMaxPovs && i < povs; ++i) s->rgdwPOV[i] = PovFromHat(SDL_JoystickGetHat(d->joystick, i));
  }
  // Zero would mean "up", so hats that do not exist must be set to centred after the memset.
  for (int i = povs; i < kMaxPovs; ++i) s->rgdwPOV[i] = 0xFFFFFFFFu;
  LONG* axisOut[kAxes] = {&s->lX, &s->lY, &s->lZ, &s->lRx, &s->lRy, &s->lRz, &s->rglSlider[0], &s->rglSlider[1]};
  // Axes never read still go through the scaling: their raw 0 becomes the middle of the range, not
  // 0.
  for (int i = 0; i < kAxes; ++i) *axisOut[i] = ScaleAxis(d, i, raw[i]);
}

// The entry point handed out by GetDirectInputEntry. It accepts one version and one interface, and
// clears the result before the remaining checks so that a failed call leaves a null pointer.
HRESULT CreateDirectInput(HINSTANCE, DWORD version, const GUID& interfaceId, void** out, void* outer) {
  if (!out) return DIERR_INVALIDPARAM;
  *out = nullptr;
  if (outer) return DIERR_NOINTERFACE;
  if (version < DIRECTINPUT_VERSION) return DIERR_OLDDIRECTINPUTVERSION;
  if (version > DIRECTINPUT_VERSION) return DIERR_BETADIRECTINPUTVERSION;
  if (std::memcmp(&interfaceId, &IID_IDirectInput8A, sizeof(GUID)) != 0) return DIERR_NOINTERFACE;
  DiState& s = Di();
  HostWatchInputEvents();
  // Failure is not an error: the object then works with keyboard and mouse only, and the next
  // object created tries again.
  if (!s.joysticksStarted) s.joysticksStarted = StartJoysticks();
  ++s.objects;
  *out = static_cast<IDirectInput8A*>(new DirectInputObject);
  return DI_OK;
}

// Only its address matters: it gives LoadDirectInputLibrary a unique non-null handle that
// GetDirectInputEntry can recognise. Nothing is allocated, so freeing the library has nothing to
// do.
char dinputLibrary;  // the stand-in library's handle

bool GuidEquals(const GUID& a, const GUID& b) { return std::memcmp(&a, &b, sizeof(GUID)) == 0; }

void FillControllerInstance(int index, DIDEVICEINSTANCEA* info) {
  std::memset(info, 0, sizeof *info);
  info->dwSize = sizeof *info;
  // The instance id goes into Data1 because SDL's device index shifts as controllers come and go,
  // while the id stays with the controller. CreateDevice recognises the mark in Data2 and looks
  // the id up again.
  info->guidInstance = {uint32_t(SDL_JoystickGetDeviceInstanceID(index)), kControllerGuidMark, 0, {}};
  SDL_JoystickGUID product = SDL_JoystickGetDeviceGUID(index);
  std::memcpy(&info->guidProduct, product.data, sizeof(GUID));
  info->dwDevType = SDL_IsGameController(index) ? DI8DEVTYPE_GAMEPAD : DI8DEVTYPE_JOYSTICK;
  const char* name = SDL_IsGameController(index) ? SDL_GameControllerNameForIndex(index) : SDL_JoystickNameForIndex(index);
  // SDL's names are UTF-8 and may be null; the structure holds CP1252 text. snprintf cuts long
  // names to fit and keeps the terminator.
  std::string text = HostCp1252FromUtf8(name ? name : "");
  std::snprintf(info->tszInstanceName, sizeof info->tszInstanceName, "%s", text.c_str());
  std::snprintf(info->tszProductName, sizeof info->tszProductName, "%s", text.c_str());
}

}  // namespace

// ---- library ----------------------------------------------------------------

void* LoadDirectInputLibrary(const char* name) {
  if (!name || strcasecmp(name, "DINPUT8.DLL") != 0 || Di().availability < 1) return nullptr;
  return &dinputLibrary;
}

DirectInput8CreateProc GetDirectInputEntry(void* library, const char* entryName) {
  if (library != &dinputLibrary || !entryName || Di().availability < 2) return nullptr;
  return std::strcmp(entryName, "DirectInput8Create") == 0 ? CreateDirectInput : nullptr;
}

void FreeDirectInputLibrary(void*) {}

void HostSetDirectInputLibrary(int availability) { Di().availability = availability; }

void HostFailDeviceReads(int kind, int count) {
  if (kind >= 0 && kind < 3) Di().failReads[kind] = count < 0 ? 0 : count;
}

// ---- events -----------------------------------------------------------------

HANDLE CreateInputEvent() { return new InputEvent; }

// The exchange reads and clears in one step, so a signal arriving at the same moment is either
// returned now or kept for the next call.
int TakeInputEvent(HANDLE event) {
  InputEvent* e = static_cast<InputEvent*>(event);
  return e && e->set.exchange(false) ? 1 : 0;
}

void CloseInputEvent(HANDLE event) {
  InputEvent* e = static_cast<InputEvent*>(event);
  if (!e) return;
  DiState& s = Di();
  // HostMouseDeviceEvent signals events under this same lock, so once the pointers are cleared
  // here no device can touch the event after its deletion.
  std::lock_guard<std::mutex> guard(s.lock);
  for (Device* d : s.devices)
    if (d->event == e) d->event = nullptr;
  delete e;
}

// ---- the DirectInput object ---------------------------------------------------

HRESULT IDirectInput8A::CreateDevice(const GUID& guid, IDirectInputDevice8A** out, void* outer) {
  if (!out) return DIERR_INVALIDPARAM;
  *out = nullptr;
  if (outer) return DIERR_NOINTERFACE;
  Device* d = new Device;
  if (GuidEquals(guid, GUID_SysKeyboard)) {
    d->kind = Kind::Keyboard;
  } else if (GuidEquals(guid, GUID_SysMouse)) {
    d->kind = Kind::Mouse;
    // Mice start out relative, so each read of the state reports the motion since the one before.
    // DIPROP_AXISMODE can change this.
    d->axisMode = DIPROPAXISMODE_REL;
  } else if (guid.Data2 == kControllerGuidMark && Di().joysticksStarted && HostIsMainThread()) {
    d->kind = Kind::Controller;
    int count = SDL_NumJoysticks();
    for (int i = 0; i < count; ++i) {
      // The controller may have been unplugged since it was enumerated. No id matches then, the
      // joystick stays null, and the call fails below.
      if (uint32_t(SDL_JoystickGetDeviceInstanceID(i)) != guid.Data1) continue;
      if (SDL_IsGameController(i)) {
        d->pad = SDL_GameControllerOpen(i);
        if (d->pad) d->joystick = SDL_GameControllerGetJoystick(d->pad);
      } else {
        d->joystick = SDL_JoystickOpen(i);
      }
      break;
    }
    if (!d->joystick) {
      delete d;
      return DIERR_DEVICENOTREG;
    }
  } else {
    delete d;
    return DIERR_DEVICENOTREG;
  }
  HostWatchInputEvents();
  {
    std::lock_guard<std::mutex> guard(Di().lock);
    Di().devices.push_back(d);
  }
  *out = d;
  return DI_OK;
}

// Reports keyboard, mouse and then controllers, filtered by class. A callback that stops the
// listing still yields DI_OK. The same info structure is refilled for every callback, so a
// callback must copy what it wants to keep.
HRESULT IDirectInput8A::EnumDevices(DWORD deviceClass, LPDIENUMDEVICESCALLBACKA callback, void* context, DWORD) {
  if (!callback) return DIERR_INVALIDPARAM;
  DIDEVICEINSTANCEA info;
  auto system = [&](const GUID& guid, DWORD type, const char* name) {
    std::memset(&info, 0, sizeof info);
    info.dwSize = sizeof info;
    info.guidInstance = guid;
    info.guidProduct = guid;
    info.dwDevType = type;
    std::snprintf(info.tszInstanceName, sizeof info.tszInstanceName, "%s", name);
    std::snprintf(info.tszProductName, sizeof info.tszProductName, "%s", name);
    return callback(&info, context) != DIENUM_STOP;
  };
  if (deviceClass == DI8DEVCLASS_ALL || deviceClass == DI8DEVCLASS_KEYBOARD)
    if (!system(GUID_SysKeyboard, DI8DEVTYPE_KEYBOARD, "Keyboard")) return DI_OK;
  if (deviceClass == DI8DEVCLASS_ALL || deviceClass == DI8DEVCLASS_POINTER)
    if (!system(GUID_SysMouse, DI8DEVTYPE_MOUSE, "Mouse")) return DI_OK;
  if (deviceClass != DI8DEVCLASS_ALL && deviceClass != DI8DEVCLASS_GAMECTRL) return DI_OK;
  // Without started joysticks, or off the main thread, the list simply ends after the system
  // devices.
  if (!Di().joysticksStarted || !HostIsMainThread()) return DI_OK;
  // Only attached devices are listed: SDL drops the others.
  int count = SDL_NumJoysticks();
  for (int i = 0; i < count; ++i) {
    FillControllerInstance(i, &info);
    if (callback(&info, context) == DIENUM_STOP) break;
  }
  return DI_OK;
}

// No reference count is kept: the first Release destroys the object. Devices it created are not
// touched and need their own Release.
uint32_t IDirectInput8A::Release() {
  DiState& s = Di();
  delete static_cast<DirectInputObject*>(this);
  if (--s.objects == 0 && s.joysticksStarted && HostIsMainThread()) {
    SDL_QuitSubSystem(SDL_INIT_JOYSTICK | SDL_INIT_GAMECONTROLLER);
    s.joysticksStarted = false;
  }
  return 0;
}

// ---- devices ----------------------------------------------------------------

HRESULT IDirectInputDevice8A::SetDataFormat(const DIDATAFORMAT* format) {
  Device* d = Self(this);
  if (!format) return DIERR_INVALIDPARAM;
  if (d->acquired) return DIERR_ACQUIRED;
  const DIDATAFORMAT* expected = d->kind == Kind::Keyboard ? &c_dfDIKeyboard
                                 : d->kind == Kind::Mouse  ? &c_dfDIMouse
                                                           : &c_dfDIJoystick;
  if (format->dwDataSize != expected->dwDataSize) return DIERR_INVALIDPARAM;
  // Points at the static table rather than the caller's structure, so the caller's need not
  // outlive this call.
  d->format = expected;
  return DI_OK;
}

HRESULT IDirectInputDevice8A::SetCooperativeLevel(HWND window, DWORD flags) {
  Device* d = Self(this);
  bool exclusive = flags & DISCL_EXCLUSIVE, nonExclusive = flags & DISCL_NONEXCLUSIVE;
  bool foreground = flags & DISCL_FOREGROUND, background = flags & DISCL_BACKGROUND;
  // Exactly one flag of each pair is required; giving both or neither is refused.
  if (exclusive == nonExclusive || foreground == background) return DIERR_INVALIDPARAM;
  if (flags & ~DWORD(0x1F)) return DIERR_INVALIDPARAM;
  // Only a foreground device needs a window of this host, since its acquisition follows that
  // window's activation. A background device may pass null.
  if (foreground && !HostWindowFromHandle(window)) return DIERR_INVALIDPARAM;
  if (d->acquired) return DIERR_ACQUIRED;
  d->window = window;
  d->coop = flags;
  return DI_OK;
}

HRESULT IDirectInputDevice8A::SetEventNotification(HANDLE event) {
  Device* d = Self(this);
  InputEvent* e = static_cast<InputEvent*>(event);
  if (e && e->magic != 0x45564E54) return DIERR_INVALIDPARAM;
  if (d->acquired) return DIERR_ACQUIRED;
  std::lock_guard<std::mutex> guard(Di().lock);
  d->event = e;
  return DI_OK;
}

HRESULT IDirectInputDevice8A::SetProperty(DWORD property, const DIPROPHEADER* header) {
  Device* d = Self(this);
  if (!header || header->dwHeaderSize != sizeof(DIPROPHEADER)) return DIERR_INVALIDPARAM;
  if (d->acquired) return DIERR_ACQUIRED;
  // Axis properties name one axis by its DIJOYSTATE offset, or all of them.
  int first = 0, last = kAxes - 1;
  if (header->dwHow == DIPH_BYOFFSET) {
    // Each axis is a 4-byte LONG at the start of DIJOYSTATE, so offset 8 is axis 2, z. Offsets
    // from 32 on lie past the last slider.
    if (header->dwObj % 4 != 0 || header->dwObj / 4 >= DWORD(kAxes)) return DIERR_INVALIDPARAM;
    first = last = int(header->dwObj / 4);
  } else if (header->dwHow != DIPH_DEVICE || header->dwObj != 0) {
    return DIERR_INVALIDPARAM;
  }
  // Reads past the plain header, so a case must check dwSize before calling it.
  auto dword = [header]() { return reinterpret_cast<const DIPROPDWORD*>(header)->dwData; };
  switch (property) {
    case DIPROP_BUFFERSIZE:
      if (header->dwSize != sizeof(DIPROPDWORD) || header->dwHow != DIPH_DEVICE) return DIERR_INVALIDPARAM;
      d->bufferSize = dword();
      return DI_OK;
    case DIPROP_AXISMODE:
      if (header->dwSize != sizeof(DIPROPDWORD) || header->dwHow != DIPH_DEVICE) return DIERR_INVALIDPARAM;
      if (d->kind == Kind::Keyboard || dword() > DIPROPAXISMODE_REL) return DIERR_INVALIDPARAM;
      d->axisMode = dword();
      return DI_OK;
    case DIPROP_RANGE: {
      if (header->dwSize != sizeof(DIPROPRANGE) || d->kind != Kind::Controller) return DIERR_INVALIDPARAM;
      const DIPROPRANGE* r = reinterpret_cast<const DIPROPRANGE*>(header);
      // An empty or reversed range is refused, which keeps the half-width in ScaleAxis positive.
      if (r->lMin >= r->lMax) return DIERR_INVALIDPARAM;
      for (int i = first; i <= last; ++i) {
        d->rangeMin[i] = r->lMin;
        d->rangeMax[i] = r->lMax;
      }
      return DI_OK;
    }
    case DIPROP_DEADZONE:
    case DIPROP_SATURATION: {
      if (header->dwSize != sizeof(DIPROPDWORD) || d->kind != Kind::Controller) return DIERR_INVALIDPARAM;
      // Both values are ten-thousandths of the travel: 2500 means a quarter.
      if (dword() > 10000) return DIERR_INVALIDPARAM;
      for (int i = first; i <= last; ++i) (property == DIPROP_DEADZONE ? d->deadZone : d->saturation)[i] = dword();
      return DI_OK;
    }
    default:
      return DIERR_UNSUPPORTED;
  }
}

HRESULT IDirectInputDevice8A::Acquire() {
  Device* d = Self(this);
  if (!d->format) return DIERR_INVALIDPARAM;
  // Drops an acquisition whose window has since gone inactive. Without this the call would answer
  // S_FALSE, as if the device were still held.
  LoseIfBackground(d);
  if (d->acquired) return S_FALSE;
  if ((d->coop & DISCL_FOREGROUND) && !WindowAllowsForeground(d->window)) return DIERR_OTHERAPPHASPRIO;
  HostWatchInputEvents();
  std::lock_guard<std::mutex> guard(Di().lock);
  d->acquired = true;
  // Input from before the acquisition must not show up in the first read. Buttons start as
  // released too, so one already held down is seen only at its next event.
  d->buffer.clear();
  d->overflow = false;
  d->mouse = DIMOUSESTATE{};
  return DI_OK;
}

HRESULT IDirectInputDevice8A::Unacquire() {
  Device* d = Self(this);
  std::lock_guard<std::mutex> guard(Di().lock);
  if (!d->acquired) return DI_NOEFFECT;
  d->acquired = false;
  d->buffer.clear();
  return DI_OK;
}

HRESULT IDirectInputDevice8A::Poll() {
  Device* d = Self(this);
  if (LoseIfBackground(d)) return DIERR_INPUTLOST;
  if (!d->acquired) return DIERR_NOTACQUIRED;
  if (d->kind != Kind::Controller) return DI_NOEFFECT;
  // This brings SDL's joystick state up to date for the next GetDeviceState. Off the main thread
  // the call succeeds without refreshing anything.
  if (HostIsMainThread()) SDL_JoystickUpdate();
  return DI_OK;
}

HRESULT IDirectInputDevice8A::GetDeviceState(DWORD size, void* data) {
  Device* d = Self(this);
  if (!data || !d->format || size != d->format->dwDataSize) return DIERR_INVALIDPARAM;
  // Runs after the argument checks, so a malformed call does not use up a read that is set to
  // fail.
  if (HRESULT r = CheckReadable(d); r != DI_OK) return r;
  switch (d->kind) {
    case Kind::Keyboard:
      HostCopyKeyboardState(static_cast<uint8_t*>(data));
      HostCountInputPoll(kHostKeyboardPoll);
      break;
    case Kind::Mouse: {
      // Copying and clearing happen under one lock, so motion arriving in between is not lost.
      std::lock_guard<std::mutex> guard(Di().lock);
      std::memcpy(data, &d->mouse, sizeof d->mouse);
      // Relative axes report the motion since the last read.
      if (d->axisMode == DIPROPAXISMODE_REL) d->mouse.lX = d->mouse.lY = d->mouse.lZ = 0;
      HostCountInputPoll(kHostMousePoll);
      break;
    }
    case Kind::Controller:
      if (!HostIsMainThread()) return DIERR_INPUTLOST;
      ReadController(d, static_cast<DIJOYSTATE*>(data));
      break;
  }
  return DI_OK;
}

// Moves up to *count entries, oldest first, to the caller and puts the number taken in *count.
// With null data the entries are discarded instead, which empties the buffer.
HRESULT IDirectInputDevice8A::GetDeviceData(DWORD objectDataSize, DIDEVICEOBJECTDATA* data, DWORD* count, DWORD) {
  Device* d = Self(this);
  if (!count || (data && objectDataSize != sizeof(DIDEVICEOBJECTDATA))) return DIERR_INVALIDPARAM;
  if (d->bufferSize == 0) return DIERR_NOTBUFFERED;
  if (HRESULT r = CheckReadable(d); r != DI_OK) {
    *count = 0;
    return r;
  }
  std::lock_guard<std::mutex> guard(Di().lock);
  DWORD taken = 0;
  while (taken < *count && !d->buffer.empty()) {
    if (data) data[taken] = d->buffer.front();
    d->buffer.pop_front();
    ++taken;
  }
  *count = taken;
  if (d->kind == Kind::Mouse) HostCountInputPoll(kHostMousePoll);
  // Overflow is reported once and along with valid entries: with room for two, three events leave
  // the first two, the next call returns both with DI_BUFFEROVERFLOW, and the one after returns
  // DI_OK.
  bool lost = d->overflow;
  d->overflow = false;
  return lost ? DI_BUFFEROVERFLOW : DI_OK;
}

HRESULT IDirectInputDevice8A::GetCapabilities(DIDEVCAPS* caps) {
  Device* d = Self(this);
  if (!caps || caps->dwSize != sizeof(DIDEVCAPS)) return DIERR_INVALIDPARAM;
  caps->dwFlags = DIDC_ATTACHED;
  switch (d->kind) {
    case Kind::Keyboard:
      caps->dwDevType = DI8DEVTYPE_KEYBOARD;
      caps->dwAxes = 0;
      caps->dwButtons = 128;
      caps->dwPOVs = 0;
      break;
    case Kind::Mouse:
      caps->dwDevType = DI8DEVTYPE_MOUSE;
      caps->dwAxes = 3;
      caps->dwButtons = 4;
      caps->dwPOVs = 0;
      break;
    case Kind::Controller: {
      if (!HostIsMainThread()) return DIERR_INPUTLOST;
      // A controller unplugged after being opened still answers, but without the attached flag.
      if (!SDL_JoystickGetAttached(d->joystick)) caps->dwFlags = 0;
      if (d->pad) {
        caps->dwDevType = DI8DEVTYPE_GAMEPAD;
        // The five axes ReadController fills for a pad: two sticks and the shared trigger axis.
        caps->dwAxes = 5;
        caps->dwButtons = DWORD(sizeof kPadButtons / sizeof kPadButtons[0]);
        caps->dwPOVs = 1;
      } else {
        caps->dwDevType = DI8DEVTYPE_JOYSTICK;
        int axes = SDL_JoystickNumAxes(d->joystick), buttons = SDL_JoystickNumButtons(d->joystick);
        int hats = SDL_JoystickNumHats(d->joystick);
        // SDL reports failure as a negative count, which becomes 0. The upper limits match what
        // ReadController can deliver.
        caps->dwAxes = DWORD(axes < 0 ? 0 : axes > kAxes ? kAxes : axes);
        caps->dwButtons = DWORD(buttons < 0 ? 0 : buttons > kMaxButtons ? kMaxButtons : buttons);
        caps->dwPOVs = DWORD(hats < 0 ? 0 : hats > kMaxPovs ? kMaxPovs : hats);
      }
      break;
    }
  }
  return DI_OK;
}

uint32_t IDirectInputDevice8A::Release() {
  Device* d = Self(this);
  DiState& s = Di();
  {
    // Taken off the list before deletion, so a mouse event on another thread cannot reach a dead
    // device.
    std::lock_guard<std::mutex> guard(s.lock);
    for (auto it = s.devices.begin(); it != s.devices.end(); ++it) {
      if (*it == d) {
        s.devices.erase(it);
        break;
      }
    }
  }
  if (HostIsMainThread()) {
    // Closing the pad also closes the joystick borrowed from it, so only one of the two is closed.
    if (d->pad) {
      SDL_GameControllerClose(d->pad);
    } else if (d->joystick) {
      SDL_JoystickClose(d->joystick);
    }
  }
  delete d;
  return 0;
}

void HostCountInputPoll(int kind) {
  // The two kinds index the array directly, so other values are ignored. The counters are atomic
  // and need no lock.
  if (kind == kHostKeyboardPoll || kind == kHostMousePoll) ++Di().polls[kind];
}

uint64_t HostInputPolls(int kind) {
  return kind == kHostKeyboardPoll || kind == kHostMousePoll ? Di().polls[kind].load() : 0;
}

// Tells whether anything reads this input through DirectInput. One successful read makes the
// answer true for good, even after the device is released; before that, an existing device of the
// kind is enough.
bool HostInputStateReader(int kind) {
  if (HostInputPolls(kind) > 0) return true;
  DiState& s = Di();
  std::lock_guard<std::mutex> guard(s.lock);
  for (const Device* d : s.devices)
    if ((kind == kHostKeyboardPoll && d->kind == Kind::Keyboard) || (kind == kHostMousePoll && d->kind == Kind::Mouse))
      return true;
  return false;
}

// Feeds one mouse change to every acquired mouse device. An offset that is not an axis must be a
// button's, because it indexes rgbButtons directly.
void HostMouseDeviceEvent(DWORD offset, DWORD data) {
  DiState& s = Di();
  std::lock_guard<std::mutex> guard(s.lock);
  for (Device* d : s.devices) {
    if (d->kind != Kind::Mouse || !d->acquired) continue;
    if (offset == DIMOFS_X) {
      // Motion comes as a signed number in an unsigned type: 0xFFFFFFFD is added as -3.
      d->mouse.lX += LONG(data);
    } else if (offset == DIMOFS_Y) {
      d->mouse.lY += LONG(data);
    } else if (offset == DIMOFS_Z) {
      d->mouse.lZ += LONG(data);
    } else {
      d->mouse.rgbButtons[offset - DIMOFS_BUTTON0] = BYTE(data);
    }
    // The state above is updated first, so it stays right for unbuffered devices and when the
    // buffer is full.
    if (d->bufferSize == 0) continue;
    if (d->buffer.size() >= d->bufferSize) {
      d->overflow = true;  // the newest data is the data lost
    } else {
      d->buffer.push_back({offset, data, 0, ++d->sequence, 0});
    }
    if (d->event) d->event->set = true;
  }
}

// ---- virtual controllers --------------------------------------------------------

namespace {

struct VirtualControllers {
  // Slots are never reused, so an id stays valid for its controller and later ids do not move when
  // one is detached.
  std::vector<SDL_Joystick*> opened;  // by id; null once detached
};

VirtualControllers virtualPads;

SDL_Joystick* VirtualPad(int id) {
  if (id < 0 || size_t(id) >= virtualPads.opened.size()) return nullptr;
  return virtualPads.opened[size_t(id)];
}

}  // namespace

// Returns the id the other controller functions take, or -1. Success leaves one joystick subsystem
// start held, which HostDetachController gives back.
int HostAttachController(int axes, int buttons, int hats) {
  if (!HostIsMainThread() || !StartJoysticks()) return -1;
  int index = SDL_JoystickAttachVirtual(SDL_JOYSTICK_TYPE_UNKNOWN, axes, buttons, hats);
  if (index < 0) return -1;
  SDL_Joystick* j = SDL_JoystickOpen(index);
  if (!j) return -1;
  virtualPads.opened.push_back(j);
  return int(virtualPads.opened.size() - 1);
}

void HostDetachController(int id) {
  SDL_Joystick* j = VirtualPad(id);
  if (!j || !HostIsMainThread()) return;
  // SDL detaches by device index, which may have changed since the attach, so the present index is
  // found through the instance id.
  SDL_JoystickID instance = SDL_JoystickInstanceID(j);
  for (int i = 0; i < SDL_NumJoysticks(); ++i) {
    if (SDL_JoystickGetDeviceInstanceID(i) == instance) {
      SDL_JoystickDetachVirtual(i);
      break;
    }
  }
  SDL_JoystickClose(j);
  // Makes a second detach, or a later setter call with this id, do nothing.
  virtualPads.opened[size_t(id)] = nullptr;
  SDL_QuitSubSystem(SDL_INIT_JOYSTICK | SDL_INIT_GAMECONTROLLER);
}

// SDL applies values set on a virtual joystick at its next joystick update, so a device sees them
// after Poll. The value must fit 16 bits: 40000 would wrap to -25536.
void HostSetControllerAxis(int id, int axis, int value) {
  if (SDL_Joystick* j = VirtualPad(id)) SDL_JoystickSetVirtualAxis(j, axis, Sint16(value));
}

void HostSetControllerButton(int id, int button, bool down) {
  if (SDL_Joystick* j = VirtualPad(id)) SDL_JoystickSetVirtualButton(j, button, down ? 1 : 0);
}

// The value is a set of SDL_HAT_ bits, not an angle; PovFromHat turns it into one when the device
// is read.
void HostSetControllerHat(int id, int hat, int value) {
  if (SDL_Joystick* j = VirtualPad(id)) SDL_JoystickSetVirtualHat(j, hat, Uint8(value));
}
