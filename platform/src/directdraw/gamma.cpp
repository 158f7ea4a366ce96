// The display's gamma ramp. One display serves every window here, so one
// ramp is kept; it goes on to SDL where the video driver takes ramps.
#include <SDL.h>

#include <cstdint>
#include <cstring>

#include "host_internal.h"

namespace {

struct GammaState {
  uint16_t ramp[3][256];
  GammaState() {
    for (int c = 0; c < 3; ++c)
      for (int i = 0; i < 256; ++i) ramp[c][i] = uint16_t(i * 256 + i);
  }
};

GammaState& Gamma() {
  static auto* state = new GammaState;
  return *state;
}

}  // namespace

BOOL GetDeviceGammaRamp(HDC dc, void* ramp) {
  if (!dc || !ramp) return FALSE;
  std::memcpy(ramp, Gamma().ramp, sizeof Gamma().ramp);
  return TRUE;
}

BOOL SetDeviceGammaRamp(HDC dc, const void* ramp) {
  if (!dc || !ramp) return FALSE;
  GammaState& g = Gamma();
  std::memcpy(g.ramp, ramp, sizeof g.ramp);
  // Headless drivers refuse ramps; the kept copy is then the display's ramp.
  if (HostIsMainThread() && SDL_WasInit(SDL_INIT_VIDEO)) {
    HostWindow* w = HostDefaultInputWindow();
    if (w && w->sdl) SDL_SetWindowGammaRamp(w->sdl, g.ramp[0], g.ramp[1], g.ramp[2]);
  }
  return TRUE;
}
