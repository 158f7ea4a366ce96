// Display modes and the screen's capabilities. The host's desktop mode is
// never changed: a "full-screen mode" shows the program's OpenGL windows
// full screen at the mode's size (SDL scales where the display cannot), or
// keeps them in a window of that size with HOST_WINDOWED=1.
#include <SDL.h>

#include <cstdlib>
#include <cstring>

#include "host_internal.h"
#include "platform/hostctl.h"

namespace {

struct ModeState {
  int width = 0, height = 0, bits = 0;  // 0: the desktop's
  int refusals = 0;
};

ModeState& Mode() {
  static ModeState state;
  return state;
}

bool Windowed() {
  const char* setting = std::getenv("HOST_WINDOWED");
  return setting && std::strcmp(setting, "1") == 0;
}

}  // namespace

LONG ChangeDisplaySettingsA(DEVMODEA* mode, DWORD) {
  ModeState& s = Mode();
  if (!mode) {
    s = ModeState{0, 0, 0, s.refusals};
    return DISP_CHANGE_SUCCESSFUL;
  }
  const DWORD needed = DM_PELSWIDTH | DM_PELSHEIGHT;
  if ((mode->dmFields & needed) != needed || mode->dmPelsWidth == 0 || mode->dmPelsHeight == 0 ||
      mode->dmPelsWidth > 16384 || mode->dmPelsHeight > 16384)
    return DISP_CHANGE_BADMODE;
  if (s.refusals > 0) {
    --s.refusals;
    HostLog("display mode %lux%lu refused", static_cast<unsigned long>(mode->dmPelsWidth),
            static_cast<unsigned long>(mode->dmPelsHeight));
    return DISP_CHANGE_FAILED;
  }
  s.width = int(mode->dmPelsWidth);
  s.height = int(mode->dmPelsHeight);
  s.bits = (mode->dmFields & DM_BITSPERPEL) ? int(mode->dmBitsPerPel) : 32;
  HostLog("display mode %dx%dx%d%s", s.width, s.height, s.bits, Windowed() ? " windowed" : "");
  return DISP_CHANGE_SUCCESSFUL;
}

int GetDeviceCaps(HDC, int index) {
  if (index == PLANES) return 1;
  if (index != BITSPIXEL) return 0;
  SDL_DisplayMode desktop{};
  if (HostEnsureSdlVideo() && SDL_GetDesktopDisplayMode(0, &desktop) == 0) {
    // SDL names 32-bit pixels by their 24 used bits; the screen's depth
    // counts the bytes.
    const int bytes = SDL_BYTESPERPIXEL(desktop.format);
    if (bytes > 0) return bytes * 8;
  }
  return 32;
}

bool HostFullScreenModeSet() { return Mode().width > 0 && !Windowed(); }

void HostRefuseDisplayModes(int count) { Mode().refusals = count < 0 ? 0 : count; }

void HostGetDisplayMode(int* width, int* height, int* bits) {
  if (width) *width = Mode().width;
  if (height) *height = Mode().height;
  if (bits) *bits = Mode().bits;
}
