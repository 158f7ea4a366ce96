/*
 * Converts rows of pixels between source formats and display layouts, and keeps the table that
 * turns RGB565 words into the display's 16-bit words. ConvertPixelRow checks the sizes, serves the
 * 8-bit and alpha targets itself and hands colour targets to ConvertToColour, where a fetcher for
 * the source format feeds one shared packing loop. The table and the display description live in
 * one global. BuildRGB565Table has to run before 565 sources go to 15 or 16-bit targets, because
 * the table is all zeros until then.
 */
#include "engine/graphics/pixel_formats.h"

namespace {

struct PixelFormatsState {
  GFXDisplayDescription display{};
  // Indexed by the whole RGB565 word, so any 16-bit value is a valid index.
  uint16_t rgb565[65536]{};
};
PixelFormatsState g_pixelFormats;

// One destination channel as ((c >> right) << left) & mask, so a channel with
// no bits costs no branch in the pixel loops.
struct ChannelPack {
  // For 5 bits at shift 11, right is 3 and left is 11: 0xFF becomes 31, then 0xF800. The mask is
  // either all ones or zero, which switches the channel off.
  uint32_t right;
  uint32_t left;
  uint32_t mask;
};
constexpr ChannelPack kNoChannel{0, 0, 0};

// Counts above 8 would shift by a negative amount; shifts past 31 would shift
// the whole word out.
ChannelPack MakeChannel(int bits, int shift) {
  if (bits <= 0 || shift < 0 || shift > 31) return kNoChannel;
  if (bits > 8) bits = 8;
  return {static_cast<uint32_t>(8 - bits), static_cast<uint32_t>(shift), 0xFFFFFFFFu};
}

// Expects c within 0 to 255; a larger value would spill into the neighbouring channel.
inline uint32_t Pack(uint32_t c, const ChannelPack& ch) { return ((c >> ch.right) << ch.left) & ch.mask; }

struct RowPacker {
  ChannelPack r, g, b, a;
  uint32_t constant;  // ORed into every pixel: the opaque alpha where one is due
};

struct Rgba {
  uint32_t r, g, b, a;
};

// Entries are 4 bytes apart and start with red, green and blue; the fourth byte is not read. The
// palette must reach as far as the row's highest index: index 10 reads bytes 40 to 42.
struct FetchPalette {
  static constexpr int kBytes = 1;
  const uint8_t* palette;
  Rgba operator()(const uint8_t* p) const {
    const uint8_t* entry = palette + p[0] * 4;
    return {entry[0], entry[1], entry[2], 0xFF};
  }
};

// Byte positions of red, green, blue and alpha (-1: none) within one pixel.
template <int R, int G, int B, int A, int N>
struct FetchBytes {
  static constexpr int kBytes = N;
  Rgba operator()(const uint8_t* p) const {
    // Decided at compile time, so p[-1] is never read for formats without alpha.
    if constexpr (A < 0) {
      return {p[R], p[G], p[B], 0xFF};
    } else {
      return {p[R], p[G], p[B], p[A]};
    }
  }
};

struct FetchAlpha {
  static constexpr int kBytes = 1;
  Rgba operator()(const uint8_t* p) const { return {0, 0, 0, p[0]}; }
};

// Joins single bytes, so the source may start at an odd address and the host's byte order does not
// matter.
inline uint32_t ReadWord(const uint8_t* p) { return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8; }

// Green stays in place while the outer fields trade places: 0x001F becomes 0xF800. The word must
// not exceed 16 bits, or w >> 11 would carry extra bits into the low field.
inline uint32_t SwapRedBlue(uint32_t w) { return (w & 0x1F) << 11 | (w & 0x7E0) | (w >> 11); }

// 16-bit words widened to 8-bit channels with zero low bits.
template <bool RedLow>
struct FetchWord {
  static constexpr int kBytes = 2;
  Rgba operator()(const uint8_t* p) const {
    uint32_t w = ReadWord(p);
    if constexpr (RedLow) w = SwapRedBlue(w);
    // White, 0xFFFF, comes out as 0xF8, 0xFC, 0xF8 rather than full 255s.
    return {(w >> 11) << 3, ((w >> 5) & 63) << 2, (w & 31) << 3, 0xFF};
  }
};

// Destination pixels of N bytes, least significant first (the host order of
// the u16 and u32 pixels).
template <int N>
inline void Store(uint8_t* d, uint32_t v) {
  d[0] = static_cast<uint8_t>(v);
  if constexpr (N >= 2) d[1] = static_cast<uint8_t>(v >> 8);
  if constexpr (N >= 3) d[2] = static_cast<uint8_t>(v >> 16);
  if constexpr (N >= 4) d[3] = static_cast<uint8_t>(v >> 24);
}

// The fetcher sets the source step and N the destination step, so each pair of formats gets its
// own loop with no format test inside it.
template <int N, typename Fetch>
void PackRow(uint8_t* d, const uint8_t* s, size_t count, const Fetch& fetch, const RowPacker& pk) {
  for (size_t i = 0; i < count; ++i, s += Fetch::kBytes, d += N) {
    const Rgba c = fetch(s);
    Store<N>(d, Pack(c.r, pk.r) | Pack(c.g, pk.g) | Pack(c.b, pk.b) | Pack(c.a, pk.a) | pk.constant);
  }
}

template <int N>
void FillRow(uint8_t* d, size_t count, uint32_t v) {
  for (size_t i = 0; i < count; ++i, d += N) Store<N>(d, v);
}

template <bool Swap>
void LookupRow(uint8_t* d, const uint8_t* s, size_t count) {
  const uint16_t* table = g_pixelFormats.rgb565;
  for (size_t i = 0; i < count; ++i, s += 2, d += 2) {
    uint32_t w = ReadWord(s);
    if constexpr (Swap) w = SwapRedBlue(w);
    Store<2>(d, table[w]);
  }
}

// Every byte-per-pixel source position k of a stride-byte pixel.
void PickBytes(uint8_t* d, const uint8_t* s, size_t count, size_t stride, size_t k) {
  for (size_t i = 0; i < count; ++i, s += stride) d[i] = s[k];
}

struct Channels {
  ChannelPack r, g, b, a;
};

// Colour destinations of 2 (15 and 16 bits), 3 or 4 bytes per pixel.
template <int N>
int ConvertToColour(uint8_t* d, const uint8_t* s, int format, size_t count, const uint8_t* palette,
                    bool ignoreAlpha, const Channels& ch) {
  // Pictures without alpha, or with it ignored, come out opaque where the
  // destination is 32 bits; narrower destinations get no alpha at all.
  RowPacker opaque{ch.r, ch.g, ch.b, kNoChannel, N == 4 ? Pack(0xFF, ch.a) : 0u};
  RowPacker withAlpha{ch.r, ch.g, ch.b, ch.a, 0};
  // Used by the four 32-bit formats; formats without alpha take opaque directly.
  const RowPacker& alpha = ignoreAlpha ? opaque : withAlpha;
  switch (format) {
    case kGFXFormatPalette8:
      // Refused before anything is written.
      if (palette == nullptr) return 0;
      PackRow<N>(d, s, count, FetchPalette{palette}, opaque);
      return 1;
    case kGFXFormatRGB24:
      PackRow<N>(d, s, count, FetchBytes<0, 1, 2, -1, 3>{}, opaque);
      return 1;
    case kGFXFormatBGR24:
      PackRow<N>(d, s, count, FetchBytes<2, 1, 0, -1, 3>{}, opaque);
      return 1;
    // The name gives the order of bytes in memory: alpha is byte 0 and red byte 1.
    case kGFXFormatARGB32:
      PackRow<N>(d, s, count, FetchBytes<1, 2, 3, 0, 4>{}, alpha);
      return 1;
    case kGFXFormatABGR32:
      PackRow<N>(d, s, count, FetchBytes<3, 2, 1, 0, 4>{}, alpha);
      return 1;
    case kGFXFormatBGRA32:
      PackRow<N>(d, s, count, FetchBytes<2, 1, 0, 3, 4>{}, alpha);
      return 1;
    case kGFXFormatRGBA32:
      PackRow<N>(d, s, count, FetchBytes<0, 1, 2, 3, 4>{}, alpha);
      return 1;
    case kGFXFormatAlpha8:
      if (ignoreAlpha) {
        // With its alpha ignored the picture is solid white, and the source is not read;
        // ReadsSource has to agree with this.
        FillRow<N>(d, count, 0xFFFFFFFFu);
      } else {
        // Only alpha is packed, so the colour bits come out zero.
        PackRow<N>(d, s, count, FetchAlpha{}, RowPacker{kNoChannel, kNoChannel, kNoChannel, ch.a, 0});
      }
      return 1;
    case kGFXFormatRGB565:
    case kGFXFormatBGR565:
      // In this branch the caller's channel widths and shifts play no part: the layout is the one
      // BuildRGB565Table was last given.
      if constexpr (N == 2) {
        // Already the display's depth: one table look-up per pixel.
        if (format == kGFXFormatRGB565) {
          LookupRow<false>(d, s, count);
        } else {
          LookupRow<true>(d, s, count);
        }
      } else if (format == kGFXFormatRGB565) {
        PackRow<N>(d, s, count, FetchWord<false>{}, opaque);
      } else {
        PackRow<N>(d, s, count, FetchWord<true>{}, opaque);
      }
      return 1;
    default:
      // Compressed formats end up here too, since they have no single pixels to fetch.
      return 0;
  }
}

size_t DestinationBytes(int kind) {
  switch (kind) {
    case kGFXRowTarget8:
    case kGFXRowTargetAlpha:
      return 1;
    case kGFXRowTarget15:
    case kGFXRowTarget16:
      return 2;
    case kGFXRowTarget24:
      return 3;
    case kGFXRowTarget32:
      return 4;
    default:
      // Marks an unknown target, for which ConvertPixelRow returns before it divides by this size.
      return 0;
  }
}

// Whether this conversion reads the source pixels at all.
bool ReadsSource(int kind, int format, bool ignoreAlpha) {
  // Must stay in step with the conversions: true for a row that does read would be missed if this
  // said false, and the size check skipped. A format reported as read also needs a non-zero
  // GetFormatBytesPerPixel, because the caller divides by it.
  if (format == kGFXFormatAlpha8) return kind == kGFXRowTargetAlpha || !ignoreAlpha;
  switch (kind) {
    case kGFXRowTarget8:
      return format == kGFXFormatPalette8;
    case kGFXRowTargetAlpha:
      return format >= kGFXFormatARGB32 && format <= kGFXFormatRGBA32;
    default:
      return format >= kGFXFormatPalette8 && format <= kGFXFormatBGR565;
  }
}

// One RGB565 field brought to a display channel's width and place.
uint32_t PlaceField(uint32_t field, int fieldBits, const GFXChannel& ch) {
  // Bits of 0 pass this test and shift the whole field out below, so the channel is simply left
  // empty.
  if (ch.bits < 0 || ch.shift < 0 || ch.shift > 31) return 0;
  // Widening adds zero low bits: 5 bits to 8 turns 31 into 248. Narrowing drops low bits: 6 bits
  // to 5 turns 63 into 31.
  if (ch.bits > fieldBits) {
    const int up = ch.bits - fieldBits;
    if (up > 31) return 0;
    field <<= up;
  } else {
    field >>= fieldBits - ch.bits;
  }
  return field << ch.shift;
}

}  // namespace

int GetFormatBytesPerPixel(int format) {
  switch (format) {
    case kGFXFormatPalette8:
    case kGFXFormatAlpha8:
      return 1;
    case kGFXFormatRGB24:
    case kGFXFormatBGR24:
    case kGFXFormatDXT1:
      // For the DXT formats this is not the stored size: DXT1 packs 16 pixels into 8 bytes.
      return 3;
    case kGFXFormatARGB32:
    case kGFXFormatABGR32:
    case kGFXFormatBGRA32:
    case kGFXFormatRGBA32:
    case kGFXFormatDXT3:
    case kGFXFormatDXT5:
      return 4;
    case kGFXFormatRGB565:
    case kGFXFormatBGR565:
      return 2;
    default:
      return 0;
  }
}

// Relies on the DXT values being consecutive in the enumeration, as the range tests in
// FormatHasAlpha and ReadsSource do for their own formats.
int IsCompressedFormat(int format) { return format >= kGFXFormatDXT1 && format <= kGFXFormatDXT5 ? 1 : 0; }

// The whole DXT range counts as having alpha, DXT1 included.
int FormatHasAlpha(int format) {
  return (format >= kGFXFormatARGB32 && format <= kGFXFormatAlpha8) ||
                 (format >= kGFXFormatDXT1 && format <= kGFXFormatDXT5)
             ? 1
             : 0;
}

// Returns 1 when the row is done or there is nothing to do, and 0 when it is refused. Both sizes
// are in bytes and are checked before the first write.
int ConvertPixelRow(void* destination, size_t destinationSize, int destinationKind,
                    int redBits, int greenBits, int blueBits, int alphaBits,
                    int redShift, int greenShift, int blueShift, int alphaShift,
                    const void* source, size_t sourceSize, int sourceFormat, int width,
                    const uint8_t* palette, int ignoreSourceAlpha) {
  if (width < 1) return 1;
  const size_t destinationPixelBytes = DestinationBytes(destinationKind);
  if (destinationPixelBytes == 0) return 1;

  const size_t count = static_cast<size_t>(width);
  // Dividing avoids the overflow that count times pixel size could have: 100 bytes at 3 per pixel
  // hold 33 pixels.
  if (destination == nullptr || destinationSize / destinationPixelBytes < count) return 0;
  const bool ignoreAlpha = ignoreSourceAlpha != 0;
  // A row that is only filled, such as a solid alpha row, may come with a null source.
  if (ReadsSource(destinationKind, sourceFormat, ignoreAlpha)) {
    const size_t sourcePixelBytes = static_cast<size_t>(GetFormatBytesPerPixel(sourceFormat));
    if (source == nullptr || sourceSize / sourcePixelBytes < count) return 0;
  }

  uint8_t* d = static_cast<uint8_t*>(destination);
  const uint8_t* s = static_cast<const uint8_t*>(source);

  if (destinationKind == kGFXRowTarget8) {
    // Bytes are copied unchanged, palette indices included; the palette itself is not consulted.
    if (sourceFormat == kGFXFormatPalette8 || (sourceFormat == kGFXFormatAlpha8 && !ignoreAlpha)) {
      PickBytes(d, s, count, 1, 0);
      return 1;
    }
    if (sourceFormat == kGFXFormatAlpha8) {
      FillRow<1>(d, count, 0xFF);
      return 1;
    }
    // Colours are not matched to palette entries, so other sources are refused.
    return 0;
  }

  if (destinationKind == kGFXRowTargetAlpha) {
    switch (sourceFormat) {
      case kGFXFormatARGB32:
      case kGFXFormatABGR32:
        // Alpha is the first byte in these two formats and the fourth in the next two.
        // ignoreSourceAlpha has no effect on this target.
        PickBytes(d, s, count, 4, 0);
        break;
      case kGFXFormatBGRA32:
      case kGFXFormatRGBA32:
        PickBytes(d, s, count, 4, 3);
        break;
      case kGFXFormatAlpha8:
        PickBytes(d, s, count, 1, 0);
        break;
      default:
        // No alpha in the source: every pixel solid.
        FillRow<1>(d, count, 0xFF);
        break;
    }
    return 1;
  }

  const Channels ch{MakeChannel(redBits, redShift), MakeChannel(greenBits, greenShift),
                    MakeChannel(blueBits, blueShift), MakeChannel(alphaBits, alphaShift)};
  // The one-byte targets have returned above, so the default case is 4 bytes.
  switch (destinationPixelBytes) {
    case 2:
      return ConvertToColour<2>(d, s, sourceFormat, count, palette, ignoreAlpha, ch);
    case 3:
      return ConvertToColour<3>(d, s, sourceFormat, count, palette, ignoreAlpha, ch);
    default:
      return ConvertToColour<4>(d, s, sourceFormat, count, palette, ignoreAlpha, ch);
  }
}

void BuildRGB565Table(const GFXDisplayDescription& display) {
  g_pixelFormats.display = display;
  uint16_t* table = g_pixelFormats.rgb565;
  const GFXChannelLayout& layout = display.layout;
  // The display's own layout is used only when all of these hold; otherwise a fixed layout fills
  // the table.
  if (display.directDraw != 0 && (display.bits == 15 || display.bits == 16) && display.described != 0) {
    for (uint32_t v = 0; v < 65536; ++v) {
      // On a 15-bit display with shifts 10, 5 and 0, 0xFFFF gives 0x7C00, 0x03E0 and 0x001F,
      // together 0x7FFF.
      const uint32_t pixel = PlaceField(v >> 11, 5, layout.red) | PlaceField((v >> 5) & 63, 6, layout.green) |
                             PlaceField(v & 31, 5, layout.blue);
      table[v] = static_cast<uint16_t>(pixel);
    }
    return;
  }
  for (uint32_t v = 0; v < 65536; ++v) table[v] = static_cast<uint16_t>((v & 0xFFE0) << 1 | (v & 0x1F));
}

// Points at the live table, so a later BuildRGB565Table changes what the caller sees through it.
const uint16_t* GetRGB565Table() { return g_pixelFormats.rgb565; }

const GFXDisplayDescription& GetDisplayDescription() { return g_pixelFormats.display; }
