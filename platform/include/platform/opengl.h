// OpenGL through the window system: the pixel-format calls of the graphics
// device interface, buffer swapping and the rendering-context calls, over
// SDL's GL context.
//
// Rules of this interface:
// - The OpenGL types and enumerants are Mesa's (<GL/gl.h>). Nothing links the
//   OpenGL library: its entry points are loaded by name from the module
//   "opengl32.dll" (LoadLibraryA, platform/win32.h), and the calls below are
//   reached the same way, through GetProcAddress of "gdi32.dll" (pixel
//   formats, swapping, gamma) and of "opengl32.dll" (the wgl calls).
// - SetPixelFormat makes the window's screen window again for OpenGL: from
//   then on it is painted through GL only, until its last rendering context
//   is deleted; the next time it is shown it gets a plain one.
// - ChoosePixelFormat takes the closest format the layer offers, never one
//   with more stencil bits than asked.
// - SwapBuffers keeps the frame it shows (read before the swap, because the
//   front buffer reads black on some window systems); the frame capture,
//   HostGetPresentedFrame and GetSwappedFrame give it.
// - Main thread only.
#pragma once

#include <GL/gl.h>

#include <cstdint>

#include "platform/win32.h"

struct HostGLContext;
typedef HostGLContext* HGLRC;

// The 40-byte pixel-format descriptor.
struct PIXELFORMATDESCRIPTOR {
  WORD nSize;
  WORD nVersion;
  DWORD dwFlags;
  BYTE iPixelType;
  BYTE cColorBits;
  BYTE cRedBits, cRedShift, cGreenBits, cGreenShift, cBlueBits, cBlueShift;
  BYTE cAlphaBits, cAlphaShift;
  BYTE cAccumBits, cAccumRedBits, cAccumGreenBits, cAccumBlueBits, cAccumAlphaBits;
  BYTE cDepthBits;
  BYTE cStencilBits;
  BYTE cAuxBuffers;
  BYTE iLayerType;
  BYTE bReserved;
  DWORD dwLayerMask;
  DWORD dwVisibleMask;
  DWORD dwDamageMask;
};
static_assert(sizeof(PIXELFORMATDESCRIPTOR) == 40, "the descriptor has 40 bytes");

#define PFD_DOUBLEBUFFER 0x00000001u
#define PFD_DRAW_TO_WINDOW 0x00000004u
#define PFD_SUPPORT_OPENGL 0x00000020u
#define PFD_TYPE_RGBA 0
#define PFD_MAIN_PLANE 0

// gdi32. ChoosePixelFormat answers a format index from 1, or 0;
// DescribePixelFormat the number of formats (a null descriptor only asks).
int ChoosePixelFormat(HDC dc, const PIXELFORMATDESCRIPTOR* request);
int DescribePixelFormat(HDC dc, int format, UINT size, PIXELFORMATDESCRIPTOR* out);
BOOL SetPixelFormat(HDC dc, int format, const PIXELFORMATDESCRIPTOR* request);
BOOL SwapBuffers(HDC dc);

// opengl32.
HGLRC wglCreateContext(HDC dc);
BOOL wglDeleteContext(HGLRC context);
// Null for both makes nothing current.
BOOL wglMakeCurrent(HDC dc, HGLRC context);
FARPROC wglGetProcAddress(const char* name);

typedef int (*ChoosePixelFormatProc)(HDC, const PIXELFORMATDESCRIPTOR*);
typedef int (*DescribePixelFormatProc)(HDC, int, UINT, PIXELFORMATDESCRIPTOR*);
typedef BOOL (*SetPixelFormatProc)(HDC, int, const PIXELFORMATDESCRIPTOR*);
typedef BOOL (*SwapBuffersProc)(HDC);
typedef HGLRC (*WglCreateContextProc)(HDC);
typedef BOOL (*WglDeleteContextProc)(HGLRC);
typedef BOOL (*WglMakeCurrentProc)(HDC, HGLRC);
typedef FARPROC (*WglGetProcAddressProc)(const char*);
typedef BOOL (*GetDeviceGammaRampProc)(HDC, void*);
typedef BOOL (*SetDeviceGammaRampProc)(HDC, const void*);

// The frame the last SwapBuffers of the context's window showed: 0x00RRGGBB
// pixels, top row first, valid until the next swap. FALSE before the first.
BOOL GetSwappedFrame(HDC dc, const uint32_t** pixels, int* width, int* height);
