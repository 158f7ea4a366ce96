// The OpenGL driver's private state, shared by its display side
// (gl_open.cpp, gl_display.cpp), its 3D slots (gl_pipeline.cpp) and its
// textures (gl_textures.cpp).
//
// Rules of this interface:
// - GLState is zeroed by the open and again by the close. The view context
//   exists from the open's step 6 to the close.
// - Every image is a texture whose name is its handle; every texture
//   operation binds the view context's unit-0 texture again when done.
// - The 3D slots keep a copy of each setting in the view context before they
//   send it. A light above 7, a unit above 1, a plane above 4 or an
//   enumerant outside its table fails with kGraphicsBadArgument and changes
//   nothing.
// - Main thread only.
#pragma once

#include <cstdint>

#include "engine/base/maths3d.h"
#include "engine/graphics/driver_slots.h"
#include "engine/graphics/image_table.h"
#include "platform/opengl.h"

// One light of the view context: 16 words, as a render-state block copies it.
struct GFXLight {
  int32_t enabled, type;                // type 0 omni, 1 spot
  uint32_t ambient, diffuse, specular;  // GFXColor layout
  float position[3];
  float attenuation[3];  // constant, linear, quadratic
  float spotDirection[3];
  int32_t spotCutoff;  // tenths of a degree
  float spotExponent;
};
static_assert(sizeof(GFXLight) == 64, "a light record has 16 words");

// A copy of every 3D setting, kept so that a render-state block can save any
// group and restore it through the slots.
struct GFXViewContext {
  uint32_t ambientLight;
  int32_t lighting, lightColorControl;
  GFXLight lights[8];
  uint32_t materialAmbient, materialDiffuse, materialSpecular, materialEmission;
  float shininess;
  int32_t depthTest, depthWrite, depthFunction;
  float clearDepth, zNear, zFar;
  float polygonOffset;  // never recorded: a restored depth group turns it off
  int32_t stencilBits, stencilTest, stencilFunction, clearStencil;
  uint32_t stencilRef, stencilMask, stencilWriteMask;
  int32_t stencilOps[3];  // fail, depth fail, pass
  int32_t fog, fogMode;
  float fogStart, fogEnd, fogDensity;
  uint32_t fogColor;
  uint32_t color;  // GFXColor layout
  float normal[3];
  float u[2], v[2];
  int32_t textures[2];  // handle bound on each unit, 0 none
  int32_t textureModes[2];
  int32_t maxTextureSize;
  int32_t polygonMode, shadeModel;
  int32_t alphaTest;
  float alphaRef;
  int32_t alphaFunction;
  int32_t blend, blendSource, blendDestination;
  int32_t colorWrite, cullMode;
  int32_t fieldOfView;  // horizontal, tenths of a degree, 1..1799
  int32_t verticalFieldOfView;
  float cameraPosition[3];
  int32_t cameraAngles[3];  // tenths of a degree, 0..3599
  Plane planes[5];          // the four sides of the view frustum, then the far plane
  float axes[3][3];         // the viewing direction first
  RECT viewport;            // left, top, right, bottom; top-left origin
  float view[16], projection[16], model[16];
  int32_t primitive;  // 0 when none is open
};

struct OpenGLDriverState {
  HDC dc;
  HGLRC context;
  int32_t pixelFormat;
  PIXELFORMATDESCRIPTOR request;
  GFXViewContext* view;
  int32_t displayModeSet;  // 1 while the full-screen mode is in force
};

extern OpenGLDriverState GLState;

// ---- the view context and 3D slots (gl_pipeline.cpp) ------------------------

// 0, or kGraphicsNoMemory.
[[nodiscard]] int CreateViewContext(int maxTextureSize);
void FreeViewContext();
// Projection and model matrices to OpenGL; with viewport also the viewport.
void SendViewContext(bool viewport);
void FillOpenGLPipelineSlots(struct GraphicsDriverTable& table);
void FillOpenGLLightingSlots(struct GraphicsDriverTable& table);     // gl_lighting.cpp
void FillOpenGLCameraSlots(struct GraphicsDriverTable& table);       // gl_camera.cpp
void FillOpenGLRenderStateSlots(struct GraphicsDriverTable& table);  // gl_render_state.cpp
// The perspective projection from the field of view and the depth range.
void GLSetPerspective();
// View matrix, frustum planes and axes from the camera's angles and position.
// In the 2D mode the view matrix stays the 2D one; End2D builds it again.
void GLUpdateCamera();

int GLSetColor4f(float red, float green, float blue, float alpha);
int GLSetTexCoord(int unit, float u, float v);
int GLSetTexture(int unit, ImageHandle image);
int GLSetTextureMode(int unit, int mode);
int GLEnableAlphaTest(int on);
int GLEnableBlend(int on);
int GLBeginPrimitive(int kind);
int GLEndPrimitive();
int GLAddVertex2f(float x, float y);
int GLBegin2D();
int GLEnd2D();
int GLHasCompressedTextures();

// ---- textures (gl_textures.cpp) ----------------------------------------------

void FillOpenGLImageSlots(struct GraphicsDriverTable& table);
// The record of a handle in use, else null (last error kGraphicsBadImage).
[[nodiscard]] GFXImage* GLImageInUse(ImageHandle image);
// 1 when the image's pixel format carries alpha that the texture keeps.
[[nodiscard]] int GLImageHasAlpha(const GFXImage& record);
int GLUploadImageTexture(ImageHandle image, int x, int y, int width, int height);

// ---- pure texture helpers, for tests ------------------------------------------

// Nearest neighbour, 16.16 steps along a row; bytesPerTexel 4 or 1.
void RescaleTexture(int bytesPerTexel, uint8_t* destination, int destinationWidth, int destinationHeight,
                    const uint8_t* source, int sourceWidth, int sourceHeight);
// The next mip level in place: 2 x 2 averages (pairs when a side is 1).
void HalveTexture(int bytesPerTexel, uint8_t* data, int width, int height);

// ---- display (gl_display.cpp) -------------------------------------------------

int GLClearScreen(GFXColor color);
int GLFlipScreen();
int GLSaveScreenshot(const char* fileName);
int GLDrawImage(ImageHandle image, int x, int y, uint32_t drawFlags, const RECT* source, float alpha);
int GLPrintText(FontHandle font, int x, int y, int align, const char* format, ...);
int GLPrintTextV(FontHandle font, int x, int y, int align, const char* format, va_list args);
// The glyph sink of the text slots (a FormatSink over a FontDrawState).
int DrawGLGlyph(int character, void* state);

// ---- hooks (gl_open.cpp) ------------------------------------------------------

void CloseOpenGLDriver();
void SetOpenGLGamma(float gamma);
void ActivateOpenGLDriver(int active);
// 1 when the display mode was set.
[[nodiscard]] int ChangeDisplayMode(int width, int height, int bits);
void SetInitialGLState();
