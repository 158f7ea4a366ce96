/*
 * Writes pixels straight into locked buffers and keeps the state this needs: the draw colour, the
 * fill tile, the dissolve mask and the channel tables. InitColorTables reads the back buffer's
 * colour masks and builds tables of scaled, shifted channel values, from which BlendSurfaces adds
 * up its pixels. Lines and rectangles are clipped first and then written through a LockedBuffer,
 * which unlocks on every way out. FillRect is the exception: it draws a prepared colour-keyed
 * image through the driver. The dissolves give each pixel a random step and lock the buffers
 * afresh for each step.
 */
#include "game/software_draw.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <iterator>

#include "engine/app/console.h"
#include "engine/app/main_window.h"
#include "engine/graphics/driver_table.h"
#include "engine/graphics/graphics.h"
#include "engine/graphics/image_table.h"
#include "engine/graphics/lock_info.h"
#include "game/shutdown_list.h"
#include "platform/crt.h"

namespace {

// Both 0 and 100 percent have a row.
constexpr int kPercentSteps = 101;
// 256 columns rather than the 64 that 15- and 16-bit channels need, so that
// 32-bit channel values have their own column too.
constexpr int kChannelValues = 256;
constexpr int kTileSize = 64;
constexpr int kTileBytes = kTileSize * kTileSize * 4;
constexpr int kDissolveSteps = 16;
constexpr DWORD kDissolveStepMs = 2;
constexpr GFXColor kTileKey = 0xFF00FF;            // magenta
constexpr GFXColor kTileKeyForMagenta = 0x00FF00;  // green, when the fill is magenta

// The tile image and tilePixels belong together: the buffer must live as long as the image. The
// tables hold values already shifted for the back buffer's format, so they are good only for the
// format InitColorTables last saw.
struct SoftwareDrawState {
  GFXColor drawColor = 0;
  GFXColor fillColor = 0;
  ImageHandle tile = -1;
  uint32_t* tilePixels = nullptr;
  uint8_t* dissolveMask = nullptr;
  int shift[3] = {0, 0, 0};
  uint32_t table[3][kPercentSteps][kChannelValues] = {};
};

SoftwareDrawState draw;

// The number of low zero bits of a mask, 32 for none.
int LowZeroBits(uint32_t mask) {
  int shift = 0;
  while (shift < 32 && (mask & (1u << shift)) == 0) ++shift;
  return shift;
}

// The integer part of v x p x 0.01 with the constant in single precision and
// the product in double: exact multiples of 100 then lose one, as the tables
// are known to ([100][63] = 62, [50][2] = 0).
uint32_t ScaledChannel(int value, int percent) { return uint32_t(double(value * percent) * double(0.01f)); }

// For example, with a shift of 11, value 31 at 50 percent scales to 15 and is stored as 15 << 11 =
// 30720. A channel without a mask has shift 32, which a 32-bit value cannot be shifted by, so its
// entries are 0.
void FillChannelTables() {
  for (int c = 0; c < 3; ++c)
    for (int p = 0; p < kPercentSteps; ++p)
      for (int v = 0; v < kChannelValues; ++v)
        draw.table[c][p][v] = draw.shift[c] >= 32 ? 0 : ScaledChannel(v, p) << draw.shift[c];
}

// Leaves null pointers and a tile of -1, so it can run again at no cost. The colour tables are not
// touched.
void ReleaseBuffers() {
  std::free(draw.dissolveMask);
  draw.dissolveMask = nullptr;
  if (draw.tile > 0) GraphicsDriverTable.FreeImage(&draw.tile);
  draw.tile = -1;
  // After the image: it reads its pixels from this buffer.
  std::free(draw.tilePixels);
  draw.tilePixels = nullptr;
}

bool IsDrawableDepth(uint32_t bits) { return bits == 15 || bits == 16 || bits == 32; }

// The pitch counts bytes, not pixels, and 15-bit pixels take two bytes like 16-bit ones. Nothing
// is checked here: callers must keep x and y inside the buffer and have tested drawable() first.
uint8_t* PixelAt(const GFXLockInfo& lock, int x, int y) {
  const int bytes = lock.bits == 32 ? 4 : 2;
  return static_cast<uint8_t*>(lock.pixels) + size_t(y) * lock.pitch + size_t(x) * size_t(bytes);
}

uint32_t ReadPixel(const GFXLockInfo& lock, int x, int y) {
  const uint8_t* p = PixelAt(lock, x, y);
  if (lock.bits == 32) {
    uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
  }
  uint16_t v;
  std::memcpy(&v, p, 2);
  return v;
}

void WritePixel(const GFXLockInfo& lock, int x, int y, uint32_t value) {
  uint8_t* p = PixelAt(lock, x, y);
  if (lock.bits == 32) {
    std::memcpy(p, &value, 4);
  } else {
    const uint16_t v = uint16_t(value);
    std::memcpy(p, &v, 2);
  }
}

// A locked screen buffer or image; unlocked when it goes.
class LockedBuffer {
 public:
  LockedBuffer(int target, int write) : target_(target) {
    locked_ = GraphicsDriverTable.LockImage(&info_, target, write) == 0;
  }
  ~LockedBuffer() {
    // A lock that failed must not be unlocked.
    if (locked_) GraphicsDriverTable.UnlockImage(target_);
  }
  // A copy would unlock the same target a second time.
  LockedBuffer(const LockedBuffer&) = delete;
  LockedBuffer& operator=(const LockedBuffer&) = delete;
  bool locked() const { return locked_; }
  // Stricter than locked(): the lock can succeed on a buffer whose depth the pixel functions
  // cannot handle. Test this before reading or writing pixels.
  bool drawable() const { return locked_ && IsDrawableDepth(info_.bits) && info_.pixels != nullptr; }
  const GFXLockInfo& info() const { return info_; }
  uint32_t Pack(GFXColor color) const { return PackColor(color, info_.redMask, info_.greenMask, info_.blueMask, 0); }

 private:
  int target_;
  bool locked_ = false;
  GFXLockInfo info_{};
};

// The clip rectangle as inclusive edges, cut to the locked buffer.
RECT DrawableArea(const GFXLockInfo& lock) {
  int x = 0, y = 0, w = 0, h = 0;
  GetClipRect(&x, &y, &w, &h);
  // A clip rectangle from x = 600, 100 wide, on a 640-pixel buffer gives a right edge of min(700,
  // 640) - 1 = 639. When nothing is left, right falls below left or bottom below top, and loops
  // over the area do nothing.
  RECT r{std::max(x, 0), std::max(y, 0), std::min(x + w, int(lock.width)) - 1, std::min(y + h, int(lock.height)) - 1};
  return r;
}

// a x b / c rounded to the nearest, halves away from zero.
int MulDivRounded(int a, int b, int c) {
  if (c == 0) return -1;
  // The product is taken in 64 bits because two ints can overflow 32. Half the divisor is added to
  // the magnitude and the sign put back after: 5 x 1 / 2 gives 3 and -5 x 1 / 2 gives -3.
  const int64_t n = int64_t(a) * b;
  const int64_t q = (n >= 0) == (c > 0) ? (std::llabs(n) + std::llabs(c) / 2) / std::llabs(c)
                                        : -((std::llabs(n) + std::llabs(c) / 2) / std::llabs(c));
  return int(q);
}

enum OutCode : int { kInside = 0, kLeft = 1, kRight = 2, kTop = 4, kBottom = 8 };

int OutCodeOf(int x, int y, const RECT& r) {
  int code = kInside;
  if (x < r.left)
    code |= kLeft;
  else if (x > r.right)
    code |= kRight;
  if (y < r.top)
    code |= kTop;
  else if (y > r.bottom)
    code |= kBottom;
  return code;
}

// Moves the ends that lie outside along the segment to the area's edges;
// false when no part of the segment is inside.
bool ClipSegment(int* x1, int* y1, int* x2, int* y2, const RECT& r) {
  // Each pass moves one end to one edge, and a corner case may need several. For an area starting
  // at 0, the segment (-10,0)-(10,20) gets its first end moved to x = 0, y = 0 + 20 x 10 / 20 =
  // 10. The limit guarantees an end; running out of passes counts as nothing inside.
  for (int pass = 0; pass < 8; ++pass) {
    const int c1 = OutCodeOf(*x1, *y1, r), c2 = OutCodeOf(*x2, *y2, r);
    if ((c1 | c2) == 0) return true;
    // Both ends beyond the same edge: nothing can be visible. This also keeps the divisors below
    // from being zero, since a horizontal segment above the area, for one, has both ends above it
    // and stops here.
    if (c1 & c2) return false;
    const int out = c1 ? c1 : c2;
    const int dx = *x2 - *x1, dy = *y2 - *y1;
    int x, y;
    if (out & kTop) {
      y = r.top;
      x = *x1 + MulDivRounded(dx, y - *y1, dy);
    } else if (out & kBottom) {
      y = r.bottom;
      x = *x1 + MulDivRounded(dx, y - *y1, dy);
    } else if (out & kLeft) {
      x = r.left;
      y = *y1 + MulDivRounded(dy, x - *x1, dx);
    } else {
      x = r.right;
      y = *y1 + MulDivRounded(dy, x - *x1, dx);
    }
    // The two codes cannot be equal here, as equal non-zero codes were rejected above, so this
    // tells which end was moved.
    if (out == c1) {
      *x1 = x;
      *y1 = y;
    } else {
      *x2 = x;
      *y2 = y;
    }
  }
  return false;
}

// One dissolve: for each step, the pixels whose mask byte is that step.
template <typename StepFn>
void RunDissolveSteps(StepFn step) {
  for (int s = 0; s < kDissolveSteps; ++s) {
    // The step's locks are released when it returns, so no buffer stays locked during the wait. A
    // step that returns false ends the dissolve early; the callers still present the final
    // picture.
    if (!step(uint8_t(s))) break;
    WaitMilliseconds(kDissolveStepMs, 1);
  }
}

bool MakeDissolveMask(int width, int height) {
  std::free(draw.dissolveMask);
  draw.dissolveMask = nullptr;
  if (width <= 0 || height <= 0) return false;
  draw.dissolveMask = static_cast<uint8_t*>(std::malloc(size_t(width) * size_t(height)));
  if (draw.dissolveMask == nullptr) return false;
  // The low four bits give 0 to 15, one value for each of the 16 steps, so each pixel changes in
  // exactly one step and about a sixteenth change at a time. The 15 and kDissolveSteps must change
  // together.
  for (size_t i = 0; i < size_t(width) * size_t(height); ++i) draw.dissolveMask[i] = uint8_t(CrtRand() & 15);
  return true;
}

void FreeDissolveMask() {
  std::free(draw.dissolveMask);
  draw.dissolveMask = nullptr;
}

}  // namespace

int InitColorTables() {
  // Listed before anything can fail; on a second call the list refuses the duplicate, so the
  // result needs no check.
  AddShutdownCallback(FreeColorTables);
  // A second call must not leak what the first one made.
  ReleaseBuffers();
  draw.drawColor = 0;
  draw.fillColor = 0;
  std::fill(std::begin(draw.shift), std::end(draw.shift), 0);
  std::memset(draw.table, 0, sizeof draw.table);

  uint32_t bits = 0, masks[3] = {0, 0, 0};
  {
    // The inner block unlocks the back buffer before the tables are built. The returns below leave
    // the tables zeroed.
    LockedBuffer back(GFX_BACK_BUFFER, 0);
    if (!back.locked()) return kDrawBackBufferNotLocked;
    bits = back.info().bits;
    masks[0] = back.info().redMask;
    masks[1] = back.info().greenMask;
    masks[2] = back.info().blueMask;
  }
  if (!IsDrawableDepth(bits)) return kDrawBadDepth;
  for (int c = 0; c < 3; ++c) draw.shift[c] = LowZeroBits(masks[c]);
  FillChannelTables();
  return 0;
}

// May run from the shutdown list itself: the removal adjusts the list's run index, so no later
// callback is skipped.
void FreeColorTables() {
  ReleaseBuffers();
  RemoveShutdownCallback(FreeColorTables);
}

// The first call creates the tile image; later calls refill the same pixel buffer and have the
// image restored from it. If creation fails, the buffer is kept and the next call tries again.
int SetFillColor(GFXColor color) {
  if (draw.tilePixels == nullptr) {
    draw.tilePixels = static_cast<uint32_t*>(std::malloc(kTileBytes));
    if (draw.tilePixels == nullptr) return kDrawNoMemory;
  }
  // The alpha byte takes no part: the key must differ from the fill once
  // both are in the screen's own format.
  const GFXColor key = (color & 0xFFFFFF) == kTileKey ? kTileKeyForMagenta : kTileKey;
  // The tile is an even number of pixels wide, so even indexes are even columns in every row:
  // column 0 is key, column 1 fill, and so on, which makes vertical stripes.
  for (int i = 0; i < kTileSize * kTileSize; i += 2) {
    draw.tilePixels[i] = key;
    draw.tilePixels[i + 1] = color;
  }
  if (draw.tile <= 0) {
    draw.tile = GraphicsDriverTable.CreateImageFromPixels(draw.tilePixels, kGFXFormatRGBA32, nullptr, kTileSize,
                                                          kTileSize, 0, 0, 0);
    if (draw.tile <= 0) {
      draw.tile = -1;
      return kDrawNoTileImage;
    }
  } else if (GraphicsDriverTable.RestoreImage(draw.tile) < 0) {
    return kDrawNoTileImage;
  }
  // Pixel (0,0) is always a key pixel. The key is set again on each call because it may have
  // switched between magenta and green.
  GraphicsDriverTable.SetImageColorKeyFromPixel(draw.tile, 0, 0);
  draw.fillColor = color;
  return 0;
}

void FillRect(int left, int top, int right, int bottom) {
  if (draw.tile <= 0) return;
  for (int y = top; y < bottom; y += kTileSize) {
    for (int x = left; x < right; x += kTileSize) {
      // The last tile in each direction is cut to what remains: a width of 100 takes tiles of 64
      // and 36. The stripes start at the rectangle's left edge, so the colour falls on left + 1,
      // left + 3 and so on, without a break between tiles.
      const RECT source{0, 0, std::min(kTileSize, right - x), std::min(kTileSize, bottom - y)};
      GraphicsDriverTable.DrawImage(draw.tile, x, y, 0, &source, 1.0f);
    }
  }
}

void SetDrawColor(GFXColor color) { draw.drawColor = color; }

void DrawLine(int x1, int y1, int x2, int y2) {
  int cx = 0, cy = 0, cw = 0, ch = 0;
  GetClipRect(&cx, &cy, &cw, &ch);
  if (cw <= 0 || ch <= 0) return;
  const RECT clip{cx, cy, cx + cw - 1, cy + ch - 1};
  // Clipping comes before the lock, so a line wholly outside the clip rectangle never locks the
  // back buffer.
  if (!ClipSegment(&x1, &y1, &x2, &y2, clip)) return;
  LockedBuffer back(GFX_BACK_BUFFER, 1);
  if (!back.drawable()) return;
  const RECT area = DrawableArea(back.info());
  const uint32_t color = back.Pack(draw.drawColor);
  const int dx = std::abs(x2 - x1), dy = -std::abs(y2 - y1);
  const int sx = x1 < x2 ? 1 : -1, sy = y1 < y2 ? 1 : -1;
  // Bresenham's method with dy held negative, so one error term serves every direction. From (0,0)
  // to (3,1) the error starts at 3 - 1 = 2 and the pixels are (0,0), (1,0), (2,1), (3,1).
  int error = dx + dy;
  for (int x = x1, y = y1;;) {
    // The clip rectangle may reach past the buffer; the buffer's edge holds.
    if (x >= area.left && x <= area.right && y >= area.top && y <= area.bottom) WritePixel(back.info(), x, y, color);
    if (x == x2 && y == y2) break;
    // Taken once before the error changes, so that both tests judge the same position; a diagonal
    // step passes both.
    const int twice = 2 * error;
    if (twice >= dy) {
      error += dy;
      x += sx;
    }
    if (twice <= dx) {
      error += dx;
      y += sy;
    }
  }
}

void DrawRect(int x, int y, int width, int height, int filled) {
  // A width or height of 0 puts right before left or bottom before top, and DrawRectEdges then
  // draws nothing.
  const RECT r{x, y, x + width - 1, y + height - 1};
  DrawRectEdges(&r, filled);
}

void DrawRectEdges(const RECT* rect, int filled) {
  if (rect == nullptr) return;
  int cx = 0, cy = 0, cw = 0, ch = 0;
  GetClipRect(&cx, &cy, &cw, &ch);
  // The outline follows the rectangle after this cut: with a clip from 0, a left edge at -5 is
  // drawn in column 0. The later cut to the buffer only limits the loops and moves no edge.
  RECT r{std::max(int(rect->left), cx), std::max(int(rect->top), cy), std::min(int(rect->right), cx + cw - 1),
         std::min(int(rect->bottom), cy + ch - 1)};
  if (r.left > r.right || r.top > r.bottom) return;
  LockedBuffer back(GFX_BACK_BUFFER, 1);
  if (!back.drawable()) return;
  const RECT area = DrawableArea(back.info());
  const uint32_t color = back.Pack(draw.drawColor);
  for (int y = std::max(r.top, area.top); y <= std::min(r.bottom, area.bottom); ++y) {
    const bool edgeRow = y == r.top || y == r.bottom;
    for (int x = std::max(r.left, area.left); x <= std::min(r.right, area.right); ++x) {
      if (filled || edgeRow || x == r.left || x == r.right) WritePixel(back.info(), x, y, color);
    }
  }
}

// Each source is read with its own masks, but the tables place the result in the back buffer's
// format, so the destination must share that format and InitColorTables must have run. A depth
// that cannot be drawn returns 0 and writes nothing.
int BlendSurfaces(ImageHandle destination, int left, int top, int right, int bottom, ImageHandle sourceA,
                  ImageHandle sourceB, int percent) {
  if (right <= left || bottom <= top) return kDrawEmptyRect;
  percent = std::clamp(percent, 0, 100);
  LockedBuffer a(sourceA, 0);
  if (!a.locked()) return kDrawSurfaceNotLocked;
  LockedBuffer b(sourceB, 0);
  if (!b.locked()) return kDrawSurfaceNotLocked;
  LockedBuffer d(destination, 1);
  if (!d.locked()) return kDrawSurfaceNotLocked;
  if (!a.drawable() || !b.drawable() || !d.drawable()) return 0;
  // Only the part that all three hold.
  right = std::min({right, int(a.info().width), int(b.info().width), int(d.info().width)});
  bottom = std::min({bottom, int(a.info().height), int(b.info().height), int(d.info().height)});
  left = std::max(left, 0);
  top = std::max(top, 0);
  const uint32_t maskA[3] = {a.info().redMask, a.info().greenMask, a.info().blueMask};
  const uint32_t maskB[3] = {b.info().redMask, b.info().greenMask, b.info().blueMask};
  int shiftA[3], shiftB[3];
  for (int c = 0; c < 3; ++c) {
    shiftA[c] = LowZeroBits(maskA[c]);
    shiftB[c] = LowZeroBits(maskB[c]);
  }
  // The limit of 255 keeps a wider channel from indexing past the table, and a missing mask reads
  // as 0.
  auto channel = [](uint32_t pixel, uint32_t mask, int shift) {
    return shift >= 32 ? 0 : std::min((pixel & mask) >> shift, uint32_t(kChannelValues - 1));
  };
  for (int y = top; y < bottom; ++y) {
    for (int x = left; x < right; ++x) {
      const uint32_t pa = ReadPixel(a.info(), x, y), pb = ReadPixel(b.info(), x, y);
      uint32_t fromA = 0, fromB = 0;
      for (int c = 0; c < 3; ++c) {
        // The two percentages add up to 100. At 25 percent, a channel of 20 in A gives 4 and one
        // of 10 in B gives 7, each cut to a whole number, so the result is 11. With sources in the
        // back buffer's format the sum cannot exceed the channel's maximum and carry into its
        // neighbour.
        fromA |= draw.table[c][percent][channel(pa, maskA[c], shiftA[c])];
        fromB |= draw.table[c][100 - percent][channel(pb, maskB[c], shiftB[c])];
      }
      WritePixel(d.info(), x, y, fromA + fromB);
    }
  }
  return 0;
}

void DissolveIn() {
  const int width = GetScreenWidth(), height = GetScreenHeight();
  if (MakeDissolveMask(width, height)) {
    const int ox = GetClientOriginX(), oy = GetClientOriginY();
    RunDissolveSteps([&](uint8_t step) {
      LockedBuffer front(GFX_FRONT_BUFFER, 1);
      if (!front.locked()) return false;
      LockedBuffer back(GFX_BACK_BUFFER, 0);
      if (!back.locked()) return false;
      const uint32_t fb = front.info().bits, bb = back.info().bits;
      // Pixels are copied raw, without conversion, so both buffers need the same bytes per pixel;
      // 15 and 16 bits may mix, 16 and 32 may not.
      const bool sameSize = (fb == 32) == (bb == 32);
      if (!front.drawable() || !back.drawable() || !sameSize) return false;
      const int rows = std::min(height, int(back.info().height));
      const int columns = std::min(width, int(back.info().width));
      for (int y = 0; y < rows; ++y) {
        const int fy = y + oy;
        if (fy < 0 || fy >= int(front.info().height)) continue;
        for (int x = 0; x < columns; ++x) {
          const int fx = x + ox;
          // The mask has a row length of the full screen width, even when the back buffer is
          // narrower and fewer columns are copied.
          if (draw.dissolveMask[size_t(y) * size_t(width) + size_t(x)] != step) continue;
          if (fx < 0 || fx >= int(front.info().width)) continue;
          WritePixel(front.info(), fx, fy, ReadPixel(back.info(), x, y));
        }
      }
      return true;
    });
    FreeDissolveMask();
  }
  // Runs even when the mask or a lock failed, so the new picture appears in full with or without
  // the effect.
  GraphicsDriverTable.FlipScreen();
}

void DissolveToBlack() {
  const int width = GetScreenWidth(), height = GetScreenHeight();
  if (MakeDissolveMask(width, height)) {
    const int ox = GetClientOriginX(), oy = GetClientOriginY();
    RunDissolveSteps([&](uint8_t step) {
      LockedBuffer front(GFX_FRONT_BUFFER, 1);
      if (!front.drawable()) return false;
      RECT console{};
      // Without a console rectangle the bottom is 0 and the dissolve covers the whole height.
      if (GetConsoleRect(&console) < 0) console = RECT{};
      for (int y = std::max(int(console.bottom), 0); y < height; ++y) {
        const int fy = y + oy;
        if (fy < 0 || fy >= int(front.info().height)) continue;
        for (int x = 0; x < width; ++x) {
          const int fx = x + ox;
          if (draw.dissolveMask[size_t(y) * size_t(width) + size_t(x)] != step) continue;
          if (fx < 0 || fx >= int(front.info().width)) continue;
          // Zero is black at each of the supported depths, so no colour needs packing.
          WritePixel(front.info(), fx, fy, 0);
        }
      }
      return true;
    });
    FreeDissolveMask();
  }
  GraphicsDriverTable.ClearScreen(0);
  GraphicsDriverTable.FlipScreen();
}

// An index out of range gives 0, which a caller cannot tell from an entry that is really 0.
uint32_t GetColorTableEntry(int channel, int percent, int value) {
  if (channel < 0 || channel > 2 || percent < 0 || percent >= kPercentSteps || value < 0 || value >= kChannelValues)
    return 0;
  return draw.table[channel][percent][value];
}

ImageHandle GetFillTileImage() { return draw.tile; }
