// The DirectDraw driver's open. This build has no DirectDraw library, so the
// open stops where loading "DDRAW.DLL" fails, before anything is made.
#include "engine/graphics/graphics.h"

int OpenDirectDrawDriver(int, int, int, uint32_t) {
  if (GraphicsState.open) return SetGraphicsLastError(-2);
  return SetGraphicsLastError(-65);
}
