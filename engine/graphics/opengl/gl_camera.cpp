// The OpenGL driver's camera: angles in tenths of a degree, position, field
// of view and depth range, from which the view matrix, the perspective
// projection, the frustum planes and the camera axes are built; and the
// model-matrix slots.
//
// Every angle and table index goes through WrapAngle and the field of view
// stays in 1..1799 tenths, so the sine tables are never read outside their
// 3600 entries and the tangent stays finite.
#include <cmath>
#include <cstring>

#include "engine/base/maths3d.h"
#include "engine/graphics/graphics.h"
#include "engine/graphics/graphics_state.h"
#include "engine/graphics/opengl/gl_driver.h"
#include "engine/graphics/opengl/gl_loader.h"

namespace {

GLEntryPointTable& gl = GLEntryPoints;

constexpr double kPi = 3.14159265358979323846;

int Ok() { return SetGraphicsLastError(0); }

// The slots reach the context through this unchecked dereference, so they may run only while
// GLState.view is set.
GFXViewContext& View() { return *GLState.view; }

// A size of 0 or less counts as 1, which keeps the aspect divisions in GLSetPerspective and
// GLUpdateCamera defined before a display size is known.
int DisplayWidth() { return GraphicsState.width > 0 ? GraphicsState.width : 1; }
int DisplayHeight() { return GraphicsState.height > 0 ? GraphicsState.height : 1; }

int ClampFieldOfView(int tenths) {
  if (tenths < 1) return 1;
  if (tenths > 1799) return 1799;
  return tenths;
}

// A direction in camera space turned into world space by the view matrix's
// rows, then the plane through the camera position.
void BuildSidePlane(Plane& plane, const float* view, float x, float y, float z, const float* position) {
  plane.nx = x * view[0] + y * view[4] + z * view[8];
  plane.ny = x * view[1] + y * view[5] + z * view[9];
  plane.nz = x * view[2] + y * view[6] + z * view[10];
  // With this d the camera position itself gives 0 in the plane equation, so the four side planes
  // meet at the camera.
  plane.d = -(plane.nx * position[0] + plane.ny * position[1] + plane.nz * position[2]);
  ClassifyPlane(&plane);
}

// The elements of out are written while a and b are still being read, so out must not be the same
// array as either of them.
void Cross(float out[3], const float a[3], const float b[3]) {
  out[0] = a[1] * b[2] - a[2] * b[1];
  out[1] = a[2] * b[0] - a[0] * b[2];
  out[2] = a[0] * b[1] - a[1] * b[0];
}

// The projection follows each camera change outside the 2D mode.
void SendIn3D() {
  if (!GraphicsState.mode2D) SendViewContext(false);
}

// The position is stored first because GLUpdateCamera builds the planes and the view matrix from
// it, and SendIn3D must come last to send the rebuilt result.
int SetCameraPosition(float x, float y, float z) {
  GFXViewContext& v = View();
  v.cameraPosition[0] = x;
  v.cameraPosition[1] = y;
  v.cameraPosition[2] = z;
  GLUpdateCamera();
  SendIn3D();
  return Ok();
}
int SetCameraPositionV(GFXVector3 p) { return SetCameraPosition(p.x, p.y, p.z); }

// A null out is accepted: nothing is copied and null comes back. The last error is cleared in both
// cases.
GFXVector3* CopyVector(GFXVector3* out, const float* from) {
  SetGraphicsLastError(0);
  if (out) *out = GFXVector3{from[0], from[1], from[2]};
  return out;
}

GFXVector3* GetCameraPosition(GFXVector3* out) { return CopyVector(out, View().cameraPosition); }
GFXVector3* GetCameraAxisX(GFXVector3* out) { return CopyVector(out, View().axes[0]); }
GFXVector3* GetCameraAxisY(GFXVector3* out) { return CopyVector(out, View().axes[1]); }
GFXVector3* GetCameraAxisZ(GFXVector3* out) { return CopyVector(out, View().axes[2]); }

// Indices 0 to 3 are the sides and 4 is the far plane. The pointer leads into the view context, so
// the values behind it change with the next GLUpdateCamera.
const Plane* GetFrustumPlane(int index) {
  if (index < 0 || index > 4) {
    SetGraphicsLastError(kGraphicsBadArgument);
    return nullptr;
  }
  SetGraphicsLastError(0);
  return &View().planes[index];
}

int SetCameraAngles(int x, int y, int z) {
  GFXViewContext& v = View();
  v.cameraAngles[0] = WrapAngle(x);
  v.cameraAngles[1] = WrapAngle(y);
  v.cameraAngles[2] = WrapAngle(z);
  GLUpdateCamera();
  SendIn3D();
  return Ok();
}
int SetCameraAnglesV(GFXAngles a) { return SetCameraAngles(a.x, a.y, a.z); }

GFXAngles* GetCameraAngles(GFXAngles* out) {
  SetGraphicsLastError(0);
  const int32_t* a = View().cameraAngles;
  if (out) *out = GFXAngles{a[0], a[1], a[2]};
  return out;
}

int SetFieldOfView(int tenths) {
  View().fieldOfView = ClampFieldOfView(tenths);
  GLUpdateCamera();
  // In the 2D mode the new angle is stored and the planes follow it, but the projection in force
  // is left alone.
  if (!GraphicsState.mode2D) {
    GLSetPerspective();
    SendViewContext(false);
  }
  return Ok();
}

int GetFieldOfView() {
  SetGraphicsLastError(0);
  return View().fieldOfView;
}

int SetDepthRange(float zNear, float zFar) {
  if (zNear < 0.0f) zNear = 0.0f;
  // Written as a negated comparison so that a NaN in either argument fails too. It also keeps zFar
  // - zNear, the divisor in GLSetPerspective, above 0. A near of -5 with a far of 100 becomes 0 to
  // 100, while 10 to 10 is refused and changes nothing.
  if (!(zFar > zNear)) return SetGraphicsLastError(kGraphicsBadArgument);
  GFXViewContext& v = View();
  v.zNear = zNear;
  v.zFar = zFar;
  GLUpdateCamera();
  if (!GraphicsState.mode2D) {
    GLSetPerspective();
    SendViewContext(false);
  }
  return Ok();
}

const float* GetViewMatrix() { return View().view; }
const float* GetProjectionMatrix() { return View().projection; }

// ---- the model matrix ------------------------------------------------------------

int LoadModel() {
  // glLoadMatrixf replaces whichever matrix is current, so the mode is selected first.
  // GL_MODELVIEW stays selected afterwards.
  gl.glMatrixMode(GL_MODELVIEW);
  gl.glLoadMatrixf(View().model);
  return Ok();
}

int LoadMatrixfv(const float* matrix) {
  std::memcpy(View().model, matrix, sizeof View().model);
  return LoadModel();
}
int LoadMatrixV(GFXMatrix matrix) { return LoadMatrixfv(matrix.m); }
int LoadMatrixVp(const GFXMatrix* matrix) { return LoadMatrixfv(matrix->m); }

int MultiplyMatrixfv(const float* matrix) {
  MatrixMultiply(View().model, View().model, matrix);
  return LoadModel();
}
int MultiplyMatrixV(GFXMatrix matrix) { return MultiplyMatrixfv(matrix.m); }
// The pointer form takes the row-by-row product.
int MultiplyMatrixVp(const GFXMatrix* matrix) {
  float m[16];
  // The operand is copied before the product is written, so a pointer to the model matrix itself
  // still supplies its old values.
  std::memcpy(m, matrix->m, sizeof m);
  MatrixMultiply2(View().model, View().model, m);
  return LoadModel();
}

// A translation moves the origin only: the rotation part is left alone.
int Translate3f(float x, float y, float z) {
  float* m = View().model;
  // Elements 12 to 14 hold the translation of a column-major matrix. Adding to them moves along
  // the outer axes, unlike glTranslatef: a model scaled by 2 and moved by x = 1 shifts by 1, not
  // by 2.
  m[12] += x;
  m[13] += y;
  m[14] += z;
  return LoadModel();
}
int Translate3fv(const float* xyz) { return Translate3f(xyz[0], xyz[1], xyz[2]); }
int TranslateV(GFXVector3 v) { return Translate3f(v.x, v.y, v.z); }
int TranslateVp(const GFXVector3* v) { return Translate3f(v->x, v->y, v->z); }

}  // namespace

void GLSetPerspective() {
  GFXViewContext& v = View();
  const double width = DisplayWidth();
  const double height = DisplayHeight();
  v.fieldOfView = ClampFieldOfView(v.fieldOfView);
  // Multiplying tenths by pi / 3600 gives half the angle in radians. 900 tenths on 640 x 480 has a
  // half tangent of 1, scaled by 480 / 640 to 0.75, whose angle is stored as 737 tenths.
  v.verticalFieldOfView = int32_t(std::atan(height * std::tan(v.fieldOfView * kPi / 3600.0) / width) * 3600.0 / kPi);
  // A very wide display can truncate the vertical field to 0.
  const double t = std::tan((v.verticalFieldOfView > 0 ? v.verticalFieldOfView : 1) * kPi / 3600.0);
  const double aspect = width / height;
  std::memset(v.projection, 0, sizeof v.projection);
  // The scales come from the stored, truncated vertical angle. For 737 tenths at 4:3, t is about
  // 0.749, so the horizontal scale is about 1.0 and the vertical one about 1.33.
  v.projection[0] = float(1.0 / (aspect * t));
  v.projection[5] = float(1.0 / t);
  v.projection[10] = -(v.zFar + v.zNear) / (v.zFar - v.zNear);
  // This makes the clip w equal to -z, so the division by w gives perspective. With a positive
  // zNear, z = -zNear lands on depth -1 and z = -zFar on depth 1.
  v.projection[11] = -1.0f;
  v.projection[14] = -2.0f * v.zFar * v.zNear / (v.zFar - v.zNear);
}

void GLUpdateCamera() {
  GFXViewContext& v = View();
  v.fieldOfView = ClampFieldOfView(v.fieldOfView);
  float view[16];
  BuildRotationMatrix(view, v.cameraAngles[0], v.cameraAngles[1], v.cameraAngles[2], 1);

  const int half = v.fieldOfView / 2;
  // The display ratio can carry this index past the end of the tables, so it is wrapped: a half
  // angle of 899 on a 5:1 display gives 4495 before wrapping.
  const int k = WrapAngle(int(int64_t(half) * DisplayWidth() / DisplayHeight()));
  const int j = WrapAngle(half);
  const float* p = v.cameraPosition;
  BuildSidePlane(v.planes[0], view, CosTable[k], 0.0f, SinTable[k], p);
  BuildSidePlane(v.planes[1], view, -CosTable[k], 0.0f, SinTable[k], p);
  BuildSidePlane(v.planes[2], view, 0.0f, -CosTable[j], SinTable[j], p);
  BuildSidePlane(v.planes[3], view, 0.0f, CosTable[j], SinTable[j], p);

  Plane& far = v.planes[4];
  // The far normal points back against the viewing direction, and adding zFar puts the plane that
  // distance ahead of the camera. A point between the camera and the far plane therefore gives a
  // positive value.
  far.nx = -view[8];
  far.ny = -view[9];
  far.nz = -view[10];
  far.d = -(far.nx * p[0] + far.ny * p[1] + far.nz * p[2] - v.zFar);
  ClassifyPlane(&far);

  v.axes[0][0] = -far.nx;
  v.axes[0][1] = -far.ny;
  v.axes[0][2] = -far.nz;
  const float top[3] = {v.planes[3].nx, v.planes[3].ny, v.planes[3].nz};
  const float right[3] = {v.planes[0].nx, v.planes[0].ny, v.planes[0].nz};
  // The cross products are not normalised. Their length is the cosine of the half angle behind the
  // plane used, about 0.866 for j = 300.
  Cross(v.axes[1], top, v.axes[0]);
  Cross(v.axes[2], right, v.axes[0]);

  float translation[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  translation[12] = p[0];
  translation[13] = p[1];
  translation[14] = p[2];
  // The planes and axes above are already up to date in the 2D mode; the matrix alone is held
  // back.
  if (!GraphicsState.mode2D) MatrixMultiply(v.view, view, translation);
}

// Writes the camera and model-matrix slots and leaves the other entries of the table as they were.
void FillOpenGLCameraSlots(struct GraphicsDriverTable& t) {
  t.SetDepthRange = SetDepthRange;
  t.LoadMatrixV = LoadMatrixV;
  t.LoadMatrixfv = LoadMatrixfv;
  t.LoadMatrixVp = LoadMatrixVp;
  t.MultiplyMatrixV = MultiplyMatrixV;
  t.MultiplyMatrixfv = MultiplyMatrixfv;
  t.MultiplyMatrixVp = MultiplyMatrixVp;
  t.Translate3f = Translate3f;
  t.Translate3fv = Translate3fv;
  t.TranslateV = TranslateV;
  t.TranslateVp = TranslateVp;
  t.SetCameraPosition = SetCameraPosition;
  t.SetCameraPositionV = SetCameraPositionV;
  t.GetCameraPosition = GetCameraPosition;
  t.GetFrustumPlane = GetFrustumPlane;
  t.GetCameraAxisX = GetCameraAxisX;
  t.GetCameraAxisY = GetCameraAxisY;
  t.GetCameraAxisZ = GetCameraAxisZ;
  t.SetCameraAngles = SetCameraAngles;
  t.SetCameraAnglesV = SetCameraAnglesV;
  t.GetCameraAngles = GetCameraAngles;
  t.SetFieldOfView = SetFieldOfView;
  t.GetFieldOfView = GetFieldOfView;
  t.GetViewMatrix = GetViewMatrix;
  t.GetProjectionMatrix = GetProjectionMatrix;
}
