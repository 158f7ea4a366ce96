// The OpenGL driver's tests on a real context: SDL's offscreen video driver
// with Mesa's software rasteriser (no display server), a platform window
// handed to graphics, and the driver opened at 640 x 480.
// RUKALDO_TEST_GL_VIDEO names another video driver (x11 under Xvfb).
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

#include "engine/graphics/graphics.h"
#include "platform/hostctl.h"
#include "tests/support/scoped_env.h"
#include "tests/support/test_window.h"

class OpenGLFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* video = std::getenv("RUKALDO_TEST_GL_VIDEO");
    video_ = std::make_unique<ScopedEnv>("SDL_VIDEODRIVER", video && *video ? video : "offscreen");
    software_ = std::make_unique<ScopedEnv>("LIBGL_ALWAYS_SOFTWARE", "1");
    HostResetDirectDraw();
    ASSERT_TRUE(OpenTestWindow());
    const GraphicsImports imports{GetTestWindow, nullptr, nullptr};
    SetGraphicsImports(&imports);
  }
  void TearDown() override {
    ShutdownGraphics();
    SetGraphicsImports(nullptr);
    CloseTestWindow();
    software_.reset();
    video_.reset();
  }

  // Opens the driver at 640 x 480 and enters the 2D mode.
  static testing::AssertionResult Open(uint32_t flags = 0, int width = 640, int height = 480) {
    const int r = InitGraphics(kGraphicsOpenGL, width, height, 32, flags);
    if (r != 0) return testing::AssertionFailure() << "InitGraphics gave " << r;
    GraphicsDriverTable.Begin2D();
    return testing::AssertionSuccess();
  }

 private:
  std::unique_ptr<ScopedEnv> video_, software_;
};
