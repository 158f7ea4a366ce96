// A test display ready for the OpenGL driver: the OpenGL tests' video
// settings, the DirectDraw controls reset, a plain test window handed to
// graphics. Graphics is shut down and the window closed when it goes.
#pragma once

#include <cstdint>

#include "tests/support/scoped_env.h"

class GLTestDisplay {
 public:
  GLTestDisplay();
  ~GLTestDisplay();
  GLTestDisplay(const GLTestDisplay&) = delete;
  GLTestDisplay& operator=(const GLTestDisplay&) = delete;

  // Whether SDL's video restarted on the OpenGL settings and the window
  // opened.
  [[nodiscard]] bool Ready() const { return ready_; }
  // Opens the OpenGL driver and enters the 2D mode; InitGraphics' result.
  [[nodiscard]] static int Open(int width = 640, int height = 480, uint32_t flags = 0);

 private:
  ScopedGLTestVideo video_;
  bool ready_ = false;
};
