// The OpenGL driver's view context and its render-state slots: colour,
// texture coordinates, units and modes, depth, stencil, rasterisation, alpha
// test, blending, viewport, primitives and vertices, and the 2D and 3D
// matrices. Lights, material and fog are in gl_lighting.cpp; the camera and
// the model matrix in gl_camera.cpp; render-state blocks in
// gl_render_state.cpp.
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "engine/graphics/graphics.h"
#include "engine/graphics/graphics_state.h"
#include "engine/graphics/opengl/gl_driver.h"
#include "engine/graphics/opengl/gl_loader.h"

namespace {

// Turns driver calls into immediate OpenGL calls while recording the state in the view context
// that GLState.view points to. A typical setter checks its argument, stores the driver's own
// number, sends the translated OpenGL value and reports through the graphics last error, so a
// rejected argument leaves both sides as they were. CreateViewContext must have run before the
// setters, since View() dereferences that pointer, and FreeViewContext ends the period in which
// they may be called. Matrices are composed in the context first and reach OpenGL through
// SendViewContext. FillOpenGLPipelineSlots publishes the functions in the driver table.
GLEntryPointTable& gl = GLEntryPoints;

// Indexed by the driver's blend numbers, which the context and saved render-state blocks hold in
// place of OpenGL enums, so reordering the entries would change what stored numbers mean. The
// starting pair 6 and 7 gives GL_SRC_ALPHA and GL_ONE_MINUS_SRC_ALPHA.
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
// Kinds count from 1, because 0 in the context means that no primitive is open. Kind 4 therefore
// reads entry 3, GL_TRIANGLES.
const GLenum kPrimitives[] = {GL_POINTS, GL_LINES, GL_LINE_STRIP, GL_TRIANGLES, GL_TRIANGLE_STRIP, GL_TRIANGLE_FAN};
const GLenum kPolygonModes[] = {GL_POINT, GL_LINE, GL_FILL};
const GLenum kStencilOps[] = {GL_KEEP, GL_ZERO,   GL_REPLACE,       GL_INCR,
                              GL_DECR, GL_INVERT, GL_INCR_WRAP_EXT, GL_DECR_WRAP_EXT};

// The length is deduced from the array's type, so a longer table widens the accepted range without
// a change in the callers.
template <size_t N>
bool InTable(const GLenum (&)[N], int index) {
  return index >= 0 && size_t(index) < N;
}

// The eight comparisons, never to always, follow each other in OpenGL.
GLenum Comparison(int function) { return GLenum(GL_NEVER + (function & 7)); }
// Checked before a number is stored, because Comparison keeps just the low three bits and would
// turn 8 into GL_NEVER.
bool ValidComparison(int function) { return function >= 0 && function <= 7; }

int Ok() { return SetGraphicsLastError(0); }
int Bad() { return SetGraphicsLastError(kGraphicsBadArgument); }

GFXViewContext& View() { return *GLState.view; }

bool HasUnits() { return GLExtensions.activeTexture != nullptr; }

// The negated test also catches NaN, which compares false and so gives 0. Values from 1 upwards
// are settled before the cast, which is undefined for results outside a byte. In between the
// fraction is cut off, so 0.5 gives 127.
uint8_t Channel(float value) {
  if (!(value > 0.0f)) return 0;
  if (value >= 1.0f) return 255;
  return uint8_t(value * 255.0f);
}

void Identity(float* m) {
  std::memset(m, 0, 16 * sizeof(float));
  m[0] = m[5] = m[10] = m[15] = 1.0f;
}

// Builds matrices for pixel coordinates with the origin at the top left. Entries 12 and 13 are the
// translation in column-major order, so with a width of 640, x = 0 maps to -1 and x = 640 to 1,
// while the negative y scale maps 0 to 1 and the full height to -1. GraphicsState must already
// hold a non-zero width and height. OpenGL sees nothing of this until SendViewContext runs.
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

// The packed form has red in the lowest byte, so 255, 128, 0, 255 is kept as 0xFF0080FF.
// Render-state blocks carry this word and unpack it in the same order.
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
  if (!ValidComparison(function)) return Bad();
  View().depthFunction = function;
  gl.glDepthFunc(Comparison(function));
  return Ok();
}

// Takes a depth in the zNear to zFar range and keeps it normalised to 0..1, as glClearDepth
// expects. With a range of 1 to 1024, z = 512.5 gives 511.5 / 1023 = 0.5. The two ends must
// differ, since their distance is the divisor, and a later change of range does not rescale the
// stored value here.
int SetClearDepth(float z) {
  GFXViewContext& v = View();
  if (z < v.zNear) z = v.zNear;
  if (z > v.zFar) z = v.zFar;
  v.clearDepth = (z - v.zNear) / (v.zFar - v.zNear);
  gl.glClearDepth(v.clearDepth);
  return Ok();
}

// The factor doubles as the switch, with 0 turning the offset off. All three modes change
// together, so the offset applies whether polygons are drawn filled, as lines or as points.
int EnablePolygonOffset(float factor) {
  static const GLenum kModes[] = {GL_POLYGON_OFFSET_FILL, GL_POLYGON_OFFSET_LINE, GL_POLYGON_OFFSET_POINT};
  if (factor == 0.0f) {
    for (GLenum mode : kModes) gl.glDisable(mode);
  } else {
    gl.glPolygonOffset(factor, 0.0f);
    for (GLenum mode : kModes) gl.glEnable(mode);
  }
  return Ok();
}

// OpenGL applies the depth mask to clears too, so this leaves the buffer untouched while depth
// writing is off, as it is after GLBegin2D.
int ClearDepthBuffer() {
  gl.glClear(GL_DEPTH_BUFFER_BIT);
  return Ok();
}

int GetStencilBits() {
  SetGraphicsLastError(0);
  return View().stencilBits;
}

int EnableStencilTest(int on) {
  View().stencilTest = on;
  on ? gl.glEnable(GL_STENCIL_TEST) : gl.glDisable(GL_STENCIL_TEST);
  return Ok();
}

// OpenGL takes comparison, reference and mask in one call, so changing one of them means sending
// the other two again from the context.
void SendStencilFunc() {
  const GFXViewContext& v = View();
  gl.glStencilFunc(Comparison(v.stencilFunction), GLint(v.stencilRef), v.stencilMask);
}

int SetStencilFunc(int function) {
  if (!ValidComparison(function)) return Bad();
  View().stencilFunction = function;
  SendStencilFunc();
  return Ok();
}

int SetStencilRef(uint32_t reference) {
  const int bits = View().stencilBits;
  if (bits >= 0 && bits < 32 && reference > (uint32_t(1) << bits)) reference = uint32_t(1) << bits;
  View().stencilRef = reference;
  SendStencilFunc();
  return Ok();
}

int SetStencilMask(uint32_t mask) {
  View().stencilMask = mask;
  SendStencilFunc();
  return Ok();
}

int SetStencilWriteMask(uint32_t mask) {
  View().stencilWriteMask = mask;
  gl.glStencilMask(mask);
  return Ok();
}

// All three numbers are checked before the first is stored, so one bad value cannot leave a
// half-changed set.
int SetStencilOp(int fail, int depthFail, int pass) {
  if (!InTable(kStencilOps, fail) || !InTable(kStencilOps, depthFail) || !InTable(kStencilOps, pass)) return Bad();
  int32_t* ops = View().stencilOps;
  ops[0] = fail;
  ops[1] = depthFail;
  ops[2] = pass;
  gl.glStencilOp(kStencilOps[fail], kStencilOps[depthFail], kStencilOps[pass]);
  return Ok();
}

int SetClearStencil(int value) {
  View().clearStencil = value;
  gl.glClearStencil(value);
  return Ok();
}

// Without stencil bits there is nothing to clear, and the call still reports success. The stencil
// write mask limits which bits a clear changes.
int ClearStencilBuffer() {
  if (View().stencilBits > 0) gl.glClear(GL_STENCIL_BUFFER_BIT);
  return Ok();
}

int SetTexCoordfv(int unit, const float* uv) { return GLSetTexCoord(unit, uv[0], uv[1]); }

int SetPolygonMode(int mode) {
  if (!InTable(kPolygonModes, mode)) return Bad();
  View().polygonMode = mode;
  gl.glPolygonMode(GL_FRONT_AND_BACK, kPolygonModes[mode]);
  return Ok();
}

int SetShadeModel(int model) {
  if (model < 0 || model > 1) return Bad();
  View().shadeModel = model;
  gl.glShadeModel(model ? GL_SMOOTH : GL_FLAT);
  return Ok();
}

int SetAlphaFunc(int function) {
  if (!ValidComparison(function)) return Bad();
  View().alphaFunction = function;
  gl.glAlphaFunc(Comparison(function), View().alphaRef);
  return Ok();
}

// The negated test sends NaN to 0 along with negative values. The comparison is sent again because
// glAlphaFunc sets both at once.
int SetAlphaRef(float reference) {
  if (!(reference > 0.0f)) reference = 0.0f;
  if (reference > 1.0f) reference = 1.0f;
  View().alphaRef = reference;
  gl.glAlphaFunc(Comparison(View().alphaFunction), reference);
  return Ok();
}

int SetBlendFunc(int source, int destination) {
  if (!InTable(kBlendFactors, source) || !InTable(kBlendFactors, destination)) return Bad();
  GFXViewContext& v = View();
  v.blendSource = source;
  v.blendDestination = destination;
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

// The context keeps the rectangle with its origin at the top left; OpenGL
// counts rows from the bottom.
void SendViewport() {
  // With a screen height of 480, a rectangle from top 10 to bottom 110 starts at row 480 - 110 =
  // 370 and is 100 high.
  const RECT& r = View().viewport;
  gl.glViewport(r.left, GraphicsState.height - r.bottom, r.right - r.left, r.bottom - r.top);
}

// The size is tested after the clamp, which receives pointers and can change it. A rejected
// rectangle leaves the previous viewport in force. The context keeps edges rather than a size, so
// 10, 20, 100, 50 is stored with right 110 and bottom 70.
int SetViewport(int x, int y, int width, int height) {
  ClampRectToScreen(&x, &y, &width, &height);
  if (width < 1 || height < 1) return SetGraphicsLastError(kGraphicsBadArgument);
  View().viewport = RECT{x, y, x + width, y + height};
  SendViewport();
  return Ok();
}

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

// Loads the 2D matrices as GLBegin2D does, but leaves depth, culling and the mode2D flag alone.
int ResetView() {
  Set2DMatrices();
  SendViewContext(false);
  return Ok();
}

}  // namespace

// ---- shared with the driver -----------------------------------------------------

int GLSetColor4f(float r, float g, float b, float a) {
  return StoreColor(Channel(r), Channel(g), Channel(b), Channel(a));
}

// The coordinates are recorded for unit 1 even when the driver has no texture units and cannot
// send them, so a saved block still contains them.
int GLSetTexCoord(int unit, float u, float v) {
  if (unit < 0 || unit > 1) return Bad();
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
  if (unit < 0 || unit > 1) return Bad();
  GFXViewContext& v = View();
  if (image < 0) image = 0;
  // The context stands for what OpenGL has bound, so a bind made elsewhere without updating it
  // would go unnoticed here and the needed call would be skipped.
  if (v.textures[unit] == image) return Ok();
  if (unit == 1 && !HasUnits()) {
    v.textures[unit] = image;
    return Ok();
  }
  if (unit == 1) SelectTextureUnit(1);
  if (image > 0) {
    // The context still holds the previous image at this point, and 0 there means texturing is off
    // on this unit. Storing the new image earlier would lose the moment to enable it.
    if (v.textures[unit] == 0) gl.glEnable(GL_TEXTURE_2D);
    GLExtensions.bindTexture(GL_TEXTURE_2D, GLuint(image));
  } else {
    gl.glDisable(GL_TEXTURE_2D);
    GLExtensions.bindTexture(GL_TEXTURE_2D, 0);
  }
  v.textures[unit] = image;
  // Unit 0 stays selected between calls, which is why the paths for unit 0 never select it.
  if (unit == 1) SelectTextureUnit(0);
  return Ok();
}

// For unit 1 without texture units the mode is just recorded. Otherwise unit 1 is selected for the
// one call and unit 0 is put back.
int GLSetTextureMode(int unit, int mode) {
  if (unit < 0 || unit > 1 || !InTable(kTextureModes, mode)) return Bad();
  View().textureModes[unit] = mode;
  if (unit == 1 && !HasUnits()) return Ok();
  if (unit == 1) SelectTextureUnit(1);
  gl.glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GLint(kTextureModes[mode]));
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

// OpenGL refuses most state changes between glBegin and glEnd, so textures, blending and the like
// must be set before this call.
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

// The earlier depth and culling settings are not saved, so the values they had before 2D mode are
// lost.
int GLBegin2D() {
  Set2DMatrices();
  SendViewContext(false);
  EnableDepthTest(0);
  EnableDepthWrite(0);
  SetCullMode(0);
  GraphicsState.mode2D = 1;
  return Ok();
}

// Sets fixed 3D values instead of bringing back the ones from before GLBegin2D. The camera and the
// projection are rebuilt first, because Set2DMatrices overwrote both matrices, and then sent
// together.
int GLEnd2D() {
  EnableDepthTest(1);
  EnableDepthWrite(1);
  SetCullMode(2);
  GraphicsState.mode2D = 0;
  GLUpdateCamera();
  GLSetPerspective();
  SendViewContext(false);
  return Ok();
}

// Both entry points must be present, as creating and updating a compressed image use separate
// calls.
int GLHasCompressedTextures() {
  SetGraphicsLastError(0);
  return GLExtensions.compressedTexImage2D && GLExtensions.compressedTexSubImage2D ? 1 : 0;
}

int CreateViewContext(int maxTextureSize) {
  // Zeroed memory is part of the setup: fields not assigned below start at 0, which leaves
  // lighting, blending, fog and both textures off.
  auto* v = static_cast<GFXViewContext*>(std::calloc(1, sizeof(GFXViewContext)));
  if (!v) return SetGraphicsLastError(kGraphicsNoMemory);
  BuildSinCosTables();
  v->ambientLight = 0xFF000000u;
  for (int i = 0; i < 8; ++i) {
    GFXLight& l = v->lights[i];
    l.ambient = 0xFF000000u;
    // Light 0 starts with white diffuse and specular colours and the others with black, as
    // OpenGL's own lights do.
    l.diffuse = l.specular = i == 0 ? 0xFFFFFFFFu : 0xFF000000u;
    l.position[2] = 1.0f;
    l.attenuation[0] = 1.0f;
    l.spotDirection[2] = -1.0f;
    l.spotCutoff = 900;
    l.spotExponent = 1.0f;
  }
  v->materialAmbient = 0xFF323232u;
  v->materialDiffuse = 0xFFCCCCCCu;
  v->materialSpecular = 0xFF000000u;
  v->materialEmission = 0xFF000000u;
  v->depthTest = 1;
  v->depthWrite = 1;
  // Comparisons are driver numbers that Comparison adds to GL_NEVER: depth 3 is GL_LEQUAL, stencil
  // 7 below is GL_ALWAYS and alpha 4 is GL_GREATER.
  v->depthFunction = 3;
  v->zNear = 1.0f;
  v->zFar = 1024.0f;
  v->stencilFunction = 7;
  v->stencilMask = 0xFFFFFFFFu;
  v->stencilWriteMask = 0xFFFFFFFFu;
  v->fogEnd = 1.0f;
  v->fogDensity = 1.0f;
  v->color = 0xFFFFFFFFu;
  v->normal[2] = 1.0f;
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
  // The context is installed before the camera calls below, which take no context argument.
  GLState.view = v;
  Identity(v->model);
  GLUpdateCamera();
  GLSetPerspective();
  return 0;
}

// The pointer is cleared after the release, so a second call passes null to free, which ignores
// it.
void FreeViewContext() {
  std::free(GLState.view);
  GLState.view = nullptr;
}

// Leaves GL_MODELVIEW as the current matrix mode. The viewport is sent on request, since a change
// of matrices alone does not affect it.
void SendViewContext(bool viewport) {
  GFXViewContext& v = View();
  gl.glMatrixMode(GL_PROJECTION);
  // In 2D the view is the identity, so this turns the projection's z scale of -1/1024 positive,
  // and z = 512 ends up at 0.5.
  static const float kFlipZ[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, -1, 0, 0, 0, 0, 1};
  gl.glLoadMatrixf(kFlipZ);
  gl.glMultMatrixf(v.view);
  gl.glMultMatrixf(v.projection);
  gl.glMatrixMode(GL_MODELVIEW);
  gl.glLoadMatrixf(v.model);
  if (viewport) SendViewport();
}

void FillOpenGLPipelineSlots(struct GraphicsDriverTable& t) {
  t.EnableDepthTest = EnableDepthTest;
  t.EnableDepthWrite = EnableDepthWrite;
  t.SetDepthFunc = SetDepthFunc;
  t.SetClearDepth = SetClearDepth;
  t.EnablePolygonOffset = EnablePolygonOffset;
  t.ClearDepthBuffer = ClearDepthBuffer;
  t.GetStencilBits = GetStencilBits;
  t.EnableStencilTest = EnableStencilTest;
  t.SetStencilFunc = SetStencilFunc;
  t.SetStencilRef = SetStencilRef;
  t.SetStencilMask = SetStencilMask;
  t.SetStencilWriteMask = SetStencilWriteMask;
  t.SetStencilOp = SetStencilOp;
  t.SetClearStencil = SetClearStencil;
  t.ClearStencilBuffer = ClearStencilBuffer;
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
  // The remaining slots are filled by their own modules, so calling this one function sets up all
  // four groups.
  FillOpenGLLightingSlots(t);
  FillOpenGLCameraSlots(t);
  FillOpenGLRenderStateSlots(t);
}
