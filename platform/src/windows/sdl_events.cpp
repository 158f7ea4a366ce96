// SDL start-up and the translation of SDL events into window messages.
//
// Every SDL call here runs on the main thread, from the message pump. SDL's
// events become input messages of the queue (message_queue.cpp); the close
// box becomes WM_SYSCOMMAND SC_CLOSE and SDL's quit event (SIGINT, SIGTERM)
// WM_CLOSE, so every way of ending goes through the program's own close
// handling. Test controls and the input script inject SDL events rather
// than messages, so they take the same path as a device.
#include <SDL.h>

#include <cctype>
#include <cstdio>
#include <cstring>

#include "host_internal.h"
#include "platform/hostctl.h"

namespace {

struct EventState {
  bool tried = false;
  bool video = false;
  bool events = false;
  bool ownsEvents = false;  // events started alone, without video
  LPARAM lastKeyLParam = 1;
  SDL_Keymod injectedMods = KMOD_NONE;
  bool injectedDown[SDL_NUM_SCANCODES] = {};
  int mouseX = 0, mouseY = 0;
  Uint32 mouseButtons = 0;
};

EventState ev;

bool IsHeadlessDriver(const char* driver) {
  return driver && (SDL_strcasecmp(driver, "dummy") == 0 || SDL_strcasecmp(driver, "offscreen") == 0);
}

// Whether SDL_VIDEODRIVER (one name or a comma list) names the driver.
bool DriverAsked(const char* driver) {
  const char* asked = SDL_getenv("SDL_VIDEODRIVER");
  if (!asked || !driver) return false;
  size_t length = std::strlen(driver);
  for (const char* p = asked; *p;) {
    const char* end = std::strchr(p, ',');
    size_t n = end ? size_t(end - p) : std::strlen(p);
    if (n == length && SDL_strncasecmp(p, driver, n) == 0) return true;
    if (!end) break;
    p = end + 1;
  }
  return false;
}

// Video when a display opens, else events only. A driver that shows nothing
// (dummy, offscreen) counts as a display only when asked for by name: SDL
// falls back to one by itself where no display exists, and a program that
// then ran unseen could be neither used nor closed.
bool StartSdl() {
  if (ev.tried) return ev.events;
  ev.tried = true;
  // The program decides itself when to end after its last window closes.
  SDL_SetHint(SDL_HINT_QUIT_ON_LAST_WINDOW_CLOSE, "0");
  SDL_SetHint(SDL_HINT_VIDEO_ALLOW_SCREENSAVER, "0");
  if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS) == 0) {
    const char* driver = SDL_GetCurrentVideoDriver();
    if (IsHeadlessDriver(driver) && !DriverAsked(driver)) {
      std::fprintf(stderr, "platform: no display (SDL offered only its %s driver); running without windows\n",
                   driver);
      SDL_QuitSubSystem(SDL_INIT_VIDEO);
      ev.events = SDL_WasInit(SDL_INIT_EVENTS) != 0;
      return ev.events;
    }
    ev.video = ev.events = true;
    SDL_DisableScreenSaver();
    SDL_StartTextInput();
  } else {
    std::fprintf(stderr, "platform: no display (%s); running without windows\n", SDL_GetError());
    ev.events = ev.ownsEvents = SDL_Init(SDL_INIT_EVENTS) == 0;
  }
  return ev.events;
}

HWND TargetWindow(Uint32 sdlId) {
  HostWindow* w = HostWindowFromSdlId(sdlId);
  if (!w) w = HostDefaultInputWindow();
  return reinterpret_cast<HWND>(w);
}

WPARAM MouseKeyFlags(Uint32 buttons) {
  WPARAM flags = 0;
  if (buttons & SDL_BUTTON_LMASK) flags |= MK_LBUTTON;
  if (buttons & SDL_BUTTON_RMASK) flags |= MK_RBUTTON;
  if (buttons & SDL_BUTTON_MMASK) flags |= MK_MBUTTON;
  if (GetKeyState(VK_SHIFT) & 0x8000) flags |= MK_SHIFT;
  if (GetKeyState(VK_CONTROL) & 0x8000) flags |= MK_CONTROL;
  return flags;
}

void TranslateKey(const SDL_KeyboardEvent& k) {
  HWND target = TargetWindow(k.windowID);
  if (!target) return;
  int vk = HostVkFromScancode(k.keysym.scancode);
  if (!vk) return;
  bool extended = false;
  int scan = HostSet1FromScancode(k.keysym.scancode, &extended);
  // Messages carry the generic modifier keys; the side is in the scan code.
  if (vk == VK_LCONTROL || vk == VK_RCONTROL) vk = VK_CONTROL;
  if (vk == VK_LSHIFT || vk == VK_RSHIFT) vk = VK_SHIFT;
  if (vk == VK_LMENU || vk == VK_RMENU) vk = VK_MENU;
  bool alt = (k.keysym.mod & KMOD_ALT) != 0;
  bool down = k.type == SDL_KEYDOWN;
  // Key message lParam: repeat count 1, scan code in bits 16-23, extended
  // key bit 24, Alt bit 29, previous state bit 30, released bit 31.
  LPARAM lp = 1 | (LPARAM(scan & 0xFF) << 16) | (extended ? (1 << 24) : 0) | (alt ? (1 << 29) : 0);
  if (!down) {
    lp |= LPARAM(1) << 30;
    lp |= LPARAM(1) << 31;
  } else if (k.repeat) {
    lp |= LPARAM(1) << 30;
  }
  UINT message;
  if (down) {
    message = (alt || vk == VK_F10 || vk == VK_MENU) ? WM_SYSKEYDOWN : WM_KEYDOWN;
    ev.lastKeyLParam = lp;
  } else {
    message = (alt || vk == VK_F10 || vk == VK_MENU) ? WM_SYSKEYUP : WM_KEYUP;
  }
  HostPostInput(target, message, WPARAM(vk), lp);
}

void TranslateWindowEvent(const SDL_WindowEvent& e) {
  HWND target = TargetWindow(e.windowID);
  HostWindow* w = HostWindowFromHandle(target);
  if (!w) return;
  switch (e.event) {
    case SDL_WINDOWEVENT_CLOSE:
      HostPostInput(target, WM_SYSCOMMAND, SC_CLOSE, 0);
      break;
    case SDL_WINDOWEVENT_FOCUS_GAINED:
      if (HostSetActiveFromEvent(w, true)) HostPostInput(target, WM_ACTIVATE, WA_ACTIVE, 0);
      break;
    case SDL_WINDOWEVENT_FOCUS_LOST:
      if (HostSetActiveFromEvent(w, false)) HostPostInput(target, WM_ACTIVATE, WA_INACTIVE, 0);
      break;
    case SDL_WINDOWEVENT_MINIMIZED:
      if (!w->minimised) {
        w->minimised = true;
        HostPostInput(target, WM_SIZE, SIZE_MINIMIZED, 0);
      }
      break;
    case SDL_WINDOWEVENT_RESTORED:
    case SDL_WINDOWEVENT_MAXIMIZED:
      if (w->minimised) {
        w->minimised = false;
        HostPostInput(target, WM_SIZE, SIZE_RESTORED, MAKELPARAM(w->width, w->height));
      }
      w->needsPaint = true;
      break;
    case SDL_WINDOWEVENT_MOVED:
      w->x = e.data1;
      w->y = e.data2;
      HostPostInput(target, WM_MOVE, 0, MAKELPARAM(e.data1, e.data2));
      break;
    case SDL_WINDOWEVENT_EXPOSED:
      w->needsPaint = true;
      break;
    default:
      break;
  }
}

}  // namespace

bool HostEnsureSdlVideo() { return StartSdl() && ev.video; }

bool HostHasDisplay() {
  if (!HostEnsureSdlVideo()) return false;
  const char* driver = SDL_GetCurrentVideoDriver();
  return driver && std::strcmp(driver, "dummy") != 0 && std::strcmp(driver, "offscreen") != 0;
}

void HostTranslateSdlEvent(const SDL_Event& e) {
  switch (e.type) {
    case SDL_QUIT: {
      // A terminal's Ctrl+C or a system shut-down: close as the close box does.
      HWND target = reinterpret_cast<HWND>(HostDefaultInputWindow());
      if (target) {
        HostPostInput(target, WM_CLOSE, 0, 0);
      } else {
        PostQuitMessage(0);
      }
      break;
    }
    case SDL_WINDOWEVENT:
      TranslateWindowEvent(e.window);
      break;
    case SDL_KEYDOWN:
    case SDL_KEYUP:
      TranslateKey(e.key);
      break;
    case SDL_TEXTINPUT: {
      HWND target = TargetWindow(e.text.windowID);
      if (!target) break;
      std::string text = HostCp1252FromUtf8(e.text.text);
      for (unsigned char c : text) HostPostInput(target, WM_CHAR, WPARAM(c), ev.lastKeyLParam);
      break;
    }
    case SDL_MOUSEMOTION: {
      HWND target = TargetWindow(e.motion.windowID);
      if (target) HostPostInput(target, WM_MOUSEMOVE, MouseKeyFlags(e.motion.state), MAKELPARAM(e.motion.x, e.motion.y));
      break;
    }
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP: {
      HWND target = TargetWindow(e.button.windowID);
      if (!target) break;
      bool down = e.type == SDL_MOUSEBUTTONDOWN;
      UINT message;
      switch (e.button.button) {
        case SDL_BUTTON_LEFT: message = down ? WM_LBUTTONDOWN : WM_LBUTTONUP; break;
        case SDL_BUTTON_RIGHT: message = down ? WM_RBUTTONDOWN : WM_RBUTTONUP; break;
        case SDL_BUTTON_MIDDLE: message = down ? WM_MBUTTONDOWN : WM_MBUTTONUP; break;
        default: return;
      }
      HostPostInput(target, message, MouseKeyFlags(SDL_GetMouseState(nullptr, nullptr)),
                    MAKELPARAM(e.button.x, e.button.y));
      break;
    }
    case SDL_MOUSEWHEEL: {
      HWND target = TargetWindow(e.wheel.windowID);
      if (target) HostPostInput(target, WM_MOUSEWHEEL, WPARAM(uint32_t(int16_t(e.wheel.y * 120)) << 16), 0);
      break;
    }
    default:
      break;
  }
}

void HostPumpSdlEvents() {
  if (!StartSdl()) return;
  SDL_Event e;
  while (SDL_PollEvent(&e)) HostTranslateSdlEvent(e);
}

bool HostWaitSdlEvent(int timeoutMs) {
  if (!StartSdl()) {
    SDL_Delay(Uint32(timeoutMs));
    return false;
  }
  SDL_Event e;
  if (!SDL_WaitEventTimeout(&e, timeoutMs)) return false;
  HostTranslateSdlEvent(e);
  return true;
}

// ---- injection ------------------------------------------------------------

namespace {

Uint32 InjectWindowId() {
  HostWindow* w = HostDefaultInputWindow();
  return w && w->sdl ? SDL_GetWindowID(w->sdl) : 0;
}

// The character a key types on a United States layout.
char TypedCharacter(SDL_Scancode sc, bool shift) {
  SDL_Keycode key = SDL_GetKeyFromScancode(sc);
  if (key < 32 || key >= 127) return 0;
  char c = char(key);
  if (!shift) return c;
  if (c >= 'a' && c <= 'z') return char(c - 32);
  static const char plain[] = "1234567890-=[]\\;',./`";
  static const char shifted[] = "!@#$%^&*()_+{}|:\"<>?~";
  if (const char* p = std::strchr(plain, c)) return shifted[p - plain];
  return c;
}

SDL_Keymod ModFor(SDL_Scancode sc) {
  switch (sc) {
    case SDL_SCANCODE_LCTRL: return KMOD_LCTRL;
    case SDL_SCANCODE_RCTRL: return KMOD_RCTRL;
    case SDL_SCANCODE_LSHIFT: return KMOD_LSHIFT;
    case SDL_SCANCODE_RSHIFT: return KMOD_RSHIFT;
    case SDL_SCANCODE_LALT: return KMOD_LALT;
    case SDL_SCANCODE_RALT: return KMOD_RALT;
    default: return KMOD_NONE;
  }
}

void PushWindowEvent(Uint8 which) {
  SDL_Event e{};
  e.type = SDL_WINDOWEVENT;
  e.window.windowID = InjectWindowId();
  e.window.event = which;
  SDL_PushEvent(&e);
}

}  // namespace

bool HostInjectKey(const char* keyName, bool down) {
  if (!StartSdl() || !keyName) return false;
  SDL_Scancode sc = SDL_GetScancodeFromName(keyName);
  if (sc == SDL_SCANCODE_UNKNOWN) return false;
  SDL_Keymod mod = ModFor(sc);
  if (mod != KMOD_NONE) ev.injectedMods = SDL_Keymod(down ? (ev.injectedMods | mod) : (ev.injectedMods & ~mod));
  SDL_Event e{};
  e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
  e.key.windowID = InjectWindowId();
  e.key.state = down ? SDL_PRESSED : SDL_RELEASED;
  e.key.repeat = down && ev.injectedDown[sc] ? 1 : 0;
  e.key.keysym.scancode = sc;
  e.key.keysym.sym = SDL_GetKeyFromScancode(sc);
  e.key.keysym.mod = Uint16(ev.injectedMods);
  ev.injectedDown[sc] = down;
  SDL_PushEvent(&e);
  if (down && !(ev.injectedMods & (KMOD_CTRL | KMOD_ALT))) {
    char c = TypedCharacter(sc, (ev.injectedMods & KMOD_SHIFT) != 0);
    if (c) {
      char text[2] = {c, 0};
      HostInjectText(text);
    }
  }
  return true;
}

void HostInjectText(const char* utf8) {
  if (!StartSdl() || !utf8) return;
  SDL_Event e{};
  e.type = SDL_TEXTINPUT;
  e.text.windowID = InjectWindowId();
  std::snprintf(e.text.text, sizeof e.text.text, "%s", utf8);
  SDL_PushEvent(&e);
}

void HostInjectMouseMove(int x, int y) {
  if (!StartSdl()) return;
  SDL_Event e{};
  e.type = SDL_MOUSEMOTION;
  e.motion.windowID = InjectWindowId();
  e.motion.x = x;
  e.motion.y = y;
  e.motion.xrel = x - ev.mouseX;
  e.motion.yrel = y - ev.mouseY;
  e.motion.state = ev.mouseButtons;
  ev.mouseX = x;
  ev.mouseY = y;
  SDL_PushEvent(&e);
}

void HostInjectMouseButton(int button, bool down) {
  if (!StartSdl() || button < 1 || button > 3) return;
  static const Uint8 sdlButton[4] = {0, SDL_BUTTON_LEFT, SDL_BUTTON_RIGHT, SDL_BUTTON_MIDDLE};
  Uint32 mask = SDL_BUTTON(sdlButton[button]);
  ev.mouseButtons = down ? (ev.mouseButtons | mask) : (ev.mouseButtons & ~mask);
  SDL_Event e{};
  e.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
  e.button.windowID = InjectWindowId();
  e.button.button = sdlButton[button];
  e.button.state = down ? SDL_PRESSED : SDL_RELEASED;
  e.button.x = ev.mouseX;
  e.button.y = ev.mouseY;
  SDL_PushEvent(&e);
}

void HostInjectClose() {
  if (StartSdl()) PushWindowEvent(SDL_WINDOWEVENT_CLOSE);
}

void HostInjectFocus(bool gained) {
  if (StartSdl()) PushWindowEvent(gained ? SDL_WINDOWEVENT_FOCUS_GAINED : SDL_WINDOWEVENT_FOCUS_LOST);
}

void HostInjectMinimise(bool minimised) {
  if (StartSdl()) PushWindowEvent(minimised ? SDL_WINDOWEVENT_MINIMIZED : SDL_WINDOWEVENT_RESTORED);
}

bool HostRestartSdlVideo() {
  if (HostAnySdlWindow()) return false;
  if (!ev.tried) return true;
  HostForgetSdlCursors();
  // Only what StartSdl took: the sound output and the controllers keep
  // their own subsystems.
  if (ev.video) {
    SDL_StopTextInput();
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
  } else if (ev.ownsEvents) {
    SDL_QuitSubSystem(SDL_INIT_EVENTS);
  }
  ev = EventState{};
  return true;
}

void HostPlatformShutdown() {
  HostStopWindowDirectory();
  if (ev.tried) SDL_Quit();
  ev.tried = false;
  ev.video = ev.events = ev.ownsEvents = false;
}
