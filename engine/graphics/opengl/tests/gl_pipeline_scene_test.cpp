// The 3D pipeline drawn by Mesa's software rasteriser: fixed-function
// lighting, the depth test, linear fog and a stencil mask, all set through
// the driver's slots, read back from the shown frame.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <vector>

#include "engine/graphics/graphics.h"
#include "engine/graphics/opengl/gl_entry_points.h"
#include "engine/graphics/opengl/tests/gl_fixture.h"
#include "tests/support/frames.h"

namespace {

// Each test starts with the driver open at 640 x 480 and the 2D mode ended, so vertices pass
// through the camera's perspective and pixel (320, 240) lies on its axis. A test sets state
// through the driver's slots, draws, then flips and checks pixels of the presented frame. State is
// not reset within a test, so each one sets what its result depends on or relies on what the open
// left.
class GLPipelineScene : public OpenGLFixture {
 protected:
  void SetUp() override {
    OpenGLFixture::SetUp();
    ASSERT_TRUE(Open());
    ASSERT_EQ(T().End2D(), 0);
  }
  static struct GraphicsDriverTable& T() { return GraphicsDriverTable; }

  // A triangle covering the middle of the display at depth z (z < 0 is in
  // front of the camera).
  static void Triangle(float z, uint8_t r, uint8_t g, uint8_t b) {
    // The corners grow with the distance, so the triangle covers the same part of the display at
    // any depth: x reaches 20 at z = -5 and 40 at z = -10, a ratio of 4 both times. That lets a
    // nearer and a farther triangle compete for the same pixels.
    ASSERT_EQ(T().SetColor3ub(r, g, b), 0);
    ASSERT_EQ(T().BeginPrimitive(4), 0);
    ASSERT_EQ(T().AddVertex3f(-4.0f * -z, -3.0f * -z, z), 0);
    ASSERT_EQ(T().AddVertex3f(4.0f * -z, -3.0f * -z, z), 0);
    ASSERT_EQ(T().AddVertex3f(0.0f, 4.0f * -z, z), 0);
    ASSERT_EQ(T().EndPrimitive(), 0);
  }

  // Ends the frame by flipping, so call it once per drawn frame and keep the result if several
  // channels are wanted.
  static uint32_t Shown(int x, int y) {
    // EXPECT and not ASSERT, since a fatal assertion can only stand in a function that returns
    // void.
    EXPECT_EQ(T().FlipScreen(), 0);
    const RgbPicture frame = PresentedFrame();
    // The value for a missing frame has bits above the 24 of a colour, so it cannot equal an
    // expected pixel.
    return frame.Empty() ? 0xDEADBEEF : frame.At(x, y);
  }
};

// Frame pixels hold red in the high byte, 0xFF0000, the reverse of the driver's GFXColor, where
// red is 0x0000FF.
int Red(uint32_t rgb) { return int(rgb >> 16 & 0xFF); }
int Green(uint32_t rgb) { return int(rgb >> 8 & 0xFF); }
int Blue(uint32_t rgb) { return int(rgb & 0xFF); }

TEST_F(GLPipelineScene, DiffuseLightMatchesTheFixedFunctionFormula) {
  ASSERT_EQ(T().ClearScreen(MakeGFXColor(0, 0, 0, 0)), 0);
  ASSERT_EQ(T().EnableDepthTest(0), 0);
  ASSERT_EQ(T().SetCullMode(0), 0);
  ASSERT_EQ(T().EnableLighting(1), 0);
  ASSERT_EQ(T().EnableLight(0, 1), 0);
  // The vector has length 1 (0.36 + 0.64), so its product with the normal (0, 0, 1) is 0.8 without
  // any scaling.
  ASSERT_EQ(T().SetLightPosition3f(0, 0.0f, 0.6f, 0.8f), 0);
  // Set before the triangle, because a vertex takes the normal that is current when it is added.
  ASSERT_EQ(T().SetNormal3f(0.0f, 0.0f, 1.0f), 0);
  Triangle(-5.0f, 255, 255, 255);
  // Initial state: scene ambient 0.2 on material ambient 0.2; light 0's
  // diffuse 1 on material diffuse 0.8, by n.L = 0.8.
  const double expected = (0.2 * 0.2 + 0.8 * 1.0 * 0.8) * 255.0;
  // The formula gives 0.04 + 0.64 = 0.68, or 173.4 of 255. The white passed to Triangle has no
  // part in it: with lighting on, the material's colours count. The margin of 2 leaves room for
  // rounding.
  const uint32_t shown = Shown(320, 240);
  EXPECT_NEAR(Red(shown), expected, 2.0);
  EXPECT_NEAR(Green(shown), expected, 2.0);
  EXPECT_NEAR(Blue(shown), expected, 2.0);
}

// The projection's z flip puts nearer fragments at greater depth, so the
// nearer one wins with greater-or-equal over a buffer cleared at the near
// plane.
TEST_F(GLPipelineScene, NearerTriangleWinsInBothOrders) {
  // Both orders are needed. With no working depth test the last triangle drawn would win, so far
  // first would still show red and only near first would show the fault as green. The test is not
  // switched on here but relies on the state SetUp leaves.
  for (int order = 0; order < 2; ++order) {
    SCOPED_TRACE(order == 0 ? "near first" : "far first");
    ASSERT_EQ(T().SetClearDepth(1.0f), 0);
    ASSERT_EQ(T().SetDepthFunc(6), 0);
    ASSERT_EQ(T().ClearScreen(MakeGFXColor(0, 0, 0, 0)), 0);
    // Colour and depth are both cleared in each round. Otherwise the near depths and the red of
    // the first round could settle the second before anything was drawn.
    ASSERT_EQ(T().ClearDepthBuffer(), 0);
    ASSERT_EQ(T().SetCullMode(0), 0);
    if (order == 0) {
      Triangle(-5.0f, 255, 0, 0);
      Triangle(-10.0f, 0, 255, 0);
    } else {
      Triangle(-10.0f, 0, 255, 0);
      Triangle(-5.0f, 255, 0, 0);
    }
    EXPECT_EQ(Shown(320, 240), 0xFF0000u);
  }
}

TEST_F(GLPipelineScene, LinearFogAtAKnownDepth) {
  ASSERT_EQ(T().ClearScreen(MakeGFXColor(0, 0, 0, 0)), 0);
  ASSERT_EQ(T().EnableDepthTest(0), 0);
  ASSERT_EQ(T().SetCullMode(0), 0);
  ASSERT_EQ(T().EnableFog(1), 0);
  ASSERT_EQ(T().SetFogMode(2), 0);
  ASSERT_EQ(T().SetFogRange(0.0f, 20.0f), 0);
  ASSERT_EQ(T().SetFogColor3ub(0, 0, 255), 0);
  // All three corners are at z = -5, so the distance is 5 and the factor is (20 - 5) / (20 - 0) =
  // 0.75 across the triangle.
  Triangle(-5.0f, 255, 0, 0);
  // f = (end - distance) / (end - start) = 0.75 of the fragment's colour.
  const uint32_t shown = Shown(320, 240);
  // Red keeps 191.25 and the blue fog adds 63.75. Green is exact because neither the triangle nor
  // the fog has any.
  EXPECT_NEAR(Red(shown), 0.75 * 255, 2.0);
  EXPECT_EQ(Green(shown), 0);
  EXPECT_NEAR(Blue(shown), 0.25 * 255, 2.0);
}

// Draws in two passes: a small triangle marks the stencil without touching colour, then a large
// shape is drawn only where the mark is. The mark is 255 only if the decrement wraps in an 8-bit
// buffer. One that stopped at 0 would leave nothing marked and the centre black.
TEST_F(GLPipelineScene, StencilMaskMadeWithTheWrappingDecrement) {
  ASSERT_GT(T().GetStencilBits(), 0);
  ASSERT_EQ(T().ClearScreen(MakeGFXColor(0, 0, 0, 0)), 0);
  // Sets the value that the clear below writes, so it has to come first.
  ASSERT_EQ(T().SetClearStencil(0), 0);
  ASSERT_EQ(T().ClearStencilBuffer(), 0);
  ASSERT_EQ(T().EnableDepthTest(0), 0);
  ASSERT_EQ(T().SetCullMode(0), 0);
  ASSERT_EQ(T().EnableStencilTest(1), 0);
  // Pass 1: no colour; 0 wraps down to 255 where the triangle lies.
  ASSERT_EQ(T().SetStencilFunc(7), 0);
  // The third operation is the one for pixels that pass, and it takes the stencil from 0 to 255.
  ASSERT_EQ(T().SetStencilOp(0, 0, 7), 0);
  ASSERT_EQ(T().EnableColorWrite(0), 0);
  ASSERT_EQ(T().BeginPrimitive(4), 0);
  ASSERT_EQ(T().AddVertex3f(-1.0f, -1.0f, -5.0f), 0);
  ASSERT_EQ(T().AddVertex3f(1.0f, -1.0f, -5.0f), 0);
  ASSERT_EQ(T().AddVertex3f(0.0f, 1.0f, -5.0f), 0);
  ASSERT_EQ(T().EndPrimitive(), 0);
  // Pass 2: the whole display in green, where the stencil holds 255 only.
  ASSERT_EQ(T().EnableColorWrite(1), 0);
  // Ends the decrement, so that drawing through the mask does not change it.
  ASSERT_EQ(T().SetStencilOp(0, 0, 0), 0);
  ASSERT_EQ(T().SetStencilRef(255), 0);
  // With all eight bits compared, 255 matches the reference inside the triangle and the cleared 0
  // outside does not.
  ASSERT_EQ(T().SetStencilMask(0xFF), 0);
  ASSERT_EQ(T().SetStencilFunc(2), 0);
  ASSERT_EQ(T().SetColor3ub(0, 255, 0), 0);
  // The corners lie at 100 times their distance from the camera, far outside the view, so after
  // clipping the shape fills the display.
  ASSERT_EQ(T().BeginPrimitive(6), 0);
  for (const float* v : {(const float[]){-1000, -1000}, (const float[]){1000, -1000}, (const float[]){1000, 1000},
                         (const float[]){-1000, 1000}})
    ASSERT_EQ(T().AddVertex3f(v[0], v[1], -10.0f), 0);
  ASSERT_EQ(T().EndPrimitive(), 0);
  ASSERT_EQ(T().FlipScreen(), 0);
  // Read directly and not through Shown, which would flip again for the second pixel.
  const RgbPicture frame = PresentedFrame();
  ASSERT_FALSE(frame.Empty());
  EXPECT_EQ(frame.At(320, 240), 0x00FF00u) << "inside the mask";
  EXPECT_EQ(frame.At(4, 4), 0u) << "outside the mask";
}

// What OpenGL itself holds for the groups of the toolkit's mask.
std::vector<float> ReadGLState() {
  // Asks OpenGL itself and not the driver's slots, so a driver that only believed it had restored
  // something would be caught. The order of the lists fixes what each index means: 0 to 10 are the
  // switches, each name after them takes 16 values from 11 on, and light 3 takes 4 for each name
  // from 379.
  GLEntryPointTable& gl = GLEntryPoints;
  std::vector<float> values;
  for (GLenum cap : {GL_LIGHTING, GL_LIGHT0, GL_LIGHT3, GL_DEPTH_TEST, GL_STENCIL_TEST, GL_FOG, GL_TEXTURE_2D,
                     GL_CULL_FACE, GL_ALPHA_TEST, GL_BLEND, GL_POLYGON_OFFSET_FILL})
    values.push_back(gl.glIsEnabled(cap) ? 1.0f : 0.0f);
  for (GLenum name : {GL_DEPTH_FUNC,
                      GL_DEPTH_WRITEMASK,
                      GL_STENCIL_FUNC,
                      GL_STENCIL_REF,
                      GL_STENCIL_VALUE_MASK,
                      GL_STENCIL_WRITEMASK,
                      GL_STENCIL_FAIL,
                      GL_STENCIL_PASS_DEPTH_PASS,
                      GL_FOG_MODE,
                      GL_FOG_START,
                      GL_FOG_END,
                      GL_FOG_DENSITY,
                      GL_TEXTURE_BINDING_2D,
                      GL_SHADE_MODEL,
                      GL_ALPHA_TEST_FUNC,
                      GL_ALPHA_TEST_REF,
                      GL_BLEND_SRC,
                      GL_BLEND_DST,
                      GL_COLOR_WRITEMASK,
                      GL_POLYGON_MODE,
                      GL_FOG_COLOR,
                      GL_LIGHT_MODEL_COLOR_CONTROL,
                      GL_MODELVIEW_MATRIX}) {
    // Room for the largest answer, the 16 values of the matrix. A name with fewer leaves the rest
    // at zero, which compares equal in any two readings.
    float v[16] = {};
    gl.glGetFloatv(name, v);
    values.insert(values.end(), v, v + 16);
  }
  for (GLenum name : {GL_DIFFUSE, GL_SPECULAR, GL_SPOT_CUTOFF, GL_SPOT_EXPONENT, GL_CONSTANT_ATTENUATION}) {
    float v[4] = {};
    gl.glGetLightfv(GL_LIGHT3, name, v);
    values.insert(values.end(), v, v + 4);
  }
  return values;
}

TEST_F(GLPipelineScene, ToolkitBlockPutsOpenGLBackAsItWas) {
  auto& t = T();
  const std::vector<float> first = ReadGLState();
  std::vector<uint8_t> block(768);
  // The result is the number of bytes written, here the whole block. The block must be kept until
  // the restore.
  ASSERT_EQ(t.SaveRenderState(block.data(), block.size(), 0x31FD), 768);

  // The changes from here on must differ from what the open left, since a setting that is not
  // really changed would hide a failure to restore it. Light parameters are set on light 3,
  // because that is the light ReadGLState reads.
  ASSERT_EQ(t.EnableLighting(1), 0);
  ASSERT_EQ(t.SetLightColorControl(1), 0);
  ASSERT_EQ(t.EnableLight(0, 1), 0);
  ASSERT_EQ(t.EnableLight(3, 1), 0);
  ASSERT_EQ(t.SetLightType(3, 1), 0);
  ASSERT_EQ(t.SetSpotCutoff(3, 300), 0);
  ASSERT_EQ(t.SetSpotExponent(3, 4.0f), 0);
  ASSERT_EQ(t.SetLightDiffuse3ub(3, 10, 20, 30), 0);
  ASSERT_EQ(t.SetLightSpecular3ub(3, 40, 50, 60), 0);
  ASSERT_EQ(t.SetLightAttenuation(3, 2.0f, 0.0f, 0.0f), 0);
  ASSERT_EQ(t.EnableDepthTest(0), 0);
  ASSERT_EQ(t.EnableDepthWrite(0), 0);
  ASSERT_EQ(t.SetDepthFunc(6), 0);
  ASSERT_EQ(t.EnablePolygonOffset(1.0f), 0);
  ASSERT_EQ(t.EnableStencilTest(1), 0);
  ASSERT_EQ(t.SetStencilFunc(2), 0);
  ASSERT_EQ(t.SetStencilRef(9), 0);
  ASSERT_EQ(t.SetStencilMask(0x3), 0);
  ASSERT_EQ(t.SetStencilWriteMask(0x5), 0);
  ASSERT_EQ(t.SetStencilOp(1, 2, 6), 0);
  ASSERT_EQ(t.EnableFog(1), 0);
  ASSERT_EQ(t.SetFogMode(2), 0);
  ASSERT_EQ(t.SetFogRange(3.0f, 30.0f), 0);
  ASSERT_EQ(t.SetFogDensity(0.5f), 0);
  ASSERT_EQ(t.SetFogColor3ub(1, 2, 3), 0);
  // Made after the save and freed only after the restore, so the image stays valid for as long as
  // it is the bound texture.
  const ImageHandle image = t.CreateImage(MakeGFXColor(1, 2, 3, 0), 0, 8, 8, 0, 0, 0);
  ASSERT_GT(image, 0);
  ASSERT_EQ(t.SetTexture(0, image), 0);
  ASSERT_EQ(t.SetPolygonMode(1), 0);
  ASSERT_EQ(t.SetShadeModel(0), 0);
  ASSERT_EQ(t.EnableColorWrite(0), 0);
  ASSERT_EQ(t.SetCullMode(0), 0);
  ASSERT_EQ(t.EnableAlphaTest(1), 0);
  ASSERT_EQ(t.SetAlphaFunc(2), 0);
  ASSERT_EQ(t.SetAlphaRef(0.5f), 0);
  ASSERT_EQ(t.EnableBlend(1), 0);
  ASSERT_EQ(t.SetBlendFunc(1, 1), 0);
  ASSERT_EQ(t.Translate3f(1, 2, 3), 0);
  ASSERT_EQ(t.SetCameraAngles(100, 200, 300), 0);
  // Makes sure the changes reached OpenGL, or the restore below could pass with nothing to undo.
  // One differing value is enough for it, so it does not vouch for every setting above.
  ASSERT_NE(ReadGLState(), first);

  ASSERT_EQ(t.RestoreRenderState(block.data()), 0);
  const std::vector<float> restored = ReadGLState();
  ASSERT_EQ(restored.size(), first.size());
  // Goes on after a mismatch, so one run lists every value that did not come back. Value 27, for
  // instance, is GL_DEPTH_WRITEMASK: 11 switches and then the 16 values of GL_DEPTH_FUNC come
  // before it.
  for (size_t i = 0; i < first.size(); ++i) EXPECT_FLOAT_EQ(restored[i], first[i]) << "value " << i;
  // FreeImage takes the address of a handle it may change, and image is const, so it is given a
  // copy.
  ImageHandle freed = image;
  EXPECT_EQ(t.FreeImage(&freed), 0);
}

}  // namespace
