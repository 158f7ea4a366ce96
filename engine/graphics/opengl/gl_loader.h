// The OpenGL library loader: the library chosen by "ogl_driver" (the
// system's "opengl32", or the 3dfx board's "3dfxvgl" when a Glide board is
// found), its 336 entry points, the pixel-format and context calls, and the
// extensions the driver uses (multitexture, compressed textures, a gamma
// ramp, the stencil-wrap operation).
//
// Rules of this interface:
// - Load once, unload once: a second LoadOpenGLLibrary is refused, a failed
//   one leaves nothing behind (variable, environment, libraries), so the
//   next open starts clean.
// - The extension pointers are valid only after MakeGLContextCurrent with a
//   device context; they are cleared whenever the entry points are loaded.
// - Main thread only.
#pragma once

#include <cstdint>

#include "engine/graphics/opengl/gl_entry_points.h"
#include "platform/opengl.h"

enum GLLoaderError : int {
  kGLLibraryAlreadyLoaded = -1,
  kGLEntryPointMissing = -1,  // LoadGLEntryPoints
  kGLNoDriverVariable = -2,
  kGLLibraryNotFound = -4,  // the GL library or "gdi32.dll"
  kGLEntryPointsNotLoaded = -5,
};

enum GLLibraryKind : int { kGLNoLibrary = 0, kGLSystemLibrary = 1, kGL3dfxLibrary = 2 };

// Texture unit 0 of the multitexture extension found.
constexpr int kGLTextureUnitARB = 0x84C0;
constexpr int kGLTextureUnitSGIS = 0x835E;

struct GLWindowSystemCalls {
  ChoosePixelFormatProc choosePixelFormat;
  DescribePixelFormatProc describePixelFormat;
  SetPixelFormatProc setPixelFormat;
  SwapBuffersProc swapBuffers;
  WglCreateContextProc createContext;
  WglDeleteContextProc deleteContext;
  WglMakeCurrentProc makeCurrent;
  WglGetProcAddressProc getProcAddress;
};

typedef void (*GLActiveTextureProc)(GLenum unit);
typedef void (*GLMultiTexCoord2fProc)(GLenum unit, GLfloat u, GLfloat v);
typedef void (*GLMultiTexCoord2fvProc)(GLenum unit, const GLfloat* uv);
typedef void (*GLCompressedTexImage2DProc)(GLenum target, GLint level, GLenum format, GLsizei width, GLsizei height,
                                           GLint border, GLsizei size, const void* data);
typedef void (*GLCompressedTexSubImage2DProc)(GLenum target, GLint level, GLint x, GLint y, GLsizei width,
                                              GLsizei height, GLenum format, GLsizei size, const void* data);
typedef void (*GLBindTextureProc)(GLenum target, GLuint texture);
typedef BOOL (*GLGetGammaRampProc)(HDC dc, void* ramp);
typedef BOOL (*GLSetGammaRampProc)(HDC dc, const void* ramp);

struct GLExtensionCalls {
  GLGetGammaRampProc getGammaRamp;
  GLSetGammaRampProc setGammaRamp;
  GLActiveTextureProc activeTexture;
  GLMultiTexCoord2fProc multiTexCoord2f;
  GLMultiTexCoord2fvProc multiTexCoord2fv;
  GLCompressedTexImage2DProc compressedTexImage2D;
  GLCompressedTexSubImage2DProc compressedTexSubImage2D;
  GLBindTextureProc bindTexture;  // every texture bind of the driver
  int textureUnitBase;            // 0 without multitexture
};

extern GLWindowSystemCalls GLWindowSystem;
extern GLExtensionCalls GLExtensions;

// 1 for the 3dfx library (the driver then forces full screen), 0 for the
// system library, or a GLLoaderError.
[[nodiscard]] int LoadOpenGLLibrary();
void UnloadOpenGLLibrary();
[[nodiscard]] int GetGLLibraryKind();
// 0, or kGLEntryPointMissing (the table is then cleared).
[[nodiscard]] int LoadGLEntryPoints();
void SetUpGLExtensions();
// The make-current result; with a device context also reloads the entry
// points and the extensions and keeps the context only where
// "GL_EXT_stencil_wrap" is listed (else nothing is current and 0).
[[nodiscard]] int MakeGLContextCurrent(HDC dc, HGLRC context);
// 1 when the name stands as a whole word in the extension string.
[[nodiscard]] int HasGLExtension(const char* name);
[[nodiscard]] FARPROC GetGLExtensionProc(const char* name);
void SelectTextureUnit(int unit);
void MultiTexCoord2f(int unit, float u, float v);
void MultiTexCoord2fv(int unit, const float* uv);
// Three 256-entry ramps; 1 when set or read.
[[nodiscard]] int SetGLGammaRamp(HDC dc, const uint16_t* red, const uint16_t* green, const uint16_t* blue);
[[nodiscard]] int GetGLGammaRamp(HDC dc, uint16_t* red, uint16_t* green, uint16_t* blue);
[[nodiscard]] int GetMaxTextureSize();
[[nodiscard]] int GetGLStencilBits();
[[nodiscard]] int DetectGlideBoard();
