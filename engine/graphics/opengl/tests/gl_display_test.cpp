// The OpenGL driver's display on a real context: the open's pixel format
// and stencil, clears, the presented frame and the screenshot, gamma and
// activation.
#include <gtest/gtest.h>

#include "engine/graphics/graphics.h"
#include "engine/graphics/graphics_state.h"
#include "engine/graphics/opengl/gl_driver.h"
#include "engine/graphics/opengl/tests/gl_fixture.h"
#include "tests/support/frames.h"

namespace {

using OpenGLDisplayTest = OpenGLFixture;

TEST_F(OpenGLDisplayTest, ClearsShowRedAndBlue) {
  ASSERT_TRUE(Open());
  const struct {
    GFXColor color;
    uint32_t shown;
  } cases[] = {{0x000000FF, 0xFF0000}, {0x00FF0000, 0x0000FF}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.color);
    ASSERT_EQ(GraphicsDriverTable.ClearScreen(c.color), 0);
    ASSERT_EQ(GraphicsDriverTable.FlipScreen(), 0);
    EXPECT_TRUE(PictureMatches(PresentedFrame(), RgbPicture(640, 480, c.shown)));
  }
}

}  // namespace
