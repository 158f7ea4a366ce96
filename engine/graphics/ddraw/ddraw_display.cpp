// The DirectDraw driver's display side: closing, clearing, restoring the
// screen surfaces, presenting with its retry limits, the screenshot file,
// the gamma ramp and the window hooks.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "engine/graphics/ddraw/ddraw_driver.h"
#include "engine/graphics/display_common.h"
#include "engine/graphics/graphics.h"
#include "engine/graphics/graphics_state.h"
#include "platform/files.h"

// Holds the interfaces the driver owns. A null member means that part is not there, and the
// functions below test for it before use.
DirectDrawDriverState DDState;

namespace {

// A flip that keeps failing gives up after this many retries; a display
// that never stops drawing would otherwise hang the game.
constexpr int kFlipRetries = 1000;
// These copies are made without a wait flag, so a busy blitter is answered by trying again, up to
// this many times.
constexpr int kFastCopyTries = 10;
constexpr int kWindowCopyTries = 5;

// Ends any lock and detaches the palette first, so the surface holds no reference to the palette
// when it is released.
void ReleaseScreenSurface(IDirectDrawSurface7* surface) {
  if (!surface) return;
  surface->Unlock(nullptr);
  surface->SetPalette(nullptr);
  surface->Release();
}

// A channel of a 15- or 16-bit pixel, widened to 8 bits with its low bits 0.
uint8_t NarrowChannel(uint32_t pixel, uint32_t mask) {
  int bits = 0, shift = 0;
  GetMaskBitsAndShift(mask, &bits, &shift);
  uint32_t v = (pixel & mask) >> shift;
  // Moves a short channel to the top of the byte: a full 5-bit value 0x1F becomes 0xF8, not 0xFF.
  if (bits < 8) v <<= (8 - bits);
  return uint8_t(v);
}

// For the 24- and 32-bit formats, where a channel of 8 bits needs no widening.
uint8_t WideChannel(uint32_t pixel, uint32_t mask) {
  int bits = 0, shift = 0;
  GetMaskBitsAndShift(mask, &bits, &shift);
  return uint8_t((pixel & mask) >> shift);
}

}  // namespace

uint32_t ColorToSurfacePixel(IDirectDrawSurface7* surface, GFXColor color) {
  DDSURFACEDESC2 desc{};
  desc.dwSize = sizeof desc;
  if (!surface || surface->GetSurfaceDesc(&desc) != DD_OK) return 0;
  // On a palette surface the color is passed through as the palette index.
  if (desc.ddpfPixelFormat.dwRGBBitCount <= 8) return color;
  return PackColor(color, desc.ddpfPixelFormat.dwRBitMask, desc.ddpfPixelFormat.dwGBitMask,
                   desc.ddpfPixelFormat.dwBBitMask, 0);
}

// Takes the driver down from the dependent objects to the DirectDraw object. Each pointer is
// tested first, so a driver that was opened only in part can be closed as well.
void CloseDirectDrawDriver() {
  GraphicsStateRecord& g = GraphicsState;
  DirectDrawDriverState& d = DDState;
  std::free(d.stretchColumns);
  std::free(d.stretchRows);
  d.stretchColumns = d.stretchRows = nullptr;
  d.stretchColumnCapacity = d.stretchRowCapacity = 0;
  if (d.gammaControl) d.gammaControl->Release();
  d.gammaControl = nullptr;
  if (d.flipChain) {
    // The chain's back buffer goes with the primary.
    if (d.back) {
      d.back->Unlock(nullptr);
      d.back->Release();
    }
    ReleaseScreenSurface(d.primary);
  } else {
    ReleaseScreenSurface(d.back);
    ReleaseScreenSurface(d.primary);
  }
  d.back = d.primary = nullptr;
  if (d.palette) d.palette->Release();
  d.palette = nullptr;
  if (g.frontEndOpen) ReleaseImageAndFontTables();
  if (d.directDraw) d.directDraw->Release();
  d.directDraw = nullptr;
  if (g.frontEndOpen) CloseGraphicsFrontEnd();
  // The code behind the interfaces lives in this library, so it may go only after the last
  // Release.
  if (d.library) FreeDirectDrawLibrary(d.library);
  d = DirectDrawDriverState{};
  // Hiding deactivates the window; a display still marked open would answer
  // that by minimising, which shows the window again.
  g.open = 0;
  HWND window = GetGraphicsWindow();
  ShowWindow(window, SW_HIDE);
  // Undoes the topmost state that ActivateDirectDrawDriver sets in full screen.
  SetWindowPos(window, HWND_NOTOPMOST, 0, 0, 0, 0, SWP_NOREDRAW | SWP_NOACTIVATE);
}

int DDClearScreen(GFXColor color) {
  DDBLTFX fx{};
  fx.dwSize = sizeof fx;
  // ColorToSurfacePixel answers 0 for a null surface, so back needs no test until the fill below.
  fx.dwFillColor = color == 0 ? 0 : ColorToSurfacePixel(DDState.back, color);
  if (!DDState.back || DDState.back->Blt(nullptr, nullptr, nullptr, DDBLT_COLORFILL | DDBLT_WAIT, &fx) != DD_OK)
    return SetGraphicsLastError(kGraphicsClearFailed);
  return SetGraphicsLastError(0);
}

int DDRestoreScreen() {
  DirectDrawDriverState& d = DDState;
  if (d.primary && d.primary->IsLost() != DD_OK && d.primary->Restore() != DD_OK) return SetGraphicsLastError(0);
  // Restoring the primary of a flip chain brings its back buffer along; only a separate back
  // surface needs its own call. Restore returns the memory, not the picture, so the next frame has
  // to be drawn in full.
  if (!d.flipChain && d.back && d.back->IsLost() != DD_OK) d.back->Restore();
  return SetGraphicsLastError(0);
}

// Presents the back surface by a flip, a full-screen copy or a copy clipped to the desktop. A
// failure is not reported: the result is 0 and the frame counter advances even when nothing was
// shown.
int DDFlipScreen() {
  GraphicsStateRecord& g = GraphicsState;
  DirectDrawDriverState& d = DDState;
  if (d.primary && d.back) {
    if (d.flipChain) {
      // One first attempt plus kFlipRetries more. A lost surface is restored and flipped again, a
      // busy one is simply retried, and any other error ends the loop.
      for (int retries = 0; retries <= kFlipRetries; ++retries) {
        HRESULT hr = d.primary->Flip(nullptr, DDFLIP_WAIT);
        if (hr == DD_OK) break;
        if (hr == DDERR_SURFACELOST) {
          DDRestoreScreen();
        } else if (hr != DDERR_SURFACEBUSY && hr != DDERR_WASSTILLDRAWING) {
          break;
        }
      }
    } else if (!g.windowed) {
      RECT source{0, 0, g.width, g.height};
      for (int tries = 0; tries < kFastCopyTries; ++tries) {
        HRESULT hr = d.primary->BltFast(0, 0, d.back, &source, DDBLTFAST_NOCOLORKEY);
        // After a restore this frame is not copied again; only DDERR_WASSTILLDRAWING repeats the
        // loop.
        if (hr == DDERR_SURFACELOST) DDRestoreScreen();
        if (hr != DDERR_WASSTILLDRAWING) break;
      }
    } else {
      POINT origin{0, 0};
      ClientToScreen(GetGraphicsWindow(), &origin);
      RECT dest{origin.x, origin.y, origin.x + g.width, origin.y + g.height};
      RECT source{0, 0, g.width, g.height};
      const int screenWidth = GetSystemMetrics(SM_CXSCREEN);
      const int screenHeight = GetSystemMetrics(SM_CYSCREEN);
      // Each cut below shortens both rectangles by the same amount, so the copy is never
      // stretched. A 640 wide client area at x = -30 ends with dest 0 to 610 and source 30 to 640.
      if (dest.left < 0) {
        source.left -= dest.left;
        dest.left = 0;
      }
      if (dest.top < 0) {
        source.top -= dest.top;
        dest.top = 0;
      }
      if (dest.right > screenWidth) {
        source.right -= dest.right - screenWidth;
        dest.right = screenWidth;
      }
      if (dest.bottom > screenHeight) {
        source.bottom -= dest.bottom - screenHeight;
        dest.bottom = screenHeight;
      }
      // A window wholly off the screen leaves source empty or inverted, and then there is nothing
      // to copy.
      if (source.right > source.left && source.bottom > source.top) {
        for (int tries = 0; tries < kWindowCopyTries; ++tries) {
          HRESULT hr = d.primary->Blt(&dest, d.back, &source, 0, nullptr);
          if (hr == DDERR_SURFACELOST) DDRestoreScreen();
          if (hr != DDERR_WASSTILLDRAWING) break;
        }
      }
    }
  }
  ++g.frameCounter;
  return SetGraphicsLastError(0);
}

// Reads the primary surface, so the file shows what is on the screen. Once the lock succeeds,
// every path must reach the Unlock below; the returns inside the lambda leave only the current
// row.
int DDSaveScreenshot(const char* fileName) {
  const GraphicsStateRecord& g = GraphicsState;
  DirectDrawDriverState& d = DDState;
  FILE* file = fileName ? HostOpenFile(fileName, "wb") : nullptr;
  if (!file) return SetGraphicsLastError(kGraphicsScreenshotNotCreated);
  DDSURFACEDESC2 desc{};
  desc.dwSize = sizeof desc;
  if (!d.primary || d.primary->Lock(nullptr, &desc, DDLOCK_WAIT | DDLOCK_READONLY, nullptr) != DD_OK) {
    std::fclose(file);
    return SetGraphicsLastError(kGraphicsLockFailed);
  }
  const int width = g.width, height = g.height;
  const int bits = int(desc.ddpfPixelFormat.dwRGBBitCount);
  // A 15-bit pixel takes two bytes, but 15 / 8 would give 1.
  const int bpp = bits == 15 ? 2 : bits / 8;
  const uint32_t rMask = desc.ddpfPixelFormat.dwRBitMask, gMask = desc.ddpfPixelFormat.dwGBitMask,
                 bMask = desc.ddpfPixelFormat.dwBBitMask;
  const auto* base = static_cast<const uint8_t*>(desc.lpSurface);
  const bool ok = WriteBmp24(file, width, height, [&](int y, uint8_t* row) {
    // The primary spans the whole screen, so picture coordinates are shifted by the client area's
    // origin.
    const int sy = g.clientOriginY + y;
    // Parts of a window off the desktop have no pixels: they stay black.
    if (sy < 0 || sy >= int(desc.dwHeight)) return;
    // Lines are lPitch bytes apart, which can be more than the width in pixels needs.
    const uint8_t* line = base + size_t(sy) * size_t(desc.lPitch);
    for (int x = 0; x < width; ++x) {
      const int sx = g.clientOriginX + x;
      if (sx < 0 || sx >= int(desc.dwWidth)) continue;
      const uint8_t* p = line + size_t(sx) * size_t(bpp);
      // A 24-bit BMP stores each pixel as blue, green, red.
      uint8_t* out = row + 3 * size_t(x);
      if (bits == 8) {
        const PALETTEENTRY& e = d.paletteEntries[p[0]];
        out[0] = e.peBlue;
        out[1] = e.peGreen;
        out[2] = e.peRed;
      } else if (bits == 15 || bits == 16) {
        const uint32_t v = uint32_t(p[0] | p[1] << 8);
        out[0] = NarrowChannel(v, bMask);
        out[1] = NarrowChannel(v, gMask);
        out[2] = NarrowChannel(v, rMask);
      } else if (bits == 24 || bits == 32) {
        uint32_t v = uint32_t(p[0] | p[1] << 8 | p[2] << 16);
        // At 24 bits the fourth byte belongs to the next pixel or lies past the line, so it is
        // read only at 32.
        if (bits == 32) v |= uint32_t(p[3]) << 24;
        out[0] = WideChannel(v, bMask);
        out[1] = WideChannel(v, gMask);
        out[2] = WideChannel(v, rMask);
      }
    }
  });
  d.primary->Unlock(nullptr);
  // Buffered data may reach the disk only here, so a failing fclose counts as a failed write.
  const bool closed = std::fclose(file) == 0;
  if (!ok || !closed) return SetGraphicsLastError(kGraphicsWriteFailed);
  return SetGraphicsLastError(0);
}

void SetDirectDrawGamma(float gamma) {
  if (!DDState.gammaControl || gamma <= 0) return;
  DDGAMMARAMP ramp{};
  for (int k = 0; k < 256; ++k) {
    // Using k + 1 makes the last input exactly 1.0. With gamma 2, k = 63 gives the root of 0.25,
    // so the entry is 32768; with gamma 1, k = 0 gives 256.
    double v = std::pow((k + 1) / 256.0, 1.0 / gamma) * 65535.0 + 0.5;
    WORD entry = v >= 65535.0 ? WORD(65535) : WORD(v);
    ramp.red[k] = ramp.green[k] = ramp.blue[k] = entry;
  }
  DDState.gammaControl->SetGammaRamp(0, &ramp);
}

void ActivateDirectDrawDriver(int visible) {
  const GraphicsStateRecord& g = GraphicsState;
  HWND window = GetGraphicsWindow();
  if (visible) {
    if (!g.windowed)
      SetWindowPos(window, HWND_TOPMOST, 0, 0, g.width, g.height, SWP_NOREDRAW | SWP_NOACTIVATE);
    RedrawWindow(window, nullptr, nullptr, RDW_INVALIDATE | RDW_ALLCHILDREN | RDW_UPDATENOW);
    SetForegroundWindow(window);
    SetFocus(window);
  } else {
    // A null window means the desktop, so everything the display had covered is repainted.
    RedrawWindow(nullptr, nullptr, nullptr, RDW_INVALIDATE | RDW_ALLCHILDREN | RDW_UPDATENOW);
  }
  if (IsDisplayActive()) UpdateClientOrigin();
}

void DirectDrawWindowMoved() { UpdateClientOrigin(); }

// Returns the size needed even when the buffer is null or too small, in which case nothing is
// written; a caller can ask for the size first. The mask is stored as the first word and tells
// DDRestoreRenderState whether the four clip edges follow.
int DDSaveRenderState(void* buffer, size_t bufferSize, uint32_t mask) {
  const int needed = (mask & 0x400) ? 20 : 4;
  if (buffer && bufferSize >= size_t(needed)) {
    auto* words = static_cast<uint32_t*>(buffer);
    words[0] = mask;
    if (mask & 0x400) {
      const RECT& c = GraphicsState.clip;
      words[1] = uint32_t(c.left);
      words[2] = uint32_t(c.top);
      words[3] = uint32_t(c.right);
      words[4] = uint32_t(c.bottom);
    }
  }
  return needed;
}

// The block carries no size, so it must be one that DDSaveRenderState really filled.
int DDRestoreRenderState(const void* block) {
  if (!block) return SetGraphicsLastError(kGraphicsBadArgument);
  const auto* words = static_cast<const uint32_t*>(block);
  if (words[0] & 0x400) {
    const int32_t left = int32_t(words[1]), top = int32_t(words[2]);
    // Edges are stored but SetClipRect takes a width and height: left 10 and right 110 give 100.
    SetClipRect(left, top, int32_t(words[3]) - left, int32_t(words[4]) - top);
  }
  return SetGraphicsLastError(0);
}
