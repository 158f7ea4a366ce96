// The DirectDraw driver's open: the library, the object, the display mode,
// the screen surfaces of the chosen presentation and the display format the
// rest of graphics reads.
#include <cstring>

#include "engine/graphics/ddraw/ddraw_driver.h"
#include "engine/graphics/display_common.h"
#include "engine/graphics/graphics.h"
#include "engine/graphics/graphics_state.h"
#include "engine/graphics/image_table.h"
#include "engine/graphics/pixel_formats.h"

namespace {

// Past the object's creation everything made so far goes through the
// regular close.
int FailOpen(int code) {
  // The open flag is raised by hand because PublishOpenedDisplay, the last step of a good open,
  // has not run yet when a step fails.
  GraphicsState.open = 1;
  ShutdownGraphics();
  // The code is recorded after the shutdown, so nothing the shutdown reports can replace the
  // reason the open failed.
  return SetGraphicsLastError(code);
}

void FillDirectDrawDriverTable() {
  struct GraphicsDriverTable& t = GraphicsDriverTable;
  // Every slot gets the stub first and the real functions then overwrite their own slots; filling
  // in the other order would wipe them out.
  FillStubDriverTable<kGraphicsNotInDirectDraw>(&t);
  t.ClearScreen = DDClearScreen;
  t.RestoreScreen = DDRestoreScreen;
  t.FlipScreen = DDFlipScreen;
  t.SaveScreenshot = DDSaveScreenshot;
  FillDirectDrawImageSlots(t);
  t.SaveRenderState = DDSaveRenderState;
  t.RestoreRenderState = DDRestoreRenderState;
}

// Makes the primary and back surfaces straight into DDState and returns 0 or an error code.
// Whatever was made before a failure stays in DDState, because the caller answers with FailOpen;
// only the local clipper is released here.
int CreateScreenSurfaces(HWND window, int width, int height, bool flipChain) {
  DirectDrawDriverState& d = DDState;
  DDSURFACEDESC2 desc{};
  desc.dwSize = sizeof desc;
  desc.dwFlags = DDSD_CAPS;
  desc.ddsCaps.dwCaps = DDSCAPS_PRIMARYSURFACE;
  if (flipChain) {
    desc.dwFlags |= DDSD_BACKBUFFERCOUNT;
    desc.ddsCaps.dwCaps |= DDSCAPS_FLIP | DDSCAPS_COMPLEX;
    desc.dwBackBufferCount = 1;
    if (d.directDraw->CreateSurface(&desc, &d.primary, nullptr) != DD_OK) return kGraphicsNoScreenSurface;
    // The back buffer is not created separately: it was made along with the primary as part of the
    // flip chain, and is fetched from it by capability.
    DDSCAPS2 caps{};
    caps.dwCaps = DDSCAPS_BACKBUFFER;
    if (d.primary->GetAttachedSurface(&caps, &d.back) != DD_OK) return kGraphicsNoScreenSurface;
    d.flipChain = 1;
    return 0;
  }
  if (d.directDraw->CreateSurface(&desc, &d.primary, nullptr) != DD_OK) return kGraphicsNoScreenSurface;
  // Without a flip chain the back buffer is a plain system-memory surface of the requested size.
  // No pixel format is given, so DirectDraw uses that of the display mode.
  DDSURFACEDESC2 backDesc{};
  backDesc.dwSize = sizeof backDesc;
  backDesc.dwFlags = DDSD_CAPS | DDSD_WIDTH | DDSD_HEIGHT;
  backDesc.dwWidth = DWORD(width);
  backDesc.dwHeight = DWORD(height);
  backDesc.ddsCaps.dwCaps = DDSCAPS_OFFSCREENPLAIN | DDSCAPS_SYSTEMMEMORY;
  if (d.directDraw->CreateSurface(&backDesc, &d.back, nullptr) != DD_OK) return kGraphicsNoScreenSurface;
  // The clipper ties blits on the primary to the window's visible area. This path also serves a
  // full-screen display that asked for a system back buffer.
  IDirectDrawClipper* clipper = nullptr;
  if (d.directDraw->CreateClipper(0, &clipper, nullptr) != DD_OK) return kGraphicsNoClipper;
  if (clipper->SetHWnd(0, window) != DD_OK || d.primary->SetClipper(clipper) != DD_OK) {
    clipper->Release();
    return kGraphicsClipperNotAttached;
  }
  clipper->Release();  // the primary keeps its own reference
  return 0;
}

}  // namespace

// Opens in a fixed order: reset state, load the library, create the object, settle the depth, set
// the cooperative level and mode, create surfaces, then read the format back. Failures up to the
// entry point lookup clean up by themselves; later ones go through FailOpen.
int OpenDirectDrawDriver(int width, int height, int bits, uint32_t flags) {
  if (GraphicsState.open) return SetGraphicsLastError(kGraphicsAlreadyOpen);
  // A window cannot own a flip chain, so it implies the system back buffer. The flag is added
  // before the flags are stored, so driverFlags shows it too.
  if (flags & GFXWindowed) flags |= GFXSystemBackBuffer;

  GraphicsStateRecord& g = GraphicsState;
  DirectDrawDriverState& d = DDState;
  // Both records start from zero, so pointers and flags not set below read as null or 0. This must
  // follow the already-open test, or the live display's pointers would be lost.
  g = GraphicsStateRecord{};
  d = DirectDrawDriverState{};
  // The hooks and slots are installed before the first step that can end in FailOpen, so the
  // shutdown there already has this driver's close function.
  GraphicsDriverHooks = {CloseDirectDrawDriver, SetDirectDrawGamma, ActivateDirectDrawDriver, DirectDrawWindowMoved};
  FillDirectDrawDriverTable();
  HWND window = GetGraphicsWindow();

  g.driverFlags = flags;
  g.windowed = (flags & GFXWindowed) ? 1 : 0;
  g.openGL = 0;
  g.mode2D = 0;
  g.width = width;
  g.height = height;
  g.bits = bits;

  d.library = LoadDirectDrawLibrary("DDRAW.DLL");
  if (!d.library) return SetGraphicsLastError(kGraphicsNoDirectDrawLibrary);
  DirectDrawCreateExProc create = GetDirectDrawEntry(d.library, "DirectDrawCreateEx");
  if (!create) {
    FreeDirectDrawLibrary(d.library);
    d.library = nullptr;
    return SetGraphicsLastError(kGraphicsNoDirectDrawCreate);
  }
  void* object = nullptr;
  if (create(nullptr, &object, IID_IDirectDraw7, nullptr) != DD_OK || !object) return FailOpen(kGraphicsNoDirectDraw);
  d.directDraw = static_cast<IDirectDraw7*>(object);

  if (g.windowed) {
    // A window shows at the desktop's depth.
    DDSURFACEDESC2 mode{};
    mode.dwSize = sizeof mode;
    if (d.directDraw->GetDisplayMode(&mode) != DD_OK) return FailOpen(kGraphicsNoDirectDraw);
    // Replaces the depth the caller asked for, so the 8-bit palette test further down follows the
    // desktop.
    g.bits = int32_t(mode.ddpfPixelFormat.dwRGBBitCount);
  }

  d.caps.dwSize = sizeof d.caps;
  // Missing capabilities do not stop the open. The record is zeroed instead, which makes the gamma
  // test below fail and leaves gammaControl null.
  if (d.directDraw->GetCaps(&d.caps, nullptr) != DD_OK) {
    std::memset(&d.caps, 0, sizeof d.caps);
    d.caps.dwSize = sizeof d.caps;
  }

  if (int r = OpenGraphicsFrontEnd(); r < 0) return FailOpen(r);

  // Exclusive full-screen access has to be granted before the display mode is changed and before a
  // flipping primary can be created, so this call precedes both.
  const DWORD coop = g.windowed ? DDSCL_NORMAL | DDSCL_NOWINDOWCHANGES
                                : DDSCL_FULLSCREEN | DDSCL_EXCLUSIVE | DDSCL_ALLOWREBOOT | DDSCL_NOWINDOWCHANGES |
                                      DDSCL_ALLOWMODEX;
  if (d.directDraw->SetCooperativeLevel(window, coop) != DD_OK) return FailOpen(kGraphicsCooperativeLevelRefused);

  if (!g.windowed) {
    if (d.directDraw->SetDisplayMode(DWORD(width), DWORD(height), DWORD(bits), 0, 0) != DD_OK)
      return FailOpen(kGraphicsDisplayModeRefused);
    MoveWindow(window, 0, 0, width, height, FALSE);
  }

  if (GetActiveWindow() != window) SetForegroundWindow(window);
  BringWindowToTop(window);
  SetFocus(window);

  // A windowed open is already excluded by the flag added at the top; full screen flips unless the
  // caller asked for the system back buffer.
  const bool flipChain = !g.windowed && !(flags & GFXSystemBackBuffer);
  if (int r = CreateScreenSurfaces(window, width, height, flipChain); r < 0) return FailOpen(r);
  d.frontLocked = 0;
  d.backLocked = 0;

  DDSURFACEDESC2 desc{};
  desc.dwSize = sizeof desc;
  if (d.back->GetSurfaceDesc(&desc) != DD_OK) return FailOpen(kGraphicsNoSurfaceDescription);
  GFXChannelLayout layout{};
  // Channel masks exist only above 8 bits. At 8 bits the masks and layout keep the zeros from the
  // reset.
  if (desc.ddpfPixelFormat.dwRGBBitCount > 8) {
    const uint32_t masks[3] = {desc.ddpfPixelFormat.dwRBitMask, desc.ddpfPixelFormat.dwGBitMask,
                               desc.ddpfPixelFormat.dwBBitMask};
    GFXChannel* channels[3] = {&layout.red, &layout.green, &layout.blue};
    for (int i = 0; i < 3; ++i) {
      g.channelMasks[i] = masks[i];
      int channelBits = 0, shift = 0;
      GetMaskBitsAndShift(masks[i], &channelBits, &shift);
      channels[i]->bits = channelBits;
      channels[i]->shift = shift;
    }
    // The display format carries no alpha, so the alpha layout is whatever the helper yields for
    // an empty mask.
    g.channelMasks[3] = 0;
    int alphaBits = 0, alphaShift = 0;
    GetMaskBitsAndShift(0, &alphaBits, &alphaShift);
    layout.alpha = {alphaBits, alphaShift};
    g.channelLayout = layout;
  }

  // Right and bottom are the size itself, not the last pixel: 640 by 480 gives 0, 0, 640, 480.
  g.clip = RECT{0, 0, width, height};

  // Gamma is optional: if a capability or the interface is missing, the open goes on without it.
  if ((d.caps.dwCaps2 & DDCAPS2_PRIMARYGAMMA) && (d.caps.dwCaps2 & DDCAPS2_CANCALIBRATEGAMMA)) {
    void* gamma = nullptr;
    if (d.primary->QueryInterface(IID_IDirectDrawGammaControl, &gamma) == DD_OK && gamma) {
      d.gammaControl = static_cast<IDirectDrawGammaControl*>(gamma);
      SetDirectDrawGamma(1.0f);
    }
  }

  // Index bits are red 3, green 3, blue 2, each scaled to 0..255. Index 73 (binary 010 010 01)
  // gives red 72, green 72, blue 85. The entries are filled at every depth, so the palette slots
  // have contents even without a display palette.
  for (int i = 0; i < 256; ++i) {
    d.paletteEntries[i].peRed = BYTE(((i >> 5) & 7) * 255 / 7);
    d.paletteEntries[i].peGreen = BYTE(((i >> 2) & 7) * 255 / 7);
    d.paletteEntries[i].peBlue = BYTE((i & 3) * 255 / 3);
    d.paletteEntries[i].peFlags = 0;
  }
  if (g.bits == 8) {
    // A palette that cannot be created does not fail the open; the pointer stays null and
    // DDApplyPalette then reports that there is no display palette. DDPCAPS_ALLOW256 makes all 256
    // entries definable.
    if (d.directDraw->CreatePalette(DDPCAPS_8BIT | DDPCAPS_ALLOW256, d.paletteEntries, &d.palette, nullptr) == DD_OK) {
      d.primary->SetPalette(d.palette);
    } else {
      d.palette = nullptr;
    }
  }

  // Comes last, once the surfaces, format and clip rectangle are all in place.
  PublishOpenedDisplay(1, width, height);
  return SetGraphicsLastError(0);
}
