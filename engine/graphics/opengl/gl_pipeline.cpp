// The OpenGL driver's view context and the 3D slots the 2D drawing, the
// textures and the initial state use: colour, texture coordinates, units
// and modes, alpha test, blending, depth, culling, viewport, the model
// matrix, primitives and vertices, and the 2D and 3D matrices. The view
// matrix stays the identity until the camera is built.
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "engine/graphics/graphics.h"
#include "engine/graphics/graphics_state.h"
#include "engine/graphics/opengl/gl_driver.h"
#include "engine/graphics/opengl/gl_loader.h"

namespace {

GLEntryPointTable& gl = GLEntryPoints;

constexpr double kPi = 3.14159265358979323846;

const GLenum kBlendFactors[] = {GL_ZERO,
                                GL_ONE,
                                GL_SRC_COLOR,
                                GL_ONE_MINUS_SRC_COLOR,
                                GL_DST_COLOR,
                                GL_ONE_MINUS_DST_COLOR,
                                GL_SRC_ALPHA,
                                GL_ONE_MINUS_SRC_ALPHA,
                                GL_DST_ALPHA,
                                GL_ONE_MINUS_DST_ALPHA,
                                GL_SRC_ALPHA_SATURATE};
const GLenum kTextureModes[] = {GL_REPLACE, GL_MODULATE, GL_DECAL, GL_BLEND};
const GLenum kPrimitives[] = {GL_POINTS, GL_LINES, GL_LINE_STRIP, GL_TRIANGLES, GL_TRIANGLE_STRIP, GL_TRIANGLE_FAN};
const GLenum kPolygonModes[] = {GL_POINT, GL_LINE, GL_FILL};

template <size_t N>
bool InTable(const GLenum (&)[N], int index) {
  return index >= 0 && size_t(index) < N;
}

// The eight comparisons, never to always, follow each other in OpenGL.
GLenum Comparison(int function) { return GLenum(GL_NEVER + (function & 7)); }

int Ok() { return SetGraphicsLastError(0); }

GFXViewContext& View() { return *GLState.view; }

bool HasUnits() { return GLExtensions.activeTexture != nullptr; }

uint8_t Channel(float value) {
  if (!(value > 0.0f)) return 0;
  if (value >= 1.0f) return 255;
  return uint8_t(value * 255.0f);
}

void Identity(float* m) {
  std::memset(m, 0, 16 * sizeof(float));
  m[0] = m[5] = m[10] = m[15] = 1.0f;
}

void Set2DMatrices() {
  GFXViewContext& v = View();
  Identity(v.view);
  Identity(v.model);
  std::memset(v.projection, 0, sizeof v.projection);
  v.projection[0] = 2.0f / float(GraphicsState.width);
  v.projection[5] = -2.0f / float(GraphicsState.height);
  v.projection[10] = -1.0f / 1024.0f;
  v.projection[12] = -1.0f;
  v.projection[13] = 1.0f;
  v.projection[15] = 1.0f;
}

void SetPerspective() {
  GFXViewContext& v = View();
  const double width = GraphicsState.width > 0 ? GraphicsState.width : 1;
  const double height = GraphicsState.height > 0 ? GraphicsState.height : 1;
  v.verticalFieldOfView = int32_t(std::atan(height * std::tan(v.fieldOfView * kPi / 3600.0) / width) * 3600.0 / kPi);
  const double t = std::tan(v.verticalFieldOfView * kPi / 3600.0);
  const double aspect = width / height;
  std::memset(v.projection, 0, sizeof v.projection);
  v.projection[0] = float(1.0 / (aspect * t));
  v.projection[5] = float(1.0 / t);
  v.projection[10] = -(v.zFar + v.zNear) / (v.zFar - v.zNear);
  v.projection[11] = -1.0f;
  v.projection[14] = -2.0f * v.zFar * v.zNear / (v.zFar - v.zNear);
}

int StoreColor(uint8_t red, uint8_t green, uint8_t blue, uint8_t alpha) {
  View().color = uint32_t(red) | uint32_t(green) << 8 | uint32_t(blue) << 16 | uint32_t(alpha) << 24;
  gl.glColor4ub(red, green, blue, alpha);
  return Ok();
}

// ---- colour forms -------------------------------------------------------------

int SetColor3f(float r, float g, float b) { return StoreColor(Channel(r), Channel(g), Channel(b), 255); }
int SetColor3fv(const float* c) { return SetColor3f(c[0], c[1], c[2]); }
int SetColor3ub(uint8_t r, uint8_t g, uint8_t b) { return StoreColor(r, g, b, 255); }
int SetColor3ubv(const uint8_t* c) { return StoreColor(c[0], c[1], c[2], 255); }
int SetColor4fv(const float* c) { return GLSetColor4f(c[0], c[1], c[2], c[3]); }
int SetColor4ub(uint8_t r, uint8_t g, uint8_t b, uint8_t a) { return StoreColor(r, g, b, a); }
int SetColor4ubv(const uint8_t* c) { return StoreColor(c[0], c[1], c[2], c[3]); }

// ---- single slots ---------------------------------------------------------------

int EnableDepthTest(int on) {
  View().depthTest = on;
  on ? gl.glEnable(GL_DEPTH_TEST) : gl.glDisable(GL_DEPTH_TEST);
  return Ok();
}

int EnableDepthWrite(int on) {
  View().depthWrite = on;
  gl.glDepthMask(on ? GL_TRUE : GL_FALSE);
  return Ok();
}

int SetDepthFunc(int function) {
  View().depthFunction = function;
  gl.glDepthFunc(Comparison(function));
  return Ok();
}

int SetClearDepth(float z) {
  GFXViewContext& v = View();
  if (z < v.zNear) z = v.zNear;
  if (z > v.zFar) z = v.zFar;
  v.clearDepth = (z - v.zNear) / (v.zFar - v.zNear);
  gl.glClearDepth(v.clearDepth);
  return Ok();
}

int GetStencilBits() {
  SetGraphicsLastError(0);
  return View().stencilBits;
}

int SetTexCoordfv(int unit, const float* uv) { return GLSetTexCoord(unit, uv[0], uv[1]); }

int SetPolygonMode(int mode) {
  View().polygonMode = mode;
  if (InTable(kPolygonModes, mode)) gl.glPolygonMode(GL_FRONT_AND_BACK, kPolygonModes[mode]);
  return Ok();
}

int SetShadeModel(int model) {
  View().shadeModel = model;
  gl.glShadeModel(model ? GL_SMOOTH : GL_FLAT);
  return Ok();
}

int SetAlphaFunc(int function) {
  View().alphaFunction = function;
  gl.glAlphaFunc(Comparison(function), View().alphaRef);
  return Ok();
}

int SetAlphaRef(float reference) {
  if (!(reference > 0.0f)) reference = 0.0f;
  if (reference > 1.0f) reference = 1.0f;
  View().alphaRef = reference;
  gl.glAlphaFunc(Comparison(View().alphaFunction), reference);
  return Ok();
}

int SetBlendFunc(int source, int destination) {
  GFXViewContext& v = View();
  v.blendSource = source;
  v.blendDestination = destination;
  if (InTable(kBlendFactors, source) && InTable(kBlendFactors, destination))
    gl.glBlendFunc(kBlendFactors[source], kBlendFactors[destination]);
  return Ok();
}

int EnableColorWrite(int on) {
  View().colorWrite = on;
  const GLboolean b = on ? GL_TRUE : GL_FALSE;
  gl.glColorMask(b, b, b, b);
  return Ok();
}

int SetCullMode(int mode) {
  View().cullMode = mode;
  if (mode == 0) {
    gl.glDisable(GL_CULL_FACE);
  } else if (mode == 1 || mode == 2) {
    gl.glCullFace(GL_BACK);
    gl.glEnable(GL_CULL_FACE);
  }
  return Ok();
}

int SetViewport(int x, int y, int width, int height) {
  ClampRectToScreen(&x, &y, &width, &height);
  if (width < 1 || height < 1) return SetGraphicsLastError(kGraphicsBadArgument);
  View().viewport = RECT{x, y, x + width, y + height};
  gl.glViewport(x, y, width, height);
  return Ok();
}

int LoadMatrixfv(const float* matrix) {
  std::memcpy(View().model, matrix, sizeof View().model);
  gl.glMatrixMode(GL_MODELVIEW);
  gl.glLoadMatrixf(View().model);
  return Ok();
}
int LoadMatrixV(GFXMatrix matrix) { return LoadMatrixfv(matrix.m); }
int LoadMatrixVp(const GFXMatrix* matrix) { return LoadMatrixfv(matrix->m); }

int AddVertex2fv(const float* xy) { return GLAddVertex2f(xy[0], xy[1]); }
int AddVertex3f(float x, float y, float z) {
  gl.glVertex3f(x, y, z);
  return Ok();
}
int AddVertex3fv(const float* xyz) { return AddVertex3f(xyz[0], xyz[1], xyz[2]); }
int AddVertexV(GFXVector3 v) { return AddVertex3f(v.x, v.y, v.z); }
int AddVertexVp(const GFXVector3* v) { return AddVertex3f(v->x, v->y, v->z); }
int AddVertex4f(float x, float y, float z, float w) {
  gl.glVertex4f(x, y, z, w);
  return Ok();
}
int AddVertex4fv(const float* xyzw) { return AddVertex4f(xyzw[0], xyzw[1], xyzw[2], xyzw[3]); }

int Is3DDriver() {
  SetGraphicsLastError(0);
  return 1;
}

int ResetView() {
  Set2DMatrices();
  SendViewContext(false);
  return Ok();
}

int SetFieldOfView(int tenths) {
  // Kept inside the range the tangent and the angle tables can take.
  if (tenths < 1) tenths = 1;
  if (tenths > 1799) tenths = 1799;
  View().fieldOfView = tenths;
  if (!GraphicsState.mode2D) {
    SetPerspective();
    SendViewContext(false);
  }
  return Ok();
}

int GetFieldOfView() {
  SetGraphicsLastError(0);
  return View().fieldOfView;
}

const float* GetViewMatrix() { return View().view; }
const float* GetProjectionMatrix() { return View().projection; }

}  // namespace

// ---- shared with the driver -----------------------------------------------------

int GLSetColor4f(float r, float g, float b, float a) {
  return StoreColor(Channel(r), Channel(g), Channel(b), Channel(a));
}

int GLSetTexCoord(int unit, float u, float v) {
  if (unit < 0 || unit > 1) return Ok();
  View().u[unit] = u;
  View().v[unit] = v;
  if (HasUnits()) {
    MultiTexCoord2f(unit, u, v);
  } else if (unit == 0) {
    // Without units the plain coordinate is unit 0's alone.
    gl.glTexCoord2f(u, v);
  }
  return Ok();
}

int GLSetTexture(int unit, ImageHandle image) {
  if (unit < 0 || unit > 1) return Ok();
  GFXViewContext& v = View();
  if (image < 0) image = 0;
  if (v.textures[unit] == image) return Ok();
  if (unit == 1 && !HasUnits()) {
    v.textures[unit] = image;
    return Ok();
  }
  if (unit == 1) SelectTextureUnit(1);
  if (image > 0) {
    if (v.textures[unit] == 0) gl.glEnable(GL_TEXTURE_2D);
    GLExtensions.bindTexture(GL_TEXTURE_2D, GLuint(image));
  } else {
    gl.glDisable(GL_TEXTURE_2D);
    GLExtensions.bindTexture(GL_TEXTURE_2D, 0);
  }
  v.textures[unit] = image;
  if (unit == 1) SelectTextureUnit(0);
  return Ok();
}

int GLSetTextureMode(int unit, int mode) {
  if (unit < 0 || unit > 1) return Ok();
  View().textureModes[unit] = mode;
  if (unit == 1 && !HasUnits()) return Ok();
  if (unit == 1) SelectTextureUnit(1);
  if (InTable(kTextureModes, mode)) gl.glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GLint(kTextureModes[mode]));
  if (unit == 1) SelectTextureUnit(0);
  return Ok();
}

int GLEnableAlphaTest(int on) {
  View().alphaTest = on;
  on ? gl.glEnable(GL_ALPHA_TEST) : gl.glDisable(GL_ALPHA_TEST);
  return Ok();
}

int GLEnableBlend(int on) {
  View().blend = on;
  on ? gl.glEnable(GL_BLEND) : gl.glDisable(GL_BLEND);
  return Ok();
}

int GLBeginPrimitive(int kind) {
  if (kind < 1 || kind > 6) return SetGraphicsLastError(kGraphicsBadPrimitive);
  View().primitive = kind;
  gl.glBegin(kPrimitives[kind - 1]);
  return Ok();
}

int GLEndPrimitive() {
  gl.glEnd();
  View().primitive = 0;
  return Ok();
}

int GLAddVertex2f(float x, float y) {
  gl.glVertex2f(x, y);
  return Ok();
}

int GLBegin2D() {
  Set2DMatrices();
  SendViewContext(false);
  EnableDepthTest(0);
  EnableDepthWrite(0);
  SetCullMode(0);
  GraphicsState.mode2D = 1;
  return Ok();
}

int GLEnd2D() {
  EnableDepthTest(1);
  EnableDepthWrite(1);
  SetCullMode(2);
  Identity(View().view);
  SetPerspective();
  SendViewContext(false);
  GraphicsState.mode2D = 0;
  return Ok();
}

int GLHasCompressedTextures() {
  SetGraphicsLastError(0);
  return GLExtensions.compressedTexImage2D && GLExtensions.compressedTexSubImage2D ? 1 : 0;
}

int CreateViewContext(int maxTextureSize) {
  auto* v = static_cast<GFXViewContext*>(std::calloc(1, sizeof(GFXViewContext)));
  if (!v) return SetGraphicsLastError(kGraphicsNoMemory);
  v->depthTest = 1;
  v->depthWrite = 1;
  v->depthFunction = 3;
  v->zNear = 1.0f;
  v->zFar = 1024.0f;
  v->color = 0xFFFFFFFFu;
  v->maxTextureSize = maxTextureSize;
  v->polygonMode = 2;
  v->shadeModel = 1;
  v->alphaFunction = 4;
  v->blendSource = 6;
  v->blendDestination = 7;
  v->colorWrite = 1;
  v->cullMode = 2;
  v->fieldOfView = 900;
  v->viewport = RECT{0, 0, GraphicsState.width, GraphicsState.height};
  GLState.view = v;
  Identity(v->view);
  Identity(v->model);
  SetPerspective();
  return 0;
}

void FreeViewContext() {
  std::free(GLState.view);
  GLState.view = nullptr;
}

void SendViewContext(bool viewport) {
  GFXViewContext& v = View();
  gl.glMatrixMode(GL_PROJECTION);
  static const float kFlipZ[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, -1, 0, 0, 0, 0, 1};
  gl.glLoadMatrixf(kFlipZ);
  gl.glMultMatrixf(v.view);
  gl.glMultMatrixf(v.projection);
  gl.glMatrixMode(GL_MODELVIEW);
  gl.glLoadMatrixf(v.model);
  if (viewport)
    gl.glViewport(v.viewport.left, v.viewport.top, v.viewport.right - v.viewport.left,
                  v.viewport.bottom - v.viewport.top);
}

void FillOpenGLPipelineSlots(struct GraphicsDriverTable& t) {
  t.EnableDepthTest = EnableDepthTest;
  t.EnableDepthWrite = EnableDepthWrite;
  t.SetDepthFunc = SetDepthFunc;
  t.SetClearDepth = SetClearDepth;
  t.GetStencilBits = GetStencilBits;
  t.SetColor3f = SetColor3f;
  t.SetColor3fv = SetColor3fv;
  t.SetColor3ub = SetColor3ub;
  t.SetColor3ubv = SetColor3ubv;
  t.SetColor4f = GLSetColor4f;
  t.SetColor4fv = SetColor4fv;
  t.SetColor4ub = SetColor4ub;
  t.SetColor4ubv = SetColor4ubv;
  t.SetTexCoord = GLSetTexCoord;
  t.SetTexCoordfv = SetTexCoordfv;
  t.SetTexture = GLSetTexture;
  t.SetTextureMode = GLSetTextureMode;
  t.SetPolygonMode = SetPolygonMode;
  t.SetShadeModel = SetShadeModel;
  t.EnableAlphaTest = GLEnableAlphaTest;
  t.SetAlphaFunc = SetAlphaFunc;
  t.SetAlphaRef = SetAlphaRef;
  t.EnableBlend = GLEnableBlend;
  t.SetBlendFunc = SetBlendFunc;
  t.EnableColorWrite = EnableColorWrite;
  t.SetCullMode = SetCullMode;
  t.SetViewport = SetViewport;
  t.LoadMatrixV = LoadMatrixV;
  t.LoadMatrixfv = LoadMatrixfv;
  t.LoadMatrixVp = LoadMatrixVp;
  t.BeginPrimitive = GLBeginPrimitive;
  t.EndPrimitive = GLEndPrimitive;
  t.AddVertex2f = GLAddVertex2f;
  t.AddVertex2fv = AddVertex2fv;
  t.AddVertex3f = AddVertex3f;
  t.AddVertex3fv = AddVertex3fv;
  t.AddVertexV = AddVertexV;
  t.AddVertexVp = AddVertexVp;
  t.AddVertex4f = AddVertex4f;
  t.AddVertex4fv = AddVertex4fv;
  t.Is3DDriver = Is3DDriver;
  t.HasCompressedTextures = GLHasCompressedTextures;
  t.Begin2D = GLBegin2D;
  t.End2D = GLEnd2D;
  t.ResetView = ResetView;
  t.SetFieldOfView = SetFieldOfView;
  t.GetFieldOfView = GetFieldOfView;
  t.GetViewMatrix = GetViewMatrix;
  t.GetProjectionMatrix = GetProjectionMatrix;
}
