// The keyboard, pointer and button state of the host, kept from SDL events
// as they are produced, and the system mouse settings.
#include <SDL.h>

#include <cstring>
#include <mutex>

#include "host_internal.h"
#include "input_host.h"
#include "platform/directinput.h"
#include "platform/hostctl.h"

namespace {

// Turns SDL input events into a key table, a pointer position and button bits that the
// Windows-style calls further down read back. WatchEvent writes this state as events arrive, and
// HostCopyKeyboardState, GetCursorPos and GetAsyncKeyState read it. Both sides take the one mutex,
// because SDL may run a watch on whichever thread adds the event. Mouse changes also go on to
// HostMouseDeviceEvent one axis or button at a time. No event is recorded until
// HostWatchInputEvents has registered the watch.
struct InputHostState {
  std::mutex lock;
  // Indexed by the result of HostDikFromScancode; an entry is 0x80 while the key is held and 0
  // otherwise.
  uint8_t keys[256] = {};
  Uint32 pointerWindow = 0;  // SDL window id of the last pointer event
  int pointerX = 0, pointerY = 0;
  uint32_t buttons = 0;  // bit 0 left, 1 right, 2 middle, 3 first extra
  bool settingsOk = true;
  int mouseSettings[3] = {6, 10, 1};
  bool swapped = false;
};

InputHostState& Host() {
  static InputHostState state;
  return state;
}

int ButtonIndex(Uint8 sdlButton) {
  switch (sdlButton) {
    case SDL_BUTTON_LEFT: return 0;
    case SDL_BUTTON_RIGHT: return 1;
    case SDL_BUTTON_MIDDLE: return 2;
    case SDL_BUTTON_X1: return 3;
    default: return -1;
  }
}

int WatchEvent(void*, SDL_Event* e) {
  InputHostState& h = Host();
  switch (e->type) {
    case SDL_KEYDOWN:
    case SDL_KEYUP: {
      int dik = HostDikFromScancode(e->key.keysym.scancode);
      // Code 0 means the key has no mapping, so entry 0 is never written.
      if (!dik) break;
      std::lock_guard<std::mutex> guard(h.lock);
      h.keys[dik] = e->type == SDL_KEYDOWN ? 0x80 : 0;
      break;
    }
    case SDL_MOUSEMOTION: {
      {
        std::lock_guard<std::mutex> guard(h.lock);
        h.pointerWindow = e->motion.windowID;
        h.pointerX = e->motion.x;
        h.pointerY = e->motion.y;
      }
      // The mutex is not recursive and is already released here, so HostMouseDeviceEvent runs
      // without it. An axis that did not move sends nothing; a move of -3 travels as the DWORD
      // 0xFFFFFFFD.
      if (e->motion.xrel) HostMouseDeviceEvent(DIMOFS_X, DWORD(int32_t(e->motion.xrel)));
      if (e->motion.yrel) HostMouseDeviceEvent(DIMOFS_Y, DWORD(int32_t(e->motion.yrel)));
      break;
    }
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP: {
      int index = ButtonIndex(e->button.button);
      if (index < 0) break;
      bool down = e->type == SDL_MOUSEBUTTONDOWN;
      {
        std::lock_guard<std::mutex> guard(h.lock);
        h.buttons = down ? (h.buttons | (1u << index)) : (h.buttons & ~(1u << index));
      }
      HostMouseDeviceEvent(DIMOFS_BUTTON0 + DWORD(index), down ? 0x80 : 0);
      break;
    }
    case SDL_MOUSEWHEEL:
      // One wheel step counts as 120, so two steps towards the user (y = -2) send -240.
      if (e->wheel.y) HostMouseDeviceEvent(DIMOFS_Z, DWORD(int32_t(e->wheel.y * 120)));
      break;
    default:
      break;
  }
  // SDL ignores the result of an event watch; the event reaches the queue either way.
  return 1;
}

HostWindow* PointerWindow(Uint32 sdlId) {
  HostWindow* w = sdlId ? HostWindowFromSdlId(sdlId) : nullptr;
  return w ? w : HostDefaultInputWindow();
}

}  // namespace

void HostWatchInputEvents() {
  if (!HostEnsureSdlVideo() && !SDL_WasInit(SDL_INIT_EVENTS)) return;
  // Removing the watch first keeps a single registration when this is called again; otherwise each
  // event would be handled twice.
  SDL_DelEventWatch(WatchEvent, nullptr);
  SDL_AddEventWatch(WatchEvent, nullptr);
}

int HostDikFromScancode(int sc) {
  // The set-1 codes of the two keys that share 0x45 swap here: the keyboard
  // device names Num Lock 0x45 and Pause 0xC5.
  if (sc == SDL_SCANCODE_NUMLOCKCLEAR) return 0x45;
  if (sc == SDL_SCANCODE_PAUSE) return 0xC5;
  bool extended = false;
  int code = HostSet1FromScancode(sc, &extended);
  if (!code) return 0;
  // Bit 7 marks an extended key: set-1 code 0x1D becomes 0x9D when extended. The result stays
  // within 0 to 255, so it can index the key table.
  return (code & 0x7F) | (extended ? 0x80 : 0);
}

void HostCopyKeyboardState(uint8_t keys[256]) {
  InputHostState& h = Host();
  std::lock_guard<std::mutex> guard(h.lock);
  std::memcpy(keys, h.keys, sizeof h.keys);
}

bool HostMouseButtonsSwapped() {
  InputHostState& h = Host();
  std::lock_guard<std::mutex> guard(h.lock);
  return h.swapped;
}

void HostSetMouseSettings(bool ok, int threshold1, int threshold2, int acceleration) {
  InputHostState& h = Host();
  std::lock_guard<std::mutex> guard(h.lock);
  h.settingsOk = ok;
  h.mouseSettings[0] = threshold1;
  h.mouseSettings[1] = threshold2;
  h.mouseSettings[2] = acceleration;
}

BOOL SystemParametersInfoA(UINT action, UINT uiParam, void* param, UINT) {
  InputHostState& h = Host();
  std::lock_guard<std::mutex> guard(h.lock);
  switch (action) {
    case SPI_GETMOUSE:
      if (!param || !h.settingsOk) return FALSE;
      std::memcpy(param, h.mouseSettings, sizeof h.mouseSettings);
      return TRUE;
    case SPI_SETMOUSE:
      if (!param) return FALSE;
      std::memcpy(h.mouseSettings, param, sizeof h.mouseSettings);
      // Storing settings also ends a failure set through HostSetMouseSettings, so the next
      // SPI_GETMOUSE succeeds.
      h.settingsOk = true;
      return TRUE;
    case SPI_SETMOUSEBUTTONSWAP:
      h.swapped = uiParam != 0;
      return TRUE;
    default:
      return FALSE;
  }
}

BOOL GetCursorPos(POINT* point) {
  if (!point) return FALSE;
  InputHostState& h = Host();
  Uint32 window;
  {
    std::lock_guard<std::mutex> guard(h.lock);
    window = h.pointerWindow;
    point->x = h.pointerX;
    point->y = h.pointerY;
  }
  // On the screen: the window's position plus the point inside it.
  if (HostWindow* w = PointerWindow(window)) {
    // A window at (100, 50) with the pointer at (20, 30) inside it gives (120, 80). If no window
    // is found, the point stays as SDL reported it.
    point->x += w->x;
    point->y += w->y;
  }
  return TRUE;
}

BOOL ScreenToClient(HWND window, POINT* point) {
  HostWindow* w = HostWindowFromHandle(window);
  if (!w || !point) return FALSE;
  point->x -= w->x;
  point->y -= w->y;
  return TRUE;
}

SHORT GetAsyncKeyState(int virtualKey) {
  int bit;
  switch (virtualKey) {
    case VK_LBUTTON: bit = 0; break;
    case VK_RBUTTON: bit = 1; break;
    case VK_MBUTTON: bit = 2; break;
    default: return 0;
  }
  HostCountInputPoll(kHostMousePoll);
  InputHostState& h = Host();
  std::lock_guard<std::mutex> guard(h.lock);
  // Only the top bit is reported, for a button held now; the low "pressed since the last call" bit
  // is never set.
  return SHORT(h.buttons & (1u << bit) ? 0x8000 : 0);
}
