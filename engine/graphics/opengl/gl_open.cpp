// The OpenGL driver's open. This build has no OpenGL loader, so the open
// stops where loading the library fails, before anything is made.
#include "engine/graphics/graphics.h"
#include "engine/graphics/graphics_state.h"

int OpenOpenGLDriver(int, int, int, uint32_t) {
  if (GraphicsState.open) return SetGraphicsLastError(kGraphicsAlreadyOpen);
  return SetGraphicsLastError(kGraphicsNoOpenGLLibrary);
}
