/*
 * Sets up a window and graphics imports for OpenGL tests and undoes them in reverse, graphics
 * first.
 */
#include "tests/support/gl_test_display.h"

#include "engine/graphics/driver_table.h"
#include "engine/graphics/graphics.h"
#include "platform/hostctl.h"
#include "tests/support/test_window.h"

GLTestDisplay::GLTestDisplay() {
  HostResetDirectDraw();
  ready_ = video_.Ready() && OpenTestWindow();
  // Static, so the address handed over stays valid after the constructor returns.
  static const GraphicsImports imports{GetTestWindow, nullptr, nullptr};
  SetGraphicsImports(&imports);
}

GLTestDisplay::~GLTestDisplay() {
  ShutdownGraphics();
  SetGraphicsImports(nullptr);
  CloseTestWindow();
}

int GLTestDisplay::Open(int width, int height, uint32_t flags) {
  const int r = InitGraphics(kGraphicsOpenGL, width, height, 32, flags);
  if (r == 0) (void)GraphicsDriverTable.Begin2D();
  return r;
}
