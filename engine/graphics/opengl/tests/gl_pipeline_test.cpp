// The 3D slots over a recording OpenGL table: per family, the value the view
// context keeps and the call OpenGL gets; the slots' limits and refusals.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "engine/base/maths3d.h"
#include "engine/graphics/opengl/tests/gl_recording.h"

namespace {

using gl_recording::Number;
using Lines = std::vector<std::string>;

// Runs the 3D slots of the driver table and checks two results of a call: the value left in the
// view context and the text lines the recording table wrote. Expected lines go through the same
// number formatting as the recorder, so a check is plain string equality. Take() returns the
// record and empties it, so it is called before a step to drop earlier calls and after it to see
// that step alone. Refused arguments must leave both the record and the context as they were.
std::string Call(const char* name, std::initializer_list<double> values) {
  std::string line = name;
  for (double v : values) line += " " + Number(v);
  return line;
}

class GLPipeline : public RecordingGLFixture {};

TEST_F(GLPipeline, EachColourFamilyKeepsThePackedColourAndSendsItsCall) {
  struct Case {
    const char* name;
    std::function<int()> set;
    // A function rather than a value, because the field has to be read after set has run.
    std::function<uint32_t()> kept;
    std::string sent;
    // Red sits in the lowest byte and alpha in the highest: 1, 2, 3, 4 packs to 0x04030201. Forms
    // without alpha store 255 there, and a float 0.5 becomes 127, since 127.5 is cut down and not
    // rounded.
    uint32_t expect;
  };
  // The float calls get byte / 255. These are doubles and OpenGL takes floats, but both print the
  // same six digits, 0.00392157 for 1 / 255.
  const double r = 1 / 255.0, g = 2 / 255.0, b = 3 / 255.0, a = 4 / 255.0;
  const uint8_t bytes[4] = {1, 2, 3, 4};
  const Case cases[] = {
      {"colour 4ub", [] { return T().SetColor4ub(1, 2, 3, 4); }, [] { return View().color; },
       Call("glColor4ub", {1, 2, 3, 4}), 0x04030201u},
      {"colour 3f keeps alpha 255", [] { return T().SetColor3f(1.0f, 0.5f, 0.0f); }, [] { return View().color; },
       Call("glColor4ub", {255, 127, 0, 255}), 0xFF007FFFu},
      {"ambient light 4ubv", [&] { return T().SetAmbientLight4ubv(bytes); }, [] { return View().ambientLight; },
       Call("glLightModelfv", {GL_LIGHT_MODEL_AMBIENT, r, g, b, a}), 0x04030201u},
      {"light 2 diffuse 4ub", [] { return T().SetLightDiffuse4ub(2, 1, 2, 3, 4); },
       [] { return View().lights[2].diffuse; }, Call("glLightfv", {GL_LIGHT2, GL_DIFFUSE, r, g, b, a}), 0x04030201u},
      {"light 7 specular 3ubv", [&] { return T().SetLightSpecular3ubv(7, bytes); },
       [] { return View().lights[7].specular; }, Call("glLightfv", {GL_LIGHT7, GL_SPECULAR, r, g, b, 1}), 0xFF030201u},
      {"light 0 ambient 4f", [] { return T().SetLightAmbient4f(0, 1.0f, 0.0f, 0.0f, 1.0f); },
       [] { return View().lights[0].ambient; }, Call("glLightfv", {GL_LIGHT0, GL_AMBIENT, 1, 0, 0, 1}), 0xFF0000FFu},
      {"material emission 4ub", [] { return T().SetMaterialEmission4ub(1, 2, 3, 4); },
       [] { return View().materialEmission; }, Call("glMaterialfv", {GL_FRONT_AND_BACK, GL_EMISSION, r, g, b, a}),
       0x04030201u},
      {"material diffuse 4ubv", [&] { return T().SetMaterialDiffuse4ubv(bytes); },
       [] { return View().materialDiffuse; }, Call("glMaterialfv", {GL_FRONT_AND_BACK, GL_DIFFUSE, r, g, b, a}),
       0x04030201u},
      {"fog colour 4ub", [] { return T().SetFogColor4ub(1, 2, 3, 4); }, [] { return View().fogColor; },
       Call("glFogfv", {GL_FOG_COLOR, r, g, b, a}), 0x04030201u},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Take();
    ASSERT_EQ(c.set(), 0);
    // The one-element list also demands that the slot made no second call.
    EXPECT_EQ(Take(), Lines{c.sent});
    EXPECT_EQ(c.kept(), c.expect);
  }
}

TEST_F(GLPipeline, SpotCutOffIsSentByLightType) {
  // Cut-offs are kept in tenths of a degree and sent in whole degrees, so 455 goes out as 45 once
  // the light is a spot.
  ASSERT_EQ(T().SetSpotCutoff(3, 455), 0);
  EXPECT_TRUE(Take().empty()) << "an omni light only stores its cut-off";
  // Type 0 sends 180, OpenGL's value for a light without a cone. The stored 455 must survive this,
  // because the switch to type 1 sends it.
  ASSERT_EQ(T().SetLightType(3, 0), 0);
  EXPECT_EQ(Take(), Lines{Call("glLightf", {GL_LIGHT3, GL_SPOT_CUTOFF, 180})});
  ASSERT_EQ(T().SetLightType(3, 1), 0);
  EXPECT_EQ(Take(), Lines{Call("glLightf", {GL_LIGHT3, GL_SPOT_CUTOFF, 45})});
  ASSERT_EQ(T().SetSpotCutoff(3, 300), 0);
  EXPECT_EQ(Take(), Lines{Call("glLightf", {GL_LIGHT3, GL_SPOT_CUTOFF, 30})});
  EXPECT_EQ(View().lights[3].spotCutoff, 300);
  // The fourth number is w; with 0 OpenGL takes the position as a direction.
  ASSERT_EQ(T().SetLightPosition3f(3, 1, 2, 3), 0);
  EXPECT_EQ(Take(), Lines{Call("glLightfv", {GL_LIGHT3, GL_POSITION, 1, 2, 3, 0})}) << "a directional light";
}

TEST_F(GLPipeline, DepthClearAndRangeKeepTheirLimits) {
  // The depth is scaled between the starting near and far distances, 1 and 1024: (512.5 - 1) /
  // 1023 = 0.5. A depth of 0 would come out negative and is held at 0.
  ASSERT_EQ(T().SetClearDepth(512.5f), 0);
  EXPECT_EQ(Take(), Lines{Call("glClearDepth", {0.5})});
  ASSERT_EQ(T().SetClearDepth(0.0f), 0);
  EXPECT_EQ(Take(), Lines{Call("glClearDepth", {0})});

  // Equal distances leave far - near = 0, which a projection cannot divide by, so the old range
  // stays.
  EXPECT_EQ(T().SetDepthRange(5.0f, 5.0f), kGraphicsBadArgument);
  EXPECT_TRUE(Take().empty());
  EXPECT_EQ(View().zNear, 1.0f);
  EXPECT_EQ(View().zFar, 1024.0f);
  // A negative near distance is raised to 0, not refused. With 0 and 100 the depth term -(far +
  // near) / (far - near) is -1.
  ASSERT_EQ(T().SetDepthRange(-2.0f, 100.0f), 0);
  EXPECT_EQ(View().zNear, 0.0f);
  EXPECT_EQ(View().zFar, 100.0f);
  EXPECT_FLOAT_EQ(View().projection[10], -1.0f);
  EXPECT_FLOAT_EQ(View().planes[4].d, 100.0f) << "the far plane follows the range";

  Take();
  ASSERT_EQ(T().EnablePolygonOffset(2.0f), 0);
  const Lines on = Take();
  ASSERT_EQ(on.size(), 4u);
  EXPECT_EQ(on[0], Call("glPolygonOffset", {2, 0}));
  EXPECT_EQ(View().polygonOffset, 0.0f) << "the factor is not recorded";
}

TEST_F(GLPipeline, StencilReferenceIsHeldToTheBitCount) {
  // glStencilFunc takes function, reference and mask together, so the first two setters decide
  // what a new reference sends: function 2 as GL_EQUAL and the mask as 15.
  ASSERT_EQ(T().SetStencilFunc(2), 0);
  ASSERT_EQ(T().SetStencilMask(0x0F), 0);
  Take();
  // With the fixture's 8 stencil bits the limit is 1 << 8 = 256, so 300 becomes 256 while 200
  // passes unchanged.
  ASSERT_EQ(T().SetStencilRef(300), 0);
  EXPECT_EQ(View().stencilRef, 256u);
  EXPECT_EQ(Take(), Lines{Call("glStencilFunc", {GL_EQUAL, 256, 15})});
  ASSERT_EQ(T().SetStencilRef(200), 0);
  EXPECT_EQ(View().stencilRef, 200u);
  ASSERT_EQ(T().SetStencilOp(6, 7, 2), 0);
  // Only the last line counts here, as the record still holds what setting reference 200 sent.
  EXPECT_EQ(Take().back(), Call("glStencilOp", {GL_INCR_WRAP_EXT, GL_DECR_WRAP_EXT, GL_REPLACE}));

  ASSERT_EQ(T().ClearStencilBuffer(), 0);
  EXPECT_EQ(Take(), Lines{Call("glClear", {GL_STENCIL_BUFFER_BIT})});
  View().stencilBits = 0;
  ASSERT_EQ(T().ClearStencilBuffer(), 0);
  EXPECT_TRUE(Take().empty()) << "no stencil buffer, nothing to clear";
}

TEST_F(GLPipeline, ViewportIsClippedAndSentFromTheBottomLeft) {
  // The arguments are x, y, width and height, but edges are kept: -10 + 100 gives right = 90, then
  // left is clipped to 0, so the width sent is 90.
  ASSERT_EQ(T().SetViewport(-10, 0, 100, 100), 0);
  EXPECT_EQ(View().viewport.left, 0);
  EXPECT_EQ(View().viewport.top, 0);
  EXPECT_EQ(View().viewport.right, 90);
  EXPECT_EQ(View().viewport.bottom, 100);
  // The top 100 rows of a 480-row display start 380 rows above the bottom.
  EXPECT_EQ(Take(), Lines{Call("glViewport", {0, 380, 90, 100})});
  EXPECT_EQ(T().SetViewport(700, 0, 10, 10), kGraphicsBadArgument);
  EXPECT_TRUE(Take().empty());
  EXPECT_EQ(View().viewport.right, 90);
}

TEST_F(GLPipeline, PrimitivesAndTexturesSendOnlyWhatChanges) {
  // 0 is the value kept while no primitive is open, so it cannot be begun.
  EXPECT_EQ(T().BeginPrimitive(7), kGraphicsBadPrimitive);
  EXPECT_EQ(T().BeginPrimitive(0), kGraphicsBadPrimitive);
  EXPECT_TRUE(Take().empty());
  ASSERT_EQ(T().BeginPrimitive(6), 0);
  EXPECT_EQ(View().primitive, 6);
  ASSERT_EQ(T().EndPrimitive(), 0);
  EXPECT_EQ(View().primitive, 0);
  Take();

  ASSERT_EQ(T().SetTexture(0, 5), 0);
  EXPECT_EQ(Take(), (Lines{Call("glEnable", {GL_TEXTURE_2D}), Call("glBindTexture", {GL_TEXTURE_2D, 5})}));
  ASSERT_EQ(T().SetTexture(0, 5), 0);
  EXPECT_TRUE(Take().empty()) << "the unit already holds it";
  // A negative texture is stored as 0 and turns texturing off for the unit.
  ASSERT_EQ(T().SetTexture(0, -1), 0);
  EXPECT_EQ(Take(), (Lines{Call("glDisable", {GL_TEXTURE_2D}), Call("glBindTexture", {GL_TEXTURE_2D, 0})}));
  EXPECT_EQ(View().textures[0], 0);
}

TEST_F(GLPipeline, UnitOneWithoutMultitextureCallsNothingAndLeavesUnitZero) {
  // Null pointers stand for a driver without multitexture; calling through one would crash. The
  // fixture's TearDown puts the table back.
  GLExtensions.activeTexture = nullptr;
  GLExtensions.multiTexCoord2f = nullptr;
  GLExtensions.multiTexCoord2fv = nullptr;
  GLExtensions.textureUnitBase = 0;
  ASSERT_EQ(T().SetTexCoord(0, 0.25f, 0.75f), 0);
  EXPECT_EQ(Take(), Lines{Call("glTexCoord2f", {0.25, 0.75})});
  ASSERT_EQ(T().SetTexCoord(1, 0.5f, 0.5f), 0);
  ASSERT_EQ(T().SetTexture(1, 3), 0);
  ASSERT_EQ(T().SetTextureMode(1, 1), 0);
  EXPECT_TRUE(Take().empty());
  EXPECT_EQ(View().u[0], 0.25f);
  EXPECT_EQ(View().u[1], 0.5f);
  EXPECT_EQ(View().textures[1], 3);
}

TEST_F(GLPipeline, OutOfRangeArgumentsAreRefusedAndChangeNothing) {
  struct Case {
    const char* name;
    std::function<int()> call;
  };
  const float rgb[3] = {1, 1, 1};
  // Lights run from 0 to 7 and texture units from 0 to 1, so 8, 2 and -1 lie just outside.
  const Case cases[] = {
      {"light 8 on", [] { return T().EnableLight(8, 1); }},
      {"light -1 type", [] { return T().SetLightType(-1, 1); }},
      {"light 8 diffuse", [&] { return T().SetLightDiffuse3fv(8, rgb); }},
      {"light 9 position", [] { return T().SetLightPosition3f(9, 1, 2, 3); }},
      {"light 8 cut-off", [] { return T().SetSpotCutoff(8, 100); }},
      {"unit 2 coordinate", [] { return T().SetTexCoord(2, 1, 1); }},
      {"unit 2 texture", [] { return T().SetTexture(2, 1); }},
      {"unit -1 mode", [] { return T().SetTextureMode(-1, 1); }},
      {"texture mode 4", [] { return T().SetTextureMode(0, 4); }},
      {"depth function 8", [] { return T().SetDepthFunc(8); }},
      {"stencil function -1", [] { return T().SetStencilFunc(-1); }},
      {"stencil operation 8", [] { return T().SetStencilOp(0, 8, 0); }},
      {"alpha function 9", [] { return T().SetAlphaFunc(9); }},
      {"fog mode 3", [] { return T().SetFogMode(3); }},
      {"polygon mode 3", [] { return T().SetPolygonMode(3); }},
      {"shade model 2", [] { return T().SetShadeModel(2); }},
      {"blend factor 11", [] { return T().SetBlendFunc(11, 0); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const GFXViewContext before = View();
    Take();
    EXPECT_EQ(c.call(), kGraphicsBadArgument);
    EXPECT_TRUE(Take().empty());
    // Comparing the whole context also catches a change to a field the case does not name.
    EXPECT_EQ(std::memcmp(&before, &View(), sizeof before), 0);
  }
  EXPECT_EQ(T().GetFrustumPlane(5), nullptr);
  EXPECT_EQ(T().GetFrustumPlane(-1), nullptr);
  // The slot hands out a pointer into the context itself, not a copy.
  EXPECT_EQ(T().GetFrustumPlane(4), &View().planes[4]);
}

TEST_F(GLPipeline, ModelMatrixSlotsTranslateAndMultiply) {
  ASSERT_EQ(T().Translate3f(1, 2, 3), 0);
  const GFXVector3 v{1, 1, 1};
  ASSERT_EQ(T().TranslateVp(&v), 0);
  EXPECT_EQ(View().model[12], 2.0f);
  EXPECT_EQ(View().model[13], 3.0f);
  EXPECT_EQ(View().model[14], 4.0f);
  // rfind from position 0 can match only at the start, so this asks whether the last line begins
  // with the name.
  EXPECT_EQ(Take().back().rfind("glLoadMatrixf", 0), 0u);

  GFXMatrix m{};
  for (int i = 0; i < 16; ++i) m.m[i] = float(i + 1);
  float first[16];
  std::memcpy(first, View().model, sizeof first);
  // The current matrix is the left operand and the new one the right; the order matters because
  // matrix products do not commute.
  MatrixMultiply(first, first, m.m);

  const GFXViewContext start = View();
  ASSERT_EQ(T().MultiplyMatrixfv(m.m), 0);
  EXPECT_EQ(std::memcmp(View().model, first, sizeof first), 0);
  // The first multiply changed the model matrix, so it is put back to give the second form the
  // same start. The byte comparison allows no rounding difference.
  std::memcpy(View().model, start.model, sizeof start.model);
  ASSERT_EQ(T().MultiplyMatrixVp(&m), 0);  // the row-by-row form: the same product
  EXPECT_EQ(std::memcmp(View().model, first, sizeof first), 0);
}

}  // namespace
