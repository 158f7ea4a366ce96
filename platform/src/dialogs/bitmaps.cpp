// Bitmaps in memory: loaded from BMP bytes (resources or files) through
// SDL's reader, and combined with the copy, AND and OR raster operations.
#include "platform/dialogs.h"

#include <SDL.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/drives.h"
#include "platform/hostctl.h"
#include "platform/resources.h"

// Holds pictures as arrays of 32-bit pixels, rows from top to bottom without padding, so pixel (x,
// y) is at y * width + x. A load goes from a resource or a file through an SDL surface, which is
// converted and copied into a new bitmap; blits and fills then work on the arrays directly. A
// failed load or creation gives null, and a bitmap lives until DeleteBitmap is called on it.
struct HostBitmap {
  int width = 0;
  int height = 0;
  std::vector<uint32_t> pixels;
};

namespace {

struct BitmapState {
  std::vector<std::string> hidden;  // resource names a test made missing
};

BitmapState& State() {
  static auto* state = new BitmapState;
  return *state;
}

// Takes over the loaded surface and frees it whatever happens next, so a loader's result can be
// passed straight in, null included.
HBITMAP FromSurface(SDL_Surface* loaded) {
  if (!loaded) return nullptr;
  SDL_Surface* s = SDL_ConvertSurfaceFormat(loaded, SDL_PIXELFORMAT_RGB888, 0);
  SDL_FreeSurface(loaded);
  if (!s) return nullptr;
  HBITMAP b = CreateBitmapOfSize(s->w, s->h);
  if (b) {
    SDL_LockSurface(s);
    for (int y = 0; y < s->h; ++y) {
      // The pitch counts bytes and may be more than four times the width, so the row is found on
      // byte pointers before the cast to pixels.
      const auto* row = reinterpret_cast<const uint32_t*>(static_cast<const uint8_t*>(s->pixels) + y * s->pitch);
      for (int x = 0; x < s->w; ++x) b->pixels[size_t(y) * size_t(s->w) + size_t(x)] = row[x] & 0xFFFFFFu;
    }
    SDL_UnlockSurface(s);
  }
  SDL_FreeSurface(s);
  return b;
}

}  // namespace

void HostHideBitmapResource(const char* name) {
  if (name) State().hidden.push_back(name);
  else State().hidden.clear();
}

HBITMAP LoadBitmapImage(const char* name, UINT flags) {
  if (!name || !*name) return nullptr;
  if (flags & LR_LOADFROMFILE) {
    std::string host = HostPathFromWindows(name);
    return FromSurface(SDL_LoadBMP_RW(SDL_RWFromFile(host.c_str(), "rb"), 1));
  }
  // Names are compared without regard to case. A load from a file has returned by now, so hiding
  // touches resources alone.
  for (const std::string& h : State().hidden)
    if (SDL_strcasecmp(h.c_str(), name) == 0) return nullptr;
  const HostResource* r = HostFindResource(HOST_RT_BITMAP, name);
  if (!r) return nullptr;
  return FromSurface(SDL_LoadBMP_RW(SDL_RWFromConstMem(r->data, int(r->size)), 1));
}

HBITMAP CreateBitmapOfSize(int width, int height) {
  // The bounds keep the pixel count within 2^28 and let the other functions rely on both sizes
  // being at least 1.
  if (width < 1 || height < 1 || width > 16384 || height > 16384) return nullptr;
  auto* b = new HostBitmap;
  b->width = width;
  b->height = height;
  b->pixels.assign(size_t(width) * size_t(height), 0);
  return b;
}

BOOL GetBitmapSize(HBITMAP bitmap, int* width, int* height) {
  if (!bitmap) return FALSE;
  if (width) *width = bitmap->width;
  if (height) *height = bitmap->height;
  return TRUE;
}

const uint32_t* GetBitmapPixels(HBITMAP bitmap) { return bitmap ? bitmap->pixels.data() : nullptr; }

// With x = -3, width = 10 and sx = 0 the clipping gives x = 0, width = 7 and sx = 3. Clipping may
// also leave a width or height of zero or less; then no pixel is written and the answer is still
// TRUE.
BOOL BlitBitmap(HBITMAP target, int x, int y, int width, int height, HBITMAP source, int sx, int sy, DWORD rop) {
  if (!target || !source || (rop != SRCCOPY && rop != SRCAND && rop != SRCPAINT)) return FALSE;
  // Clip to both bitmaps, moving the source with the target.
  if (x < 0) width += x, sx -= x, x = 0;
  if (y < 0) height += y, sy -= y, y = 0;
  if (sx < 0) width += sx, x -= sx, sx = 0;
  if (sy < 0) height += sy, y -= sy, sy = 0;
  width = std::min({width, target->width - x, source->width - sx});
  height = std::min({height, target->height - y, source->height - sy});
  for (int row = 0; row < height; ++row) {
    uint32_t* to = &target->pixels[size_t(y + row) * size_t(target->width) + size_t(x)];
    const uint32_t* from = &source->pixels[size_t(sy + row) * size_t(source->width) + size_t(sx)];
    for (int col = 0; col < width; ++col) {
      if (rop == SRCCOPY) to[col] = from[col];
      else if (rop == SRCAND) to[col] &= from[col];
      else to[col] |= from[col];
    }
  }
  return TRUE;
}

// The right and bottom edges are exclusive, and a rectangle wholly outside the bitmap draws
// nothing yet succeeds.
BOOL FillBitmapRect(HBITMAP target, const RECT& rect, uint32_t xrgb) {
  if (!target) return FALSE;
  int left = std::max<int>(rect.left, 0), top = std::max<int>(rect.top, 0);
  int right = std::min<int>(rect.right, target->width), bottom = std::min<int>(rect.bottom, target->height);
  for (int y = top; y < bottom; ++y)
    for (int x = left; x < right; ++x) target->pixels[size_t(y) * size_t(target->width) + size_t(x)] = xrgb;
  return TRUE;
}

void DeleteBitmap(HBITMAP bitmap) { delete bitmap; }
