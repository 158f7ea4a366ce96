// The OpenGL driver's tests on a real context: SDL's offscreen video driver
// with Mesa's software rasteriser (no display server), a platform window
// handed to graphics, and the driver opened at 640 x 480.
// RUKALDO_TEST_GL_VIDEO names another video driver (x11 under Xvfb).
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

#include "engine/graphics/graphics.h"
#include "tests/support/gl_test_display.h"

class OpenGLFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    display_ = std::make_unique<GLTestDisplay>();
    ASSERT_TRUE(display_->Ready());
  }
  void TearDown() override { display_.reset(); }

  // Opens the driver at 640 x 480 and enters the 2D mode.
  static testing::AssertionResult Open(uint32_t flags = 0, int width = 640, int height = 480) {
    const int r = GLTestDisplay::Open(width, height, flags);
    if (r != 0) return testing::AssertionFailure() << "InitGraphics gave " << r;
    return testing::AssertionSuccess();
  }

 private:
  std::unique_ptr<GLTestDisplay> display_;
};
