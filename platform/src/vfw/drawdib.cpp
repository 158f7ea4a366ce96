// DrawDib: a DIB converted and stretched (nearest pixel) into the pixels
// behind a surface's device context, clipped at every edge; the palette it
// realises is the last 8-bit DIB's colour table, or the 3-3-2 palette.
#include <algorithm>
#include <cstring>
#include <vector>

#include "platform/directdraw.h"
#include "vfw_internal.h"

// Draws device-independent bitmaps into the pixel memory behind a device context and keeps one
// palette per HDRAWDIB. DrawDibOpen makes that palette, and drawing an 8-bit DIB may swap it
// through RealisePalette. DrawDibDraw checks the header and rectangles, clips, then sends rows
// down one of three paths: straight from DIB to target, a copy of 8-bit indices through columns,
// or a conversion to XRGB in row followed by a pick through columns. Both vectors live in the
// handle so that later draws can reuse their memory, and they carry no picture from one draw to
// the next.
struct HostDrawDib {
  HPALETTE palette = nullptr;
  PALETTEENTRY entries[256] = {};
  std::vector<uint32_t> row;
  std::vector<int> columns;
};

namespace {

constexpr int kMaxSide = 16384;

struct Channel {
  int shift = 0;  // of the mask's lowest bit
  int width = 0;  // bits in the mask
};

// Counts the zero bits below the mask, then its run of ones: 0x07E0 gives shift 5 and width 6. A
// zero mask must leave early, as the first loop would never find a set bit.
Channel ChannelOf(uint32_t mask) {
  Channel c;
  if (mask == 0) return c;
  while (!(mask & 1)) {
    mask >>= 1;
    ++c.shift;
  }
  while (mask & 1) {
    mask >>= 1;
    ++c.width;
  }
  // Pack shifts right by 8 - width, which must not go negative.
  c.width = std::min(c.width, 8);
  return c;
}

// Keeps the top bits of each 8-bit colour and moves them to the mask's place. With 565 masks
// 0xFF8040 becomes 31 << 11 | 32 << 5 | 8, or 0xFC08. A channel of width 0 shifts its byte away
// entirely and adds nothing.
uint32_t Pack(uint32_t xrgb, const Channel (&ch)[3]) {
  uint32_t r = (xrgb >> 16) & 0xFF, g = (xrgb >> 8) & 0xFF, b = xrgb & 0xFF;
  return (r >> (8 - ch[0].width)) << ch[0].shift | (g >> (8 - ch[1].width)) << ch[1].shift |
         (b >> (8 - ch[2].width)) << ch[2].shift;
}

// Top three bits of red, three of green and two of blue, the layout DrawDibOpen builds its entries
// in: 0xFF8040 gives 0xE0 | 0x10 | 0x01 = 0xF1.
uint8_t Index332(uint32_t xrgb) {
  return uint8_t(((xrgb >> 16) & 0xE0) | ((xrgb >> 11) & 0x1C) | ((xrgb >> 6) & 0x03));
}

bool RealisePalette(HostDrawDib* d, const PALETTEENTRY (&entries)[256]) {
  // An unchanged table keeps the same handle, so one already given out by DrawDibGetPalette stays
  // good. The null test matters on a new handle, whose zeroed entries would otherwise match an
  // all-black table.
  if (d->palette && std::memcmp(d->entries, entries, sizeof entries) == 0) return true;
  std::vector<uint8_t> block(sizeof(LOGPALETTE) + 256 * sizeof(PALETTEENTRY));
  auto* logical = reinterpret_cast<LOGPALETTE*>(block.data());
  logical->palVersion = 0x300;
  logical->palNumEntries = 256;
  std::memcpy(logical->palPalEntry, entries, sizeof entries);
  // The new palette is made before the old one is deleted, so a failure leaves the handle with its
  // previous palette and entries.
  HPALETTE made = CreatePalette(logical);
  if (!made) return false;
  if (d->palette) DeleteObject(d->palette);
  d->palette = made;
  std::memcpy(d->entries, entries, sizeof entries);
  return true;
}

}  // namespace

HDRAWDIB DrawDibOpen() {
  auto* d = new (std::nothrow) HostDrawDib;
  if (!d) return nullptr;
  PALETTEENTRY entries[256];
  for (int i = 0; i < 256; ++i) {
    entries[i] =
        PALETTEENTRY{BYTE(((i >> 5) & 7) * 255 / 7), BYTE(((i >> 2) & 7) * 255 / 7), BYTE((i & 3) * 255 / 3), 0};
  }
  if (!RealisePalette(d, entries)) {
    delete d;
    return nullptr;
  }
  return d;
}

BOOL DrawDibClose(HDRAWDIB d) {
  if (!d) return FALSE;
  if (d->palette) DeleteObject(d->palette);
  delete d;
  return TRUE;
}

HPALETTE DrawDibGetPalette(HDRAWDIB d) { return d ? d->palette : nullptr; }

BOOL DrawDibDraw(HDRAWDIB d, HDC dc, int xDst, int yDst, int dxDst, int dyDst, BITMAPINFOHEADER* h, void* bits,
                 int xSrc, int ySrc, int dxSrc, int dySrc, UINT) {
  HostDCPixels target;
  if (!d || !h || !HostGetDCPixels(dc, &target)) return FALSE;
  if (h->biSize < sizeof(BITMAPINFOHEADER)) return FALSE;
  const int bitCount = h->biBitCount;
  // Bit fields: only 16-bit RGB565, its three masks after the header.
  const auto* table = reinterpret_cast<const uint8_t*>(h) + h->biSize;
  const bool source565 = h->biCompression == BI_BITFIELDS;
  if (source565) {
    static constexpr uint32_t kMasks565[3] = {0xF800, 0x07E0, 0x001F};
    if (bitCount != 16 || std::memcmp(table, kMasks565, sizeof kMasks565) != 0) return FALSE;
  } else if (h->biCompression != BI_RGB) {
    return FALSE;
  }
  if (bitCount != 8 && bitCount != 16 && bitCount != 24 && bitCount != 32) return FALSE;
  // The range test comes before the sign is dropped, so negating biHeight cannot overflow. A
  // negative height marks a top-down DIB.
  if (h->biWidth <= 0 || h->biWidth > kMaxSide || h->biHeight == 0 || h->biHeight < -kMaxSide ||
      h->biHeight > kMaxSide) {
    return FALSE;
  }
  const int width = h->biWidth;
  const int height = h->biHeight < 0 ? -h->biHeight : h->biHeight;
  const bool topDown = h->biHeight < 0;
  // A biClrUsed of 0 means the full 256 colours at 8 bits. Entries past a shorter table stay
  // black.
  const uint32_t colourCount = bitCount == 8 ? (h->biClrUsed ? std::min<uint32_t>(h->biClrUsed, 256) : 256) : 0;
  RGBQUAD colours[256] = {};
  std::memcpy(colours, table, colourCount * sizeof(RGBQUAD));
  // Without bits the DIB is packed, its pixels following the table or masks: a 40-byte header with
  // 16 colours puts them at 40 + 64 = 104, and with the 565 masks at 40 + 12 = 52.
  const auto* pixels =
      bits ? static_cast<const uint8_t*>(bits) : table + colourCount * sizeof(RGBQUAD) + (source565 ? 12 : 0);

  // Negative sizes mean the whole DIB for the source and no stretching for the destination. The
  // source sizes must be settled first because the destination takes them over.
  if (dxSrc < 0) dxSrc = width;
  if (dySrc < 0) dySrc = height;
  if (dxDst < 0) dxDst = dxSrc;
  if (dyDst < 0) dyDst = dySrc;
  if (xSrc < 0 || ySrc < 0 || dxSrc <= 0 || dySrc <= 0 || dxDst <= 0 || dyDst <= 0) return FALSE;
  if (int64_t(xSrc) + dxSrc > width || int64_t(ySrc) + dySrc > height) return FALSE;

  if (bitCount == 8) {
    PALETTEENTRY entries[256] = {};
    for (uint32_t i = 0; i < colourCount; ++i)
      entries[i] = {colours[i].rgbRed, colours[i].rgbGreen, colours[i].rgbBlue, 0};
    // Done before clipping, so a draw that falls wholly outside the target still changes the
    // palette.
    if (!RealisePalette(d, entries)) return FALSE;
  }

  // The destination rectangle clipped to the target, in 64 bits.
  const int64_t x0 = std::max<int64_t>(0, xDst), x1 = std::min<int64_t>(target.width, int64_t(xDst) + dxDst);
  const int64_t y0 = std::max<int64_t>(0, yDst), y1 = std::min<int64_t>(target.height, int64_t(yDst) + dyDst);
  if (x0 >= x1 || y0 >= y1) return TRUE;

  const uint64_t stride = HostDibStride(width, bitCount);
  const int bytesOut = target.bits == 8 ? 1 : target.bits == 24 ? 3 : target.bits == 32 ? 4 : 2;
  const Channel ch[3] = {ChannelOf(target.masks[0]), ChannelOf(target.masks[1]), ChannelOf(target.masks[2])};
  const bool is565 =
      bytesOut == 2 && target.masks[0] == 0xF800 && target.masks[1] == 0x07E0 && target.masks[2] == 0x001F;
  const bool isXrgb =
      bytesOut == 4 && target.masks[0] == 0xFF0000 && target.masks[1] == 0xFF00 && target.masks[2] == 0xFF;
  // Unstretched rows at the common depths go straight from the DIB to the
  // target in one pass.
  const int64_t firstColumn = xSrc + (x0 - xDst);
  // Only the width has to be unstretched, since each destination row picks its own source row
  // below.
  const bool direct =
      dxDst == dxSrc && (((bitCount == 24 || bitCount == 32) && (is565 || isXrgb)) || (source565 && is565));
  // The source column of each destination column, worked out once.
  const int64_t count = x1 - x0;
  if (!direct) {
    d->columns.resize(size_t(count));
    // Measured from xDst rather than x0, so clipping does not shift the picture. Stretching 2
    // columns to 4 gives 0, 0, 1, 1, and the result stays below xSrc + dxSrc.
    for (int64_t x = x0; x < x1; ++x) d->columns[size_t(x - x0)] = xSrc + int((x - xDst) * dxSrc / dxDst);
    d->row.resize(size_t(width));
  }
  const int* columns = d->columns.data();
  const uint32_t* row = d->row.data();
  int lastRow = -1;
  for (int64_t y = y0; y < y1; ++y) {
    int sy = ySrc + int((y - yDst) * dySrc / dyDst);
    // A bottom-up DIB stores its last row first, so with height 100 picture row 0 is stored row
    // 99.
    const uint8_t* src = pixels + stride * uint64_t(topDown ? sy : height - 1 - sy);
    uint8_t* out = target.pixels + int64_t(target.pitch) * y + x0 * bytesOut;
    if (direct) {
      const uint8_t* from = src + firstColumn * (bitCount / 8);
      if (source565) {
        std::memcpy(out, from, size_t(count) * 2);
      } else if (is565 && bitCount == 24) {
        HostPacked24To565(from, int(count), false, reinterpret_cast<uint16_t*>(out));
      } else if (is565) {
        HostBgrx32To565(from, int(count), reinterpret_cast<uint16_t*>(out));
      } else if (bitCount == 24) {
        HostPacked24ToXrgb(from, int(count), false, reinterpret_cast<uint32_t*>(out));
      } else {
        auto* o = reinterpret_cast<uint32_t*>(out);
        for (int64_t i = 0; i < count; ++i) {
          uint32_t v;
          // Copied bytewise because the caller's bits need not be 4-byte aligned; the mask then
          // clears the unused top byte.
          std::memcpy(&v, from + 4 * i, 4);
          o[i] = v & 0xFFFFFF;
        }
      }
      continue;
    }
    if (target.bits == 8 && bitCount == 8) {
      // Indices pass through unmapped, so they show the right colours only under the DIB's own
      // colour table.
      for (int64_t i = 0; i < count; ++i) out[i] = src[columns[i]];
      continue;
    }
    // When stretched vertically, neighbouring destination rows often share a source row, which is
    // then converted once.
    if (sy != lastRow) {
      HostDibRowToXrgb(src, width, bitCount, colours, d->row.data(), source565);
      lastRow = sy;
    }
    if (target.bits == 8) {
      for (int64_t i = 0; i < count; ++i) out[i] = Index332(row[columns[i]]);
    } else if (is565) {
      auto* o = reinterpret_cast<uint16_t*>(out);  // rows of 16-bit pixels are 2-byte aligned
      for (int64_t i = 0; i < count; ++i) {
        uint32_t v = row[columns[i]];
        o[i] = uint16_t((v >> 8 & 0xF800) | (v >> 5 & 0x07E0) | (v >> 3 & 0x001F));
      }
    } else if (isXrgb) {
      auto* o = reinterpret_cast<uint32_t*>(out);
      for (int64_t i = 0; i < count; ++i) o[i] = row[columns[i]];
    } else {
      for (int64_t i = 0; i < count; ++i, out += bytesOut) {
        uint32_t v = Pack(row[columns[i]], ch);
        if (bytesOut == 2) {
          uint16_t p = uint16_t(v);
          std::memcpy(out, &p, 2);
        } else if (bytesOut == 3) {
          out[0] = uint8_t(v);
          out[1] = uint8_t(v >> 8);
          out[2] = uint8_t(v >> 16);
        } else {
          std::memcpy(out, &v, 4);
        }
      }
    }
  }
  return TRUE;
}
