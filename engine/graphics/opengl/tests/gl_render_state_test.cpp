// Render-state blocks and the camera over a recording OpenGL table: block
// sizes, a round trip per group, a short buffer, unknown mask bits; the view
// matrix, frustum planes and axes against the sine tables; angle wrapping.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "engine/base/maths3d.h"
#include "engine/graphics/opengl/tests/gl_recording.h"

namespace {

// Checks that render state can be saved to a byte block and restored, and that camera settings
// yield the right matrix, planes and axes. A block starts with a mask word naming its groups, and
// the data of those groups follows. ChangeEverything moves the settings away from their starting
// values and Save takes a block; the tests then recreate or alter the context, restore, and
// compare. The camera tests work out expected planes from the sine tables and compare them with
// the slots' answers. Angles are in tenths of a degree throughout.
class GLRenderState : public RecordingGLFixture {
 protected:
  // Every setting of every group away from where the context starts.
  static void ChangeEverything() {
    // A failing ASSERT_EQ returns from this helper only; the calling test carries on with the
    // settings made so far.
    auto& t = T();
    ASSERT_EQ(t.EnableLighting(1), 0);
    ASSERT_EQ(t.SetLightColorControl(1), 0);
    // The index goes into most values, so lights stored in the wrong order would not compare
    // equal.
    for (int i = 0; i < 8; ++i) {
      ASSERT_EQ(t.EnableLight(i, 1), 0);
      ASSERT_EQ(t.SetLightType(i, 1), 0);
      ASSERT_EQ(t.SetLightAmbient4ub(i, 1, 2, uint8_t(i), 4), 0);
      ASSERT_EQ(t.SetLightDiffuse4ub(i, 5, 6, uint8_t(i), 8), 0);
      ASSERT_EQ(t.SetLightSpecular4ub(i, 9, 10, uint8_t(i), 12), 0);
      ASSERT_EQ(t.SetLightPosition3f(i, 1.5f, float(i), -2.0f), 0);
      ASSERT_EQ(t.SetLightAttenuation(i, 0.5f, 0.25f, float(i)), 0);
      ASSERT_EQ(t.SetSpotDirection3f(i, 0.0f, 1.0f, float(i)), 0);
      ASSERT_EQ(t.SetSpotCutoff(i, 100 + i), 0);
      ASSERT_EQ(t.SetSpotExponent(i, 2.0f + float(i)), 0);
    }
    ASSERT_EQ(t.SetAmbientLight4ub(7, 8, 9, 10), 0);
    ASSERT_EQ(t.SetMaterialAmbient4ub(11, 12, 13, 14), 0);
    ASSERT_EQ(t.SetMaterialDiffuse4ub(15, 16, 17, 18), 0);
    ASSERT_EQ(t.SetMaterialSpecular4ub(19, 20, 21, 22), 0);
    ASSERT_EQ(t.SetMaterialEmission4ub(23, 24, 25, 26), 0);
    ASSERT_EQ(t.SetMaterialShininess(12.0f), 0);
    ASSERT_EQ(t.EnableDepthTest(0), 0);
    ASSERT_EQ(t.EnableDepthWrite(0), 0);
    ASSERT_EQ(t.SetDepthFunc(6), 0);
    ASSERT_EQ(t.SetDepthRange(2.0f, 512.0f), 0);
    // Comes after the range because the depth sent is scaled by it: (257 - 2) / (512 - 2) = 0.5.
    ASSERT_EQ(t.SetClearDepth(257.0f), 0);
    ASSERT_EQ(t.EnableStencilTest(1), 0);
    ASSERT_EQ(t.SetStencilFunc(2), 0);
    ASSERT_EQ(t.SetStencilRef(5), 0);
    ASSERT_EQ(t.SetStencilMask(0x0F), 0);
    ASSERT_EQ(t.SetStencilWriteMask(0xF0), 0);
    ASSERT_EQ(t.SetStencilOp(1, 6, 7), 0);
    ASSERT_EQ(t.SetClearStencil(3), 0);
    ASSERT_EQ(t.EnableFog(1), 0);
    ASSERT_EQ(t.SetFogColor4ub(30, 31, 32, 33), 0);
    ASSERT_EQ(t.SetFogRange(10.0f, 90.0f), 0);
    ASSERT_EQ(t.SetFogDensity(0.25f), 0);
    ASSERT_EQ(t.SetFogMode(2), 0);
    ASSERT_EQ(t.SetTexture(0, 4), 0);
    ASSERT_EQ(t.SetTexture(1, 6), 0);
    ASSERT_EQ(t.SetTextureMode(0, 2), 0);
    ASSERT_EQ(t.SetTextureMode(1, 3), 0);
    ASSERT_EQ(t.SetPolygonMode(1), 0);
    ASSERT_EQ(t.SetShadeModel(0), 0);
    ASSERT_EQ(t.EnableColorWrite(0), 0);
    ASSERT_EQ(t.SetCullMode(0), 0);
    ASSERT_EQ(t.EnableAlphaTest(1), 0);
    ASSERT_EQ(t.SetAlphaFunc(5), 0);
    ASSERT_EQ(t.SetAlphaRef(0.5f), 0);
    ASSERT_EQ(t.EnableBlend(1), 0);
    ASSERT_EQ(t.SetBlendFunc(1, 1), 0);
    ASSERT_EQ(t.SetViewport(10, 20, 300, 200), 0);
    // Not a slot of the table: the clip rectangle lives in GraphicsState, so a new view context
    // does not reset it.
    ASSERT_EQ(SetClipRect(5, 6, 70, 80), 0);
    ASSERT_EQ(t.SetColor4ub(1, 2, 3, 4), 0);
    ASSERT_EQ(t.SetNormal3f(0.0f, 1.0f, 0.0f), 0);
    ASSERT_EQ(t.SetTexCoord(0, 0.25f, 0.5f), 0);
    ASSERT_EQ(t.SetTexCoord(1, 0.75f, 1.0f), 0);
    // Adds to the current model matrix, unlike the plain setters, so calling this helper again on
    // the same context moves it further.
    ASSERT_EQ(t.Translate3f(4, 5, 6), 0);
    ASSERT_EQ(t.SetFieldOfView(600), 0);
    ASSERT_EQ(t.SetCameraPosition(1, 2, 3), 0);
    ASSERT_EQ(t.SetCameraAngles(100, 200, 300), 0);
  }

  static std::vector<uint8_t> Save(uint32_t mask) {
    // A null buffer asks for the size. The answer is one word above what a save writes, so the
    // block is allocated at that size and then trimmed; otherwise the spare word would take part
    // in comparisons.
    const int size = T().SaveRenderState(nullptr, 0, mask);
    // The guard keeps a negative error code from turning into a huge size_t.
    std::vector<uint8_t> block(size_t(size > 0 ? size : 0));
    const int written = T().SaveRenderState(block.data(), block.size(), mask);
    EXPECT_EQ(written, size - 4);
    block.resize(size_t(written > 0 ? written : 0));
    return block;
  }
};

TEST_F(GLRenderState, SizeQueriesAnswerOneWordMoreThanASaveWrites) {
  const struct {
    uint32_t mask;
    // A query is 8 bytes plus the groups: the mask word and the spare word. Mask 0 gives just
    // these 8, and 0x2000 gives 36, so the camera group takes 28 bytes.
    int query;
  } cases[] = {{0, 8}, {0x0001, 528}, {0x0002, 32}, {0x0400, 24}, {0x2000, 36}, {0x31FD, 772}, {0x3FFF, 860}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.mask);
    EXPECT_EQ(T().SaveRenderState(nullptr, 0, c.mask), c.query);
  }
  std::vector<uint8_t> block(800);
  // The return value is the number of bytes written, 772 - 4 = 768, not the size of the buffer
  // offered.
  EXPECT_EQ(T().SaveRenderState(block.data(), block.size(), 0x31FD), 768);
  uint32_t mask;
  std::memcpy(&mask, block.data(), 4);
  EXPECT_EQ(mask, 0x31FDu);
}

TEST_F(GLRenderState, AShortBufferGetsNothingWritten) {
  // One byte short of the 768 the save needs. The fill value shows that the size is checked before
  // the first write, so no part of a block is left behind.
  std::vector<uint8_t> block(767, 0xAB);
  EXPECT_EQ(T().SaveRenderState(block.data(), block.size(), 0x31FD), kGraphicsBadArgument);
  for (uint8_t b : block) ASSERT_EQ(b, 0xAB);
}

TEST_F(GLRenderState, EachGroupComesBackFromItsBlock) {
  // One bit at a time, 14 groups in all, so a group that depends on another group's data cannot
  // hide behind it.
  for (uint32_t bit = 1; bit <= 0x2000; bit <<= 1) {
    SCOPED_TRACE(bit);
    ChangeEverything();
    const std::vector<uint8_t> saved = Save(bit);
    // A copy, because the context it comes from is freed next.
    const GFXViewContext changed = View();
    // Back to the creation values, then the block.
    FreeViewContext();
    ASSERT_EQ(CreateViewContext(1024), 0);
    // The new context needs the fixture's stencil depth again, and the clip rectangle has to be
    // reset separately as it is not part of the context.
    View().stencilBits = 8;
    GraphicsState.clip = RECT{0, 0, 640, 480};
    std::vector<uint8_t> fresh = Save(bit);
    // Without this difference the comparison after the restore would pass even if the restore did
    // nothing.
    ASSERT_NE(fresh, saved) << "the group must differ from the creation values";
    ASSERT_EQ(T().RestoreRenderState(saved.data()), 0);
    EXPECT_EQ(Save(bit), saved);
    // The camera group's 28 bytes cannot hold a 64-byte view matrix, so the matrix, planes and
    // axes have to be rebuilt from position, angles and field of view.
    if (bit == 0x2000) {
      EXPECT_EQ(std::memcmp(View().view, changed.view, sizeof changed.view), 0);
      // The far plane also follows the depth range, which is another group.
      EXPECT_EQ(std::memcmp(View().planes, changed.planes, 4 * sizeof(Plane)), 0);
      EXPECT_EQ(std::memcmp(View().axes, changed.axes, sizeof changed.axes), 0);
    }
  }
}

TEST_F(GLRenderState, RestoreReadsOnlyTheGroupsItKnows) {
  ChangeEverything();
  std::vector<uint8_t> block = Save(0x0200);
  // Both added bits lie outside 0x3FFF. Restore gets no length, so taking them for groups would
  // make it read past the end of the block.
  const uint32_t mask = 0x0200u | 0x8000u | 0x80000000u;
  std::memcpy(block.data(), &mask, 4);
  // In a new context a viewport edge of 10 can only come from the block; the bottom edge is 20 +
  // 200 = 220.
  FreeViewContext();
  ASSERT_EQ(CreateViewContext(1024), 0);
  ASSERT_EQ(T().RestoreRenderState(block.data()), 0);
  EXPECT_EQ(View().viewport.left, 10);
  EXPECT_EQ(View().viewport.bottom, 220);
  // ChangeEverything turned the depth test off, but its group is not in the mask, so the creation
  // value stays.
  EXPECT_EQ(View().depthTest, 1);
}

TEST_F(GLRenderState, DepthGroupTurnsPolygonOffsetOff) {
  // The factor is not kept in the context, so a block cannot bring it back; restoring the depth
  // group switches the offset off instead.
  ASSERT_EQ(T().EnablePolygonOffset(3.0f), 0);
  const std::vector<uint8_t> block = Save(0x0004);
  Take();
  ASSERT_EQ(T().RestoreRenderState(block.data()), 0);
  const auto calls = Take();
  const std::string off = "glDisable " + gl_recording::Number(GL_POLYGON_OFFSET_FILL);
  // Searched for anywhere in the list, since its place among the restore's other calls does not
  // matter.
  EXPECT_NE(std::find(calls.begin(), calls.end(), off), calls.end());
}

// ---- the camera -----------------------------------------------------------------

struct CameraCase {
  // Turns about x, y and z in tenths of a degree, so 900 is a right angle.
  int angles[3];
  float position[3];
  int fieldOfView;
};

// Expects a plane through the camera, where d is minus the dot product of normal and position. d
// gets the looser tolerance because the coordinates multiply the error of the normal.
void ExpectPlane(const Plane& plane, const float n[3], const float* position) {
  EXPECT_NEAR(plane.nx, n[0], 1e-5);
  EXPECT_NEAR(plane.ny, n[1], 1e-5);
  EXPECT_NEAR(plane.nz, n[2], 1e-5);
  EXPECT_NEAR(plane.d, -(n[0] * position[0] + n[1] * position[1] + n[2] * position[2]), 1e-3);
}

TEST_F(GLRenderState, CameraPlanesAndAxesFollowTheSineTables) {
  const CameraCase cases[] = {{{0, 0, 0}, {1, 2, 3}, 900},
                              {{0, 900, 0}, {0, 0, 0}, 600},
                              {{450, 0, 0}, {-5, 0, 10}, 1200},
                              {{100, 200, 3000}, {7, -8, 9}, 900}};
  for (const CameraCase& c : cases) {
    SCOPED_TRACE(testing::Message() << c.angles[0] << " " << c.angles[1] << " " << c.angles[2] << " fov "
                                    << c.fieldOfView);
    ASSERT_EQ(T().SetFieldOfView(c.fieldOfView), 0);
    ASSERT_EQ(T().SetCameraPosition(c.position[0], c.position[1], c.position[2]), 0);
    ASSERT_EQ(T().SetCameraAngles(c.angles[0], c.angles[1], c.angles[2]), 0);

    float r[16];
    BuildRotationMatrix(r, c.angles[0], c.angles[1], c.angles[2], 1);
    // Half the field of view, widened by the aspect ratio in integer steps: 900 / 2 * 640 / 480 =
    // 600, which is 60 degrees. The angle itself is scaled, not its tangent.
    const int k = c.fieldOfView / 2 * 640 / 480;
    const int j = c.fieldOfView / 2;
    const float directions[4][3] = {{CosTable[k], 0, SinTable[k]},
                                    {-CosTable[k], 0, SinTable[k]},
                                    {0, -CosTable[j], SinTable[j]},
                                    {0, CosTable[j], SinTable[j]}};
    float normals[5][3];
    // Turns each camera-space direction into world space as a weighted sum of the first three rows
    // of the rotation matrix.
    for (int p = 0; p < 4; ++p)
      for (int e = 0; e < 3; ++e)
        normals[p][e] = directions[p][0] * r[e] + directions[p][1] * r[4 + e] + directions[p][2] * r[8 + e];
    for (int e = 0; e < 3; ++e) normals[4][e] = -r[8 + e];
    for (int p = 0; p < 5; ++p) {
      SCOPED_TRACE(p);
      const Plane* plane = T().GetFrustumPlane(p);
      ASSERT_NE(plane, nullptr);
      Plane classified{normals[p][0], normals[p][1], normals[p][2], 0, 0};
      ClassifyPlane(&classified);
      // Read back after ClassifyPlane, so anything that call does to the components applies to the
      // expected normal too.
      const float n[3] = {classified.nx, classified.ny, classified.nz};
      // The four side planes pass through the camera. The far plane does not, so its distance is
      // checked separately below.
      if (p < 4) ExpectPlane(*plane, n, c.position);
      EXPECT_EQ(plane->type, classified.type);
    }
    const Plane* far = T().GetFrustumPlane(4);
    EXPECT_NEAR(far->d, -(far->nx * c.position[0] + far->ny * c.position[1] + far->nz * c.position[2] - 1024.0f), 1e-3);

    GFXVector3 axis;
    ASSERT_EQ(T().GetCameraAxisX(&axis), &axis);
    // The X axis is the far plane's normal reversed. Y and Z are cross products of the top and
    // right normals with that reversed normal; one component of each is worked out here.
    EXPECT_NEAR(axis.x, -far->nx, 1e-6);
    EXPECT_NEAR(axis.z, -far->nz, 1e-6);
    const Plane* top = T().GetFrustumPlane(3);
    T().GetCameraAxisY(&axis);
    EXPECT_NEAR(axis.x, top->ny * -far->nz - top->nz * -far->ny, 1e-5);
    const Plane* right = T().GetFrustumPlane(0);
    T().GetCameraAxisZ(&axis);
    EXPECT_NEAR(axis.y, right->nz * -far->nx - right->nx * -far->nz, 1e-5);

    // The position goes into elements 12 to 14 without a change of sign, and the rotation is the
    // left operand.
    float translation[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, c.position[0], c.position[1], c.position[2], 1};
    float view[16];
    MatrixMultiply(view, r, translation);
    for (int e = 0; e < 16; ++e) EXPECT_NEAR(T().GetViewMatrix()[e], view[e], 1e-5) << e;
  }
}

TEST_F(GLRenderState, StraightAheadCameraHasTheExpectedFrustum) {
  ASSERT_EQ(T().SetCameraPosition(1, 2, 3), 0);
  // k = 45 degrees x 640 / 480 = 60 degrees.
  const Plane* right = T().GetFrustumPlane(0);
  EXPECT_NEAR(right->nx, 0.5f, 1e-4);
  EXPECT_NEAR(right->nz, 0.8660254f, 1e-4);
  const Plane* far = T().GetFrustumPlane(4);
  EXPECT_EQ(far->nz, -1.0f);
  EXPECT_EQ(far->type, PLANE_Z | PLANE_NEG_Z);
  // The far distance is shifted by the camera: with normal (0, 0, -1) and z = 3, d = 1024 + 3 =
  // 1027.
  EXPECT_NEAR(far->d, 1027.0f, 1e-3);
  GFXVector3 y, z;
  T().GetCameraAxisY(&y);
  T().GetCameraAxisZ(&z);
  // The axes are not unit vectors: their length is the cosine of the plane's angle, 0.7071 for 45
  // degrees and 0.5 for 60.
  EXPECT_NEAR(y.x, 0.7071068f, 1e-4);
  EXPECT_NEAR(z.y, -0.5f, 1e-4);
  EXPECT_EQ(T().GetViewMatrix()[12], 1.0f);
  EXPECT_EQ(T().GetViewMatrix()[14], 3.0f);
}

TEST_F(GLRenderState, AnglesAndFieldOfViewStayInsideTheTables) {
  // Angles wrap into 0 to 3599, the steps of one turn, because they index the sine tables: -1
  // becomes 3599 and 7201 becomes 1.
  ASSERT_EQ(T().SetCameraAngles(-1, 3600, 7201), 0);
  GFXAngles a{};
  ASSERT_EQ(T().GetCameraAngles(&a), &a);
  EXPECT_EQ(a.x, 3599);
  EXPECT_EQ(a.y, 0);
  EXPECT_EQ(a.z, 1);
  ASSERT_EQ(T().SetCameraAngles(-3600, -7200, -3601), 0);
  T().GetCameraAngles(&a);
  EXPECT_EQ(a.x, 0) << "a negative multiple of a turn wraps to 0, not 3600";
  EXPECT_EQ(a.y, 0);
  EXPECT_EQ(a.z, 3599);

  // The field of view is clamped, not wrapped. Its ends, 0 and 1800, are left out because the
  // projection has no finite scale there.
  ASSERT_EQ(T().SetFieldOfView(0), 0);
  EXPECT_EQ(T().GetFieldOfView(), 1);
  ASSERT_EQ(T().SetFieldOfView(5000), 0);
  EXPECT_EQ(T().GetFieldOfView(), 1799);
  EXPECT_TRUE(std::isfinite(View().projection[0]));
  // A very wide display: the side-plane index wraps instead of running off.
  GraphicsState.width = 6400;
  GraphicsState.height = 100;
  // Here 1799 / 2 * 6400 / 100 = 57536, which is 15 whole turns and 3536 steps.
  ASSERT_EQ(T().SetFieldOfView(1799), 0);
  EXPECT_TRUE(std::isfinite(T().GetFrustumPlane(0)->nx));
  EXPECT_TRUE(std::isfinite(View().projection[5]));
}

TEST_F(GLRenderState, CameraBlockReproducesTheViewAfterOtherChanges) {
  ASSERT_EQ(T().SetFieldOfView(700), 0);
  ASSERT_EQ(T().SetCameraPosition(3, -4, 5), 0);
  ASSERT_EQ(T().SetCameraAngles(123, 456, 789), 0);
  // Copied before the camera moves. The comparisons are byte for byte, as rebuilding from the same
  // stored numbers has to give the same bits.
  const GFXViewContext before = View();
  const std::vector<uint8_t> block = Save(0x2000);
  ASSERT_EQ(T().SetFieldOfView(1000), 0);
  ASSERT_EQ(T().SetCameraPosition(0, 0, 0), 0);
  ASSERT_EQ(T().SetCameraAngles(0, 0, 0), 0);
  Take();
  ASSERT_EQ(T().RestoreRenderState(block.data()), 0);
  EXPECT_EQ(std::memcmp(View().view, before.view, sizeof before.view), 0);
  EXPECT_EQ(std::memcmp(View().projection, before.projection, sizeof before.projection), 0);
  // All the planes can be compared here, the far one included, because the depth range did not
  // change in between.
  EXPECT_EQ(std::memcmp(View().planes, before.planes, sizeof before.planes), 0);
  EXPECT_EQ(std::memcmp(View().axes, before.axes, sizeof before.axes), 0);
  EXPECT_FALSE(Take().empty()) << "the projection is sent";
}

}  // namespace
