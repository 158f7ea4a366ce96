// The DirectDraw driver's drawing: images blitted to the back buffer with an
// optional source colour key, clipped in software against the clip
// rectangle; stretched images rendered nearest-neighbour into a per-image
// cache surface that is reused while the stretch stays the same; text
// through the bitmap fonts.
#include <cstdlib>
#include <cstring>

#include "engine/graphics/ddraw/ddraw_driver.h"
#include "engine/graphics/ddraw/ddraw_images.h"
#include "engine/graphics/fonts.h"
#include "engine/graphics/graphics.h"
#include "engine/graphics/graphics_state.h"

namespace {

// A blit that keeps answering "still drawing" is given up after this many
// tries instead of spinning for ever.
constexpr int kStillDrawingLimit = 1000;
// Failures other than "still drawing" are counted, and the third one ends the blit even when the
// restore after it went well.
constexpr int kCountedTries = 3;

// Null covers a handle without a record, a record not in use, and an image whose load was deferred
// and so has no surface yet. Every draw below starts with this test.
GFXImage* DrawableImage(ImageHandle image) {
  GFXImage* record = GetImageRecord(image);
  return record != nullptr && (record->flags & kImageFlagInUse) != 0 && record->surface != nullptr
             ? record
             : nullptr;
}

// The given rectangle limited to the image, or the whole image.
RECT SourceRect(const GFXImage& record, const RECT* source) {
  if (source == nullptr) return RECT{0, 0, record.width, record.height};
  // A rectangle wholly outside the image comes out empty or inverted, which callers must test for:
  // with an image 64 wide, 80..100 becomes 80..64, a width of -16.
  RECT r = *source;
  if (r.left < 0) r.left = 0;
  if (r.top < 0) r.top = 0;
  if (r.right > record.width) r.right = record.width;
  if (r.bottom > record.height) r.bottom = record.height;
  return r;
}

// Blits with the retry rules of the drawing slots. restoreImage: a lost
// surface also restores the image (whose handle it is) after the screen.
int BlitToBack(const RECT& destination, ImageHandle image, bool restoreImage, const RECT& source,
               DWORD flags, const DDBLTFX* fx, IDirectDrawSurface7* (*sourceSurface)(ImageHandle)) {
  int counted = 0;
  int stillDrawing = 0;
  for (;;) {
    // Looked up again on each pass instead of being held across the restores below, which may
    // change what the record points to. A null surface ends the loop with an error.
    IDirectDrawSurface7* from = sourceSurface(image);
    if (from == nullptr || DDState.back == nullptr) return SetGraphicsLastError(kGraphicsBlitFailed);
    const HRESULT result = DDState.back->Blt(&destination, from, &source, flags, fx);
    if (result == DD_OK) return SetGraphicsLastError(0);
    // Only the first try is asynchronous; a retry goes without the flag.
    flags &= ~DDBLT_ASYNC;
    if (result == DDERR_WASSTILLDRAWING) {
      // Kept apart from the counted failures, so a busy blitter does not use up the three tries;
      // the 1000th such answer gives up.
      if (++stillDrawing < kStillDrawingLimit) continue;
      return SetGraphicsLastError(kGraphicsBlitFailed);
    }
    ++counted;
    if (result == DDERR_SURFACELOST) {
      // The screen comes first because the back buffer is the target of the next try. A failed
      // restore ends the blit, and the error that restore left behind is returned.
      if (GraphicsDriverTable.RestoreScreen() != 0) return GetGraphicsLastError();
      if (restoreImage && GraphicsDriverTable.RestoreImage(image) != 0) return GetGraphicsLastError();
    }
    if (counted >= kCountedTries) return SetGraphicsLastError(kGraphicsBlitFailed);
  }
}

IDirectDrawSurface7* ImageSurface(ImageHandle image) {
  GFXImage* record = DrawableImage(image);
  return record != nullptr ? static_cast<IDirectDrawSurface7*>(record->surface) : nullptr;
}

IDirectDrawSurface7* CacheSurface(ImageHandle image) {
  GFXImage* record = DrawableImage(image);
  return record != nullptr ? static_cast<IDirectDrawSurface7*>(record->stretchCache) : nullptr;
}

// Makes room for at least the needed number of entries. The table never shrinks, so later draws of
// the same or a smaller size allocate nothing; the first call works on a null table, where realloc
// acts as malloc.
bool GrowTable(int32_t** table, int32_t* capacity, int64_t needed) {
  if (needed <= *capacity) return true;
  // Taken into a separate pointer, because a failed realloc leaves the old block valid; table and
  // capacity then still agree.
  auto* grown = static_cast<int32_t*>(std::realloc(*table, static_cast<size_t>(needed) * sizeof(int32_t)));
  if (grown == nullptr) return false;
  *table = grown;
  *capacity = static_cast<int32_t>(needed);
  return true;
}

// The size field has to be filled in before Lock, which checks it. After true, the caller owes the
// surface an Unlock.
bool LockForStretch(IDirectDrawSurface7* surface, bool write, DDSURFACEDESC2* desc) {
  *desc = DDSURFACEDESC2{};
  desc->dwSize = sizeof *desc;
  const DWORD flags = DDLOCK_WAIT | (write ? DDLOCK_WRITEONLY : DDLOCK_READONLY);
  return surface->Lock(nullptr, desc, flags, nullptr) == DD_OK && desc->lpSurface != nullptr;
}

// Renders the cache anew for key {sx, sy, sw, sh, step x, step y}.
int RebuildStretchCache(GFXImage* record, const int32_t (&key)[6], int width, int height) {
  auto* cache = static_cast<IDirectDrawSurface7*>(record->stretchCache);
  auto* image = static_cast<IDirectDrawSurface7*>(record->surface);
  // A lost cache can be locked again only after Restore. Its old contents do not matter, as the
  // part to be drawn is written anew below.
  if (cache->IsLost() != DD_OK && cache->Restore() != DD_OK) return kGraphicsNoStretchCache;
  DDSURFACEDESC2 from, to;
  if (!LockForStretch(image, false, &from)) return kGraphicsLockFailed;
  if (!LockForStretch(cache, true, &to)) {
    image->Unlock(nullptr);
    return kGraphicsLockFailed;
  }
  std::memcpy(record->stretchKey, key, sizeof key);
  if (!GrowTable(&DDState.stretchColumns, &DDState.stretchColumnCapacity, width) ||
      !GrowTable(&DDState.stretchRows, &DDState.stretchRowCapacity, height)) {
    cache->Unlock(nullptr);
    image->Unlock(nullptr);
    // The new key was already stored above, so it is taken back here; otherwise the next draw
    // would match it and show a cache that was never filled. All -1 matches no real key, since the
    // steps are at least 1.
    for (int32_t& k : record->stretchKey) k = -1;
    return kGraphicsNoMemory;
  }
  // The image's pixel size serves for both surfaces. CreateDDSurface names no pixel format, so
  // DirectDraw uses the display's for image and cache alike.
  const int bits = static_cast<int>(from.ddpfPixelFormat.dwRGBBitCount);
  const int bytes = (bits + 7) / 8;
  const int64_t lastColumn = static_cast<int64_t>(from.dwWidth) - 1;
  const int64_t lastRow = static_cast<int64_t>(from.dwHeight) - 1;
  for (int i = 0; i < width; ++i) {
    // Start and step are 16.16 fixed point. Four columns stretched to eight have step 0x8000 and
    // start 0x4000, giving columns 0, 0, 1, 1, 2, 2, 3, 3; the clamp keeps a rounded-up last
    // sample inside the surface.
    int64_t column = (static_cast<int64_t>(key[0]) + static_cast<int64_t>(i) * key[4]) >> 16;
    if (column > lastColumn) column = lastColumn;
    // Columns are stored as byte offsets, and rows below as offsets in pitch units, so the copy
    // loop only adds.
    DDState.stretchColumns[i] = static_cast<int32_t>(column * bytes);
  }
  for (int j = 0; j < height; ++j) {
    int64_t row = (static_cast<int64_t>(key[1]) + static_cast<int64_t>(j) * key[5]) >> 16;
    if (row > lastRow) row = lastRow;
    DDState.stretchRows[j] = static_cast<int32_t>(row * from.lPitch);
  }
  if (bits == 8 || bits == 15 || bits == 16 || bits == 24 || bits == 32) {
    const auto* source = static_cast<const uint8_t*>(from.lpSurface);
    for (int j = 0; j < height; ++j) {
      uint8_t* out = static_cast<uint8_t*>(to.lpSurface) + static_cast<ptrdiff_t>(to.lPitch) * j;
      const uint8_t* row = source + DDState.stretchRows[j];
      for (int i = 0; i < width; ++i, out += bytes) std::memcpy(out, row + DDState.stretchColumns[i], bytes);
    }
  }
  cache->Unlock(nullptr);
  image->Unlock(nullptr);
  return 0;
}

}  // namespace

int DDDrawImage(ImageHandle image, int x, int y, uint32_t drawFlags, const RECT* source, float /*alpha*/) {
  GFXImage* record = DrawableImage(image);
  if (record == nullptr) return SetGraphicsLastError(kGraphicsBadImage);
  RECT s = SourceRect(*record, source);
  const RECT& clip = GraphicsState.clip;
  // The hot spot is the image point that lands on x, y, so the top left corner lies that far to
  // the left and above.
  int dx = x - record->hotX;
  int dy = y - record->hotY;
  if (dx < clip.left) {
    // What is cut from the destination is skipped in the source too, so the visible part stays in
    // place: a corner at -20 with the clip at 0 starts reading 20 columns further in.
    s.left += clip.left - dx;
    dx = clip.left;
  }
  // Uses the corner and source already moved by the left clip. At 600 with 64 columns and a clip
  // edge of 640, 24 columns are cut.
  if (dx + (s.right - s.left) > clip.right) s.right -= dx + (s.right - s.left) - clip.right;
  if (dy < clip.top) {
    s.top += clip.top - dy;
    dy = clip.top;
  }
  if (dy + (s.bottom - s.top) > clip.bottom) s.bottom -= dy + (s.bottom - s.top) - clip.bottom;
  // Nothing left to show is a success, not an error.
  if (s.right <= s.left || s.bottom <= s.top) return SetGraphicsLastError(0);

  DWORD flags = DDBLT_ASYNC;
  const bool keyed = !(record->keyX == -1 && record->keyY == -1);
  // Bit 0 of drawFlags asks for an opaque draw. Otherwise the key stored on the image's own
  // surface applies, provided a key point is set.
  if ((drawFlags & 1) == 0 && keyed) flags |= DDBLT_KEYSRC;
  const RECT destination{dx, dy, dx + (s.right - s.left), dy + (s.bottom - s.top)};
  return BlitToBack(destination, image, true, s, flags, nullptr, ImageSurface);
}

namespace {

// Works out the visible part of the stretch in 16.16 source coordinates, makes sure the cache
// holds just that part, then blits the cache unscaled. The work on pixels is done in
// RebuildStretchCache, and only when the key differs from the one the cache was made for.
int DrawStretched(ImageHandle image, int x, int y, int width, int height, uint32_t drawFlags, const RECT* source,
                  bool retried) {
  GFXImage* record = DrawableImage(image);
  if (record == nullptr) return SetGraphicsLastError(kGraphicsBadImage);
  // The source is limited to the image as for plain drawing, so the
  // sampling below never reads outside the surface.
  const RECT s = SourceRect(*record, source);
  const int64_t sourceWidth = s.right - s.left;
  const int64_t sourceHeight = s.bottom - s.top;
  if (sourceWidth <= 0 || sourceHeight <= 0 || width <= 0 || height <= 0) return SetGraphicsLastError(0);

  int64_t sx = static_cast<int64_t>(s.left) << 16;
  int64_t sy = static_cast<int64_t>(s.top) << 16;
  int64_t sw = sourceWidth << 16;
  int64_t sh = sourceHeight << 16;
  // A magnification above 65536 would make the step 0.
  int64_t stepX = sw / width;
  int64_t stepY = sh / height;
  // The steps also divide the hot spot below, so a zero here would be a division by zero.
  if (stepX < 1) stepX = 1;
  if (stepY < 1) stepY = 1;
  // The hot spot is given in source pixels and must grow with the image: at double size the step
  // is 0x8000, and a hot spot of 10 moves the corner by 20.
  int64_t dx = x - (static_cast<int64_t>(record->hotX) << 16) / stepX;
  int64_t dy = y - (static_cast<int64_t>(record->hotY) << 16) / stepY;
  int64_t w = width;
  int64_t h = height;

  const RECT& clip = GraphicsState.clip;
  if (dx < clip.left) {
    // Each destination pixel cut off skips one step of the source, so the remaining pixels keep
    // the samples they would have had unclipped.
    const int64_t d = clip.left - dx;
    w -= d;
    sx += d * stepX;
    sw -= d * stepX;
    dx = clip.left;
  }
  if (dy < clip.top) {
    const int64_t d = clip.top - dy;
    h -= d;
    sy += d * stepY;
    sh -= d * stepY;
    dy = clip.top;
  }
  if (dx + w > clip.right) {
    // Must come before w is changed, because the excess is computed from the old width.
    sw -= (dx + w - clip.right) * stepX;
    w = clip.right - dx;
  }
  if (dy + h > clip.bottom) {
    sh -= (dy + h - clip.bottom) * stepY;
    h = clip.bottom - dy;
  }
  if (w <= 0 || h <= 0) return SetGraphicsLastError(0);
  // When magnifying, sampling starts half a step in, so each source pixel is spread evenly; at 1:1
  // or when shrinking it starts on the pixel itself.
  if (stepX < 0x10000) sx += stepX / 2;
  if (stepY < 0x10000) sy += stepY / 2;

  auto* cache = static_cast<IDirectDrawSurface7*>(record->stretchCache);
  // A cache that is large enough is kept and only its top left w by h pixels are used; one too
  // small in either direction is replaced.
  if (cache != nullptr && (record->stretchWidth < w || record->stretchHeight < h)) {
    DropStretchCache(record);
    cache = nullptr;
  }
  if (cache == nullptr) {
    const uint32_t flags =
        (GraphicsState.driverFlags & GFXSystemBackBuffer) != 0 ? uint32_t(kImageLoadSystemMemory) : 0u;
    cache = CreateDDSurface(static_cast<int>(w), static_cast<int>(h), flags);
    if (cache == nullptr) return SetGraphicsLastError(kGraphicsNoStretchCache);
    record->stretchCache = cache;
    record->stretchWidth = static_cast<int32_t>(w);
    record->stretchHeight = static_cast<int32_t>(h);
    for (int32_t& k : record->stretchKey) k = -1;
  }
  // The clipped key fits 32 bits: every value lies within the image's
  // 8192 << 16 or a 16.16 step of at most that.
  const int32_t key[6] = {static_cast<int32_t>(sx), static_cast<int32_t>(sy), static_cast<int32_t>(sw),
                          static_cast<int32_t>(sh), static_cast<int32_t>(stepX), static_cast<int32_t>(stepY)};
  const int iw = static_cast<int>(w);
  const int ih = static_cast<int>(h);
  // The key is built from the clipped values. Moving an image inside the clip rectangle reuses the
  // cache, while cutting it at the left or top edge changes the start and renders it again.
  if (std::memcmp(key, record->stretchKey, sizeof key) != 0) {
    const int result = RebuildStretchCache(record, key, iw, ih);
    if (result != 0) return SetGraphicsLastError(result);
  }

  DWORD flags = DDBLT_ASYNC;
  DDBLTFX fx{};
  fx.dwSize = sizeof fx;
  // The key is set on the image's surface, not on the cache, so it is read there and handed to the
  // blit as an override. An image without a key is drawn opaque.
  if ((drawFlags & 1) == 0 &&
      static_cast<IDirectDrawSurface7*>(record->surface)->GetColorKey(DDCKEY_SRCBLT, &fx.ddckSrcColorkey) ==
          DD_OK) {
    flags |= DDBLT_KEYSRCOVERRIDE;
  }
  const RECT destination{static_cast<LONG>(dx), static_cast<LONG>(dy), static_cast<LONG>(dx + w),
                         static_cast<LONG>(dy + h)};
  const RECT from{0, 0, iw, ih};
  const int result = BlitToBack(destination, image, false, from, flags, &fx, CacheSurface);
  // A cache that was lost holds no pixels any more, even with its key
  // unchanged: it is made again from the (restored) image, once.
  if (result != 0 && !retried && cache->IsLost() != DD_OK) {
    DropStretchCache(record);
    auto* surface = static_cast<IDirectDrawSurface7*>(record->surface);
    if (surface->IsLost() != DD_OK && GraphicsDriverTable.RestoreImage(image) != 0) return GetGraphicsLastError();
    // Passing true for retried limits this to one repetition.
    return DrawStretched(image, x, y, width, height, drawFlags, source, true);
  }
  return result;
}

}  // namespace

int DDDrawImageStretched(ImageHandle image, int x, int y, int width, int height, uint32_t drawFlags,
                         const RECT* source, float /*alpha*/) {
  return DrawStretched(image, x, y, width, height, drawFlags, source, false);
}

// Checks the handle so that a bad font gets its own error code before the text code is reached.
int DDPrintTextV(FontHandle font, int x, int y, int align, const char* format, va_list args) {
  if (GetFontRecord(font) == nullptr) return SetGraphicsLastError(kGraphicsBadFont);
  return PrintFontTextV(font, x, y, align, format, args);
}

int DDPrintText(FontHandle font, int x, int y, int align, const char* format, ...) {
  va_list args;
  va_start(args, format);
  const int result = DDPrintTextV(font, x, y, align, format, args);
  va_end(args);
  return result;
}
