// DirectDraw 7 as the graphics driver and the game use it: the DirectDraw
// object, surfaces (the primary with its attached back buffer, off-screen
// and system-memory surfaces), blits with source colour keys, stretching and
// the clipper, flips, locks, lost surfaces, palettes and gamma control.
//
// Rules of this interface:
// - Surfaces are memory pixel buffers. The primary is the screen: whatever
//   reaches it (a flip, a blit or fast blit onto it, the unlock of a write
//   lock) is shown in the window given to SetCooperativeLevel at once.
// - Full screen (DDSCL_FULLSCREEN) shows the display mode's width x height,
//   scaled to the screen with its aspect kept (HOST_WINDOWED=1: a window of
//   that size). DDSCL_NORMAL makes the primary the desktop's size and depth
//   and shows the window's client area of it.
// - Pixel formats: 8 bits palettised, 15 bits 555, 16 bits 565, 24 bits
//   packed 888 (blue first in memory), 32 bits x888.
// - A source colour key compares the whole source pixel with the key's low
//   value (low = high: one colour).
// - Blt with a destination rectangle of another size than the source stretches
//   (nearest pixel). A clipper set on the destination clips Blt to the
//   clipper's window's client area (screen coordinates on the primary);
//   BltFast never stretches and refuses rectangles outside either surface.
// - A lost surface (see HostLoseDirectDrawSurfaces) answers DDERR_SURFACELOST
//   to Blt, BltFast, Flip, Lock and GetDC until it is restored; its pixels
//   are undefined then (they read as zero after Restore).
// - Every method returns DD_OK or a DDERR_ code; methods taking an out
//   pointer leave it null on failure.
// - Main thread only.
#pragma once

#include <cstdint>

#include "platform/directinput.h"  // GUID
#include "platform/win32.h"

// ---- results ----------------------------------------------------------------
#define DD_OK S_OK
#define DDERR_GENERIC ((HRESULT)0x80004005u)
#define DDERR_INVALIDPARAMS ((HRESULT)0x80070057u)
#define DDERR_OUTOFMEMORY ((HRESULT)0x8007000Eu)
#define DDERR_NOINTERFACE ((HRESULT)0x80004002u)
#define DDERR_UNSUPPORTED ((HRESULT)0x80004001u)
#define DDERR_SURFACELOST ((HRESULT)0x88760100u)
#define DDERR_SURFACEBUSY ((HRESULT)0x88760101u)
#define DDERR_WASSTILLDRAWING ((HRESULT)0x88760102u)
#define DDERR_OUTOFVIDEOMEMORY ((HRESULT)0x88760103u)
#define DDERR_NOTLOCKED ((HRESULT)0x88760104u)
#define DDERR_NOCOLORKEY ((HRESULT)0x88760105u)
#define DDERR_INVALIDRECT ((HRESULT)0x88760106u)
#define DDERR_NOTFOUND ((HRESULT)0x88760107u)
#define DDERR_NOEXCLUSIVEMODE ((HRESULT)0x88760108u)
#define DDERR_INVALIDMODE ((HRESULT)0x88760109u)
#define DDERR_NOTFLIPPABLE ((HRESULT)0x8876010Au)
#define DDERR_NOCLIPLIST ((HRESULT)0x8876010Bu)
#define DDERR_DCALREADYCREATED ((HRESULT)0x8876010Cu)
#define DDERR_NODC ((HRESULT)0x8876010Du)
#define DDERR_NOTPALETTIZED ((HRESULT)0x8876010Eu)
#define DDERR_INVALIDPIXELFORMAT ((HRESULT)0x8876010Fu)
#define DDERR_IMPLICITLYCREATED ((HRESULT)0x88760110u)

// ---- cooperative levels -----------------------------------------------------
#define DDSCL_FULLSCREEN 0x00000001u
#define DDSCL_ALLOWREBOOT 0x00000002u
#define DDSCL_NOWINDOWCHANGES 0x00000004u
#define DDSCL_NORMAL 0x00000008u
#define DDSCL_EXCLUSIVE 0x00000010u
#define DDSCL_ALLOWMODEX 0x00000040u

// ---- surface description flags and capabilities -----------------------------
#define DDSD_CAPS 0x00000001u
#define DDSD_HEIGHT 0x00000002u
#define DDSD_WIDTH 0x00000004u
#define DDSD_PITCH 0x00000008u
#define DDSD_BACKBUFFERCOUNT 0x00000020u
#define DDSD_LPSURFACE 0x00000800u
#define DDSD_PIXELFORMAT 0x00001000u
#define DDSD_CKSRCBLT 0x00010000u

#define DDSCAPS_BACKBUFFER 0x00000004u
#define DDSCAPS_COMPLEX 0x00000008u
#define DDSCAPS_FLIP 0x00000010u
#define DDSCAPS_FRONTBUFFER 0x00000020u
#define DDSCAPS_OFFSCREENPLAIN 0x00000040u
#define DDSCAPS_PALETTE 0x00000100u
#define DDSCAPS_PRIMARYSURFACE 0x00000200u
#define DDSCAPS_SYSTEMMEMORY 0x00000800u
#define DDSCAPS_VIDEOMEMORY 0x00004000u
#define DDSCAPS_LOCALVIDMEM 0x10000000u

#define DDPF_PALETTEINDEXED8 0x00000020u
#define DDPF_RGB 0x00000040u

// ---- blits, flips, locks, keys ----------------------------------------------
#define DDBLT_ASYNC 0x00000200u
#define DDBLT_COLORFILL 0x00000400u
#define DDBLT_KEYSRC 0x00008000u
#define DDBLT_KEYSRCOVERRIDE 0x00010000u
#define DDBLT_WAIT 0x01000000u

#define DDBLTFAST_NOCOLORKEY 0x00000000u
#define DDBLTFAST_SRCCOLORKEY 0x00000001u
#define DDBLTFAST_WAIT 0x00000010u

#define DDFLIP_WAIT 0x00000001u

#define DDLOCK_WAIT 0x00000001u
#define DDLOCK_SURFACEMEMORYPTR 0x00000000u
#define DDLOCK_READONLY 0x00000010u
#define DDLOCK_WRITEONLY 0x00000020u

#define DDCKEY_SRCBLT 0x00000008u

// ---- palettes and capabilities ----------------------------------------------
#define DDPCAPS_8BIT 0x00000004u
#define DDPCAPS_ALLOW256 0x00000040u

#define DDCAPS_BLT 0x00000040u
#define DDCAPS_BLTSTRETCH 0x00000200u
#define DDCAPS_COLORKEY 0x00400000u
#define DDCAPS2_PRIMARYGAMMA 0x00020000u
#define DDCAPS2_CANCALIBRATEGAMMA 0x00100000u

extern const GUID IID_IDirectDraw7;
extern const GUID IID_IDirectDrawGammaControl;

// ---- records ----------------------------------------------------------------
struct DDCOLORKEY {
  DWORD dwColorSpaceLowValue;
  DWORD dwColorSpaceHighValue;
};

struct DDPIXELFORMAT {
  DWORD dwSize;
  DWORD dwFlags;  // DDPF_RGB, DDPF_PALETTEINDEXED8
  DWORD dwFourCC;
  DWORD dwRGBBitCount;
  DWORD dwRBitMask;
  DWORD dwGBitMask;
  DWORD dwBBitMask;
  DWORD dwRGBAlphaBitMask;
};

struct DDSCAPS2 {
  DWORD dwCaps;
  DWORD dwCaps2;
  DWORD dwCaps3;
  DWORD dwCaps4;
};

// What CreateSurface takes (dwFlags tells which fields are given) and what
// GetSurfaceDesc and Lock give back (then every field is filled; Lock's
// lpSurface points at the locked rectangle's first pixel).
struct DDSURFACEDESC2 {
  DWORD dwSize;
  DWORD dwFlags;
  DWORD dwHeight;
  DWORD dwWidth;
  LONG lPitch;  // bytes from one row to the next
  DWORD dwBackBufferCount;
  DWORD dwRefreshRate;
  void* lpSurface;
  DDCOLORKEY ddckCKSrcBlt;
  DDPIXELFORMAT ddpfPixelFormat;
  DDSCAPS2 ddsCaps;
};

// The driver capability block: 380 bytes with its size field first.
struct DDCAPS {
  DWORD dwSize;
  DWORD dwCaps;
  DWORD dwCaps2;
  DWORD dwCKeyCaps;
  DWORD dwFXCaps;
  DWORD dwPalCaps;
  DWORD dwVidMemTotal;
  DWORD dwVidMemFree;
  DWORD dwReserved[87];
};
static_assert(sizeof(DDCAPS) == 380, "the capability block is 380 bytes");

struct DDBLTFX {
  DWORD dwSize;
  DWORD dwFillColor;  // DDBLT_COLORFILL: a pixel value of the destination
  DDCOLORKEY ddckDestColorkey;
  DDCOLORKEY ddckSrcColorkey;  // DDBLT_KEYSRCOVERRIDE
};

struct DDGAMMARAMP {
  WORD red[256];
  WORD green[256];
  WORD blue[256];
};

// ---- interfaces ---------------------------------------------------------------
// Each object is made by its creator and ended by its last Release.

// Clips blits onto the surface it is set on to a window's client area.
struct IDirectDrawClipper {
  HRESULT SetHWnd(DWORD flags, HWND window);
  HRESULT GetHWnd(HWND* window);
  uint32_t AddRef();
  uint32_t Release();

 protected:
  IDirectDrawClipper() = default;
  ~IDirectDrawClipper() = default;
};

// 256 entries; on the primary of an 8-bit display they colour the screen.
struct IDirectDrawPalette {
  HRESULT SetEntries(DWORD flags, DWORD start, DWORD count, const PALETTEENTRY* entries);
  HRESULT GetEntries(DWORD flags, DWORD start, DWORD count, PALETTEENTRY* entries);
  uint32_t AddRef();
  uint32_t Release();

 protected:
  IDirectDrawPalette() = default;
  ~IDirectDrawPalette() = default;
};

// The primary's gamma ramp; the presenter applies it to what it shows.
struct IDirectDrawGammaControl {
  HRESULT SetGammaRamp(DWORD flags, const DDGAMMARAMP* ramp);
  HRESULT GetGammaRamp(DWORD flags, DDGAMMARAMP* ramp);
  uint32_t AddRef();
  uint32_t Release();

 protected:
  IDirectDrawGammaControl() = default;
  ~IDirectDrawGammaControl() = default;
};

struct IDirectDrawSurface7 {
  // DDSCAPS_BACKBUFFER on the primary of a flipping chain. The attached
  // surface gets a reference of its own.
  HRESULT GetAttachedSurface(const DDSCAPS2* caps, IDirectDrawSurface7** attached);
  HRESULT GetSurfaceDesc(DDSURFACEDESC2* desc);
  // dest or srcRect null: the whole surface. DDBLT_COLORFILL fills dest with
  // fx->dwFillColor (source ignored). DDBLT_KEYSRC leaves out source pixels
  // equal to the source's key (nothing when it has none); KEYSRCOVERRIDE
  // takes fx->ddckSrcColorkey instead.
  HRESULT Blt(const RECT* dest, IDirectDrawSurface7* source, const RECT* srcRect, DWORD flags, const DDBLTFX* fx);
  // A copy of srcRect (null: the whole source) to x, y; DDBLTFAST_SRCCOLORKEY
  // uses the source's key.
  HRESULT BltFast(DWORD x, DWORD y, IDirectDrawSurface7* source, const RECT* srcRect, DWORD flags);
  // On the primary of a flipping chain: shows the back buffer's pixels and
  // waits for the display's next refresh. The back buffer keeps its
  // contents, so a frame may be drawn over the previous one.
  HRESULT Flip(IDirectDrawSurface7* target, DWORD flags);
  // rect null: the whole surface. A surface holds one lock at a time
  // (DDERR_SURFACEBUSY for a second one).
  HRESULT Lock(const RECT* rect, DDSURFACEDESC2* desc, DWORD flags, HANDLE event);
  HRESULT Unlock(const RECT* rect);
  HRESULT IsLost();
  HRESULT Restore();
  // DDCKEY_SRCBLT; key null removes it.
  HRESULT SetColorKey(DWORD flags, const DDCOLORKEY* key);
  HRESULT GetColorKey(DWORD flags, DDCOLORKEY* key);  // DDERR_NOCOLORKEY without one
  HRESULT SetPalette(IDirectDrawPalette* palette);    // null removes it
  HRESULT GetPalette(IDirectDrawPalette** palette);
  HRESULT SetClipper(IDirectDrawClipper* clipper);  // null removes it
  // A device context whose only use is SurfaceFromDC below; the surface
  // counts as locked until ReleaseDC.
  HRESULT GetDC(HDC* dc);
  HRESULT ReleaseDC(HDC dc);
  // IID_IDirectDrawGammaControl on the primary.
  HRESULT QueryInterface(const GUID& interfaceId, void** object);
  uint32_t AddRef();
  uint32_t Release();

 protected:
  IDirectDrawSurface7() = default;
  ~IDirectDrawSurface7() = default;
};

struct IDirectDraw7 {
  // Either pointer may be null. The emulation has gamma on the primary and
  // can calibrate it.
  HRESULT GetCaps(DDCAPS* driverCaps, DDCAPS* emulationCaps);
  HRESULT SetCooperativeLevel(HWND window, DWORD flags);
  // Needs DDSCL_FULLSCREEN; bits 8, 15, 16, 24 or 32.
  HRESULT SetDisplayMode(DWORD width, DWORD height, DWORD bits, DWORD refreshRate, DWORD flags);
  HRESULT RestoreDisplayMode();
  HRESULT GetDisplayMode(DDSURFACEDESC2* desc);
  // DDSCAPS_PRIMARYSURFACE (with FLIP|COMPLEX and DDSD_BACKBUFFERCOUNT 1 for
  // a flipping chain) in the display's format; DDSCAPS_OFFSCREENPLAIN of
  // DDSD_WIDTH x DDSD_HEIGHT in the display's format unless DDSD_PIXELFORMAT
  // gives one. SYSTEMMEMORY or VIDEOMEMORY choose where (the same here,
  // except when video memory is made to run out).
  HRESULT CreateSurface(DDSURFACEDESC2* desc, IDirectDrawSurface7** surface, void* outer);
  HRESULT CreateClipper(DWORD flags, IDirectDrawClipper** clipper, void* outer);
  HRESULT CreatePalette(DWORD flags, const PALETTEENTRY* entries, IDirectDrawPalette** palette, void* outer);
  uint32_t AddRef();
  uint32_t Release();

 protected:
  IDirectDraw7() = default;
  ~IDirectDraw7() = default;
};

// The surface behind a device context from GetDC, or null.
IDirectDrawSurface7* SurfaceFromDC(HDC dc);

typedef HRESULT (*DirectDrawCreateExProc)(GUID* driver, void** object, const GUID& interfaceId, void* outer);

// The library: null when "DDRAW.DLL" is not there; the entry is looked up by
// name ("DirectDrawCreateEx") and may be missing too (HostSetDirectDrawLibrary).
void* LoadDirectDrawLibrary(const char* name);
DirectDrawCreateExProc GetDirectDrawEntry(void* library, const char* entryName);
void FreeDirectDrawLibrary(void* library);

// ---- the pixels behind a surface's device context -------------------------------
// What a drawing call into a DC from IDirectDrawSurface7::GetDC writes: the
// surface counts as locked while its DC is out, so these stay valid until
// ReleaseDC (which on the primary shows what was drawn). bits is 8, 16
// (masks tell 15 from 16), 24 or 32; palette is the attached palette's 256
// entries for 8 bits, else null.
struct HostDCPixels {
  uint8_t* pixels;
  int pitch;
  int width;
  int height;
  int bits;
  uint32_t masks[3];  // red, green, blue
  const PALETTEENTRY* palette;
};
BOOL HostGetDCPixels(HDC dc, HostDCPixels* out);
