// Pixel formats and row conversion.
//
// Decoded pictures, caller pixel buffers and font glyphs arrive in one of the
// GFXPixelFormat layouts below; surfaces and textures have whatever channel
// layout the display or driver has. ConvertPixelRow turns one row of source
// pixels into one row of destination pixels described by a bit count and a
// shift per channel (8, 15, 16, 24 or 32 bits per pixel), or into 8-bit
// alpha values for collision masks. A destination channel with b bits at
// shift s takes the top b bits of the 8-bit source channel, placed at s.
//
// Colours are GFXColor words: red in bits 0-7, green 8-15, blue 16-23,
// alpha 24-31. Palettes are 256 entries of 4 bytes: red, green, blue and a
// byte that no conversion reads.
//
// The RGB565 table maps every 16-bit RGB565 word to the display's own 16-bit
// pixel. It belongs to the open display: each driver's open rebuilds it from
// the display description with BuildRGB565Table, and the converter reads it
// for 16-bit sources into 15- and 16-bit destinations. Until it is first
// built every entry is 0.
#pragma once

#include <cstddef>
#include <cstdint>

using GFXColor = uint32_t;

constexpr GFXColor MakeGFXColor(uint32_t red, uint32_t green, uint32_t blue, uint32_t alpha) {
  return (red & 0xFF) | (green & 0xFF) << 8 | (blue & 0xFF) << 16 | (alpha & 0xFF) << 24;
}

struct GFXPaletteEntry {
  uint8_t red;
  uint8_t green;
  uint8_t blue;
  uint8_t unused;
};
static_assert(sizeof(GFXPaletteEntry) == 4);

constexpr int kGFXPaletteEntries = 256;
constexpr int kGFXPaletteBytes = kGFXPaletteEntries * 4;

// Byte order of one pixel in memory; 16-bit words are host (little-endian)
// order. The compressed codes count 3 or 4 bytes per pixel only for size
// arithmetic; the display code is reported for screen buffers and has no
// fixed layout.
enum GFXPixelFormat : int32_t {
  kGFXFormatPalette8 = 1,   // palette index
  kGFXFormatRGB24 = 2,      // red, green, blue
  kGFXFormatBGR24 = 3,      // blue, green, red
  kGFXFormatARGB32 = 4,     // alpha, red, green, blue
  kGFXFormatABGR32 = 5,     // alpha, blue, green, red
  kGFXFormatBGRA32 = 6,     // blue, green, red, alpha
  kGFXFormatRGBA32 = 7,     // red, green, blue, alpha
  kGFXFormatAlpha8 = 8,     // alpha only
  kGFXFormatRGB565 = 9,     // word: red bits 11-15, green 5-10, blue 0-4
  kGFXFormatBGR565 = 10,    // word: blue bits 11-15, green 5-10, red 0-4
  kGFXFormatDXT1 = 11,
  kGFXFormatDXT3 = 12,
  kGFXFormatDXT5 = 13,
  kGFXFormatDisplay = 14,
};

// Destination kinds of ConvertPixelRow: bits per pixel, or alpha values.
constexpr int kGFXRowTarget8 = 8;
constexpr int kGFXRowTarget15 = 15;
constexpr int kGFXRowTarget16 = 16;
constexpr int kGFXRowTarget24 = 24;
constexpr int kGFXRowTarget32 = 32;
constexpr int kGFXRowTargetAlpha = 1000;

// 1 for 1 and 8; 3 for 2, 3 and 11; 4 for 4-7, 12 and 13; 2 for 9 and 10;
// 0 for anything else.
[[nodiscard]] int GetFormatBytesPerPixel(int format);
// 1 for the DXT codes 11-13, else 0.
[[nodiscard]] int IsCompressedFormat(int format);
// 1 for 4-8 and 11-13, else 0.
[[nodiscard]] int FormatHasAlpha(int format);

// Converts width pixels of source (format, rows unpadded) into destination.
// Destination pixels are one byte (8), one u16 (15, 16), the low three
// bytes of the packed value, least significant first (24), one u32 (32), or
// one alpha byte (alpha values). The channel bit counts are taken as at most
// 8; a channel with no bits, or a shift outside 0..31, contributes nothing.
// palette holds kGFXPaletteEntries entries and is read only for format 1
// into colour destinations. ignoreSourceAlpha makes pictures with alpha
// draw opaque.
//
// Answers 1 when done, also for a width below 1 or an unknown destination
// kind (both write nothing). Answers 0, writing nothing, when this source
// format cannot go to this destination, when format 1 needs the palette and
// it is null, or when destinationSize or sourceSize are too small for the
// width.
[[nodiscard]] int ConvertPixelRow(void* destination, size_t destinationSize, int destinationKind,
                    int redBits, int greenBits, int blueBits, int alphaBits,
                    int redShift, int greenShift, int blueShift, int alphaShift,
                    const void* source, size_t sourceSize, int sourceFormat, int width,
                    const uint8_t* palette, int ignoreSourceAlpha);

// Bit count and shift of one display channel, as derived from its mask.
struct GFXChannel {
  int32_t bits;
  int32_t shift;
};

// Red, green, blue and alpha, in that order.
struct GFXChannelLayout {
  GFXChannel red;
  GFXChannel green;
  GFXChannel blue;
  GFXChannel alpha;
};

// What a driver's open knows about the display when it builds the table.
struct GFXDisplayDescription {
  int32_t directDraw;   // 1 for the DirectDraw driver, 0 for OpenGL
  int32_t bits;         // display depth in bits per pixel
  int32_t described;    // 1 when the back buffer's description was read
  GFXChannelLayout layout;
};

// Keeps the description and refills the table. A described 15- or 16-bit
// DirectDraw display gets each RGB565 field widened or narrowed to its
// channel's bit count and placed at its shift; every other display gets
// entry v = ((v & 0xFFE0) << 1) | (v & 0x1F), kept to 16 bits.
void BuildRGB565Table(const GFXDisplayDescription& display);

// The table (65536 entries) and the description it was last built from.
const uint16_t* GetRGB565Table();
const GFXDisplayDescription& GetDisplayDescription();
