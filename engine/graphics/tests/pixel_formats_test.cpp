#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "engine/graphics/pixel_formats.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Two known pixels, A = (200, 100, 30, alpha 128) and B = (15, 240, 170,
// alpha 51), written in every source format. The 16-bit words hold the same
// colours cut to 5-6-5 bits, so they widen to A' = (200, 100, 24) and
// B' = (8, 240, 168).
constexpr uint8_t kPaletteIndexA = 2;
constexpr uint8_t kPaletteIndexB = 7;

std::vector<uint8_t> TestPalette() {
  std::vector<uint8_t> palette(kGFXPaletteBytes);
  for (int i = 0; i < kGFXPaletteBytes; ++i) palette[i] = static_cast<uint8_t>(i * 37 + 11);
  const uint8_t a[4] = {200, 100, 30, 0x5A};  // fourth bytes must never show up
  const uint8_t b[4] = {15, 240, 170, 0xC3};
  std::memcpy(&palette[kPaletteIndexA * 4], a, 4);
  std::memcpy(&palette[kPaletteIndexB * 4], b, 4);
  return palette;
}

Bytes SourceRow(int format) {
  switch (format) {
    case 1: return {kPaletteIndexA, kPaletteIndexB};
    case 2: return {200, 100, 30, 15, 240, 170};
    case 3: return {30, 100, 200, 170, 240, 15};
    case 4: return {128, 200, 100, 30, 51, 15, 240, 170};
    case 5: return {128, 30, 100, 200, 51, 170, 240, 15};
    case 6: return {30, 100, 200, 128, 170, 240, 15, 51};
    case 7: return {200, 100, 30, 128, 15, 240, 170, 51};
    case 8: return {128, 51};
    case 9: return {0x23, 0xCB, 0x95, 0x0F};   // 0xCB23, 0x0F95
    case 10: return {0x39, 0x1B, 0x81, 0xAF};  // 0x1B39, 0xAF81: red and blue swapped
    default: return {0xDE, 0xAD, 0xBE, 0xEF, 0x01, 0x02, 0x03, 0x04};  // compressed or unknown
  }
}

struct Layout {
  const char* name;
  int rb, gb, bb, ab, rs, gs, bs, as;
};
// Display layouts carry alpha mask 0, which reads as 0 bits at shift 31.
constexpr Layout kNone{"any", 0, 0, 0, 0, 0, 0, 0, 0};
constexpr Layout k565{"565", 5, 6, 5, 0, 11, 5, 0, 31};
constexpr Layout k555{"555", 5, 5, 5, 0, 10, 5, 0, 31};
constexpr Layout k1555{"1555", 5, 5, 5, 1, 10, 5, 0, 15};
constexpr Layout k888{"888", 8, 8, 8, 0, 16, 8, 0, 31};
constexpr Layout k8565{"8565", 5, 6, 5, 8, 11, 5, 0, 16};
constexpr Layout kXRGB{"X8R8G8B8", 8, 8, 8, 0, 16, 8, 0, 31};
constexpr Layout kARGB{"A8R8G8B8", 8, 8, 8, 8, 16, 8, 0, 24};
constexpr Layout kABGR{"A8B8G8R8", 8, 8, 8, 8, 0, 8, 16, 24};

struct Case {
  std::vector<int> formats;
  int kind;
  Layout layout;
  int flag;  // -1: the same for both flag values
  int result;
  std::vector<uint32_t> pixels;  // the two destination pixels, when result is 1
};

const std::vector<int> kNoAlphaColour = {1, 2, 3};
const std::vector<int> kWithAlpha = {4, 5, 6, 7};
const std::vector<int> kWords = {9, 10};
const std::vector<int> kNotColour = {0, 11, 12, 13, 14, 15, 99};

const Case kCases[] = {
    // 8 bits: only palette indices and alpha bytes go through.
    {{1}, 8, kNone, -1, 1, {kPaletteIndexA, kPaletteIndexB}},
    {{0, 2, 3, 4, 5, 6, 7, 9, 10, 11, 12, 13, 14, 15, 99}, 8, kNone, -1, 0, {}},
    {{8}, 8, kNone, 0, 1, {0x80, 0x33}},
    {{8}, 8, kNone, 1, 1, {0xFF, 0xFF}},

    // 16 bits, 565. The 16-bit words go through the identity table.
    {kNoAlphaColour, 16, k565, -1, 1, {0xCB23, 0x0F95}},
    {kWithAlpha, 16, k565, -1, 1, {0xCB23, 0x0F95}},
    {{8}, 16, k565, 0, 1, {0x0000, 0x0000}},
    {{8}, 16, k565, 1, 1, {0xFFFF, 0xFFFF}},
    {kWords, 16, k565, -1, 1, {0xCB23, 0x0F95}},
    {kNotColour, 16, k565, -1, 0, {}},

    // 16 bits with a 1-bit alpha at 15: source alpha is packed unless ignored.
    {kNoAlphaColour, 16, k1555, -1, 1, {0x6583, 0x07D5}},
    {kWithAlpha, 16, k1555, 0, 1, {0xE583, 0x07D5}},
    {kWithAlpha, 16, k1555, 1, 1, {0x6583, 0x07D5}},
    {{8}, 16, k1555, 0, 1, {0x8000, 0x0000}},
    {{8}, 16, k1555, 1, 1, {0xFFFF, 0xFFFF}},
    {kWords, 16, k1555, -1, 1, {0xCB23, 0x0F95}},  // the table ignores the layout
    {kNotColour, 16, k1555, -1, 0, {}},

    // 15 bits.
    {kNoAlphaColour, 15, k555, -1, 1, {0x6583, 0x07D5}},
    {kWithAlpha, 15, k555, -1, 1, {0x6583, 0x07D5}},
    {{8}, 15, k555, 0, 1, {0x0000, 0x0000}},
    {{8}, 15, k555, 1, 1, {0xFFFF, 0xFFFF}},
    {kWords, 15, k555, -1, 1, {0xCB23, 0x0F95}},
    {kNotColour, 15, k555, -1, 0, {}},

    // 24 bits.
    {kNoAlphaColour, 24, k888, -1, 1, {0xC8641E, 0x0FF0AA}},
    {kWithAlpha, 24, k888, -1, 1, {0xC8641E, 0x0FF0AA}},
    {{8}, 24, k888, 0, 1, {0x000000, 0x000000}},
    {{8}, 24, k888, 1, 1, {0xFFFFFF, 0xFFFFFF}},
    {kWords, 24, k888, -1, 1, {0xC86418, 0x08F0A8}},
    {kNotColour, 24, k888, -1, 0, {}},

    // 24 bits with an 8-bit alpha above a 565 colour.
    {kNoAlphaColour, 24, k8565, -1, 1, {0x00CB23, 0x000F95}},
    {kWithAlpha, 24, k8565, 0, 1, {0x80CB23, 0x330F95}},
    {kWithAlpha, 24, k8565, 1, 1, {0x00CB23, 0x000F95}},
    {{8}, 24, k8565, 0, 1, {0x800000, 0x330000}},
    {{8}, 24, k8565, 1, 1, {0xFFFFFF, 0xFFFFFF}},
    {kWords, 24, k8565, -1, 1, {0x00CB23, 0x000F95}},

    // 32 bits with alpha.
    {kNoAlphaColour, 32, kARGB, -1, 1, {0xFFC8641E, 0xFF0FF0AA}},
    {kWithAlpha, 32, kARGB, 0, 1, {0x80C8641E, 0x330FF0AA}},
    {kWithAlpha, 32, kARGB, 1, 1, {0xFFC8641E, 0xFF0FF0AA}},
    {{8}, 32, kARGB, 0, 1, {0x80000000, 0x33000000}},
    {{8}, 32, kARGB, 1, 1, {0xFFFFFFFF, 0xFFFFFFFF}},
    {kWords, 32, kARGB, -1, 1, {0xFFC86418, 0xFF08F0A8}},
    {kNotColour, 32, kARGB, -1, 0, {}},

    // 32 bits in texture order (red lowest).
    {kNoAlphaColour, 32, kABGR, -1, 1, {0xFF1E64C8, 0xFFAAF00F}},
    {kWithAlpha, 32, kABGR, 0, 1, {0x801E64C8, 0x33AAF00F}},
    {kWithAlpha, 32, kABGR, 1, 1, {0xFF1E64C8, 0xFFAAF00F}},
    {kWords, 32, kABGR, -1, 1, {0xFF1864C8, 0xFFA8F008}},

    // 32 bits of a display without alpha: nothing lands in the top byte.
    {kNoAlphaColour, 32, kXRGB, -1, 1, {0x00C8641E, 0x000FF0AA}},
    {kWithAlpha, 32, kXRGB, -1, 1, {0x00C8641E, 0x000FF0AA}},
    {{8}, 32, kXRGB, 0, 1, {0x00000000, 0x00000000}},
    {{8}, 32, kXRGB, 1, 1, {0xFFFFFFFF, 0xFFFFFFFF}},
    {kWords, 32, kXRGB, -1, 1, {0x00C86418, 0x0008F0A8}},

    // Alpha values for collision masks.
    {{1, 2, 3, 9, 10, 0, 11, 12, 13, 14, 15, 99}, 1000, kNone, -1, 1, {0xFF, 0xFF}},
    {{4, 5, 6, 7, 8}, 1000, kNone, -1, 1, {0x80, 0x33}},
};

int PixelBytes(int kind) {
  switch (kind) {
    case 15:
    case 16: return 2;
    case 24: return 3;
    case 32: return 4;
    default: return 1;
  }
}

uint32_t ReadPixel(const uint8_t* p, int bytes) {
  uint32_t v = 0;
  for (int i = 0; i < bytes; ++i) v |= static_cast<uint32_t>(p[i]) << (8 * i);
  return v;
}

void Build565Display() {
  BuildRGB565Table({1, 16, 1, {{5, 11}, {6, 5}, {5, 0}, {0, 31}}});
}

TEST(ConvertPixelRow, EverySourceAndDestinationPair) {
  Build565Display();
  const std::vector<uint8_t> palette = TestPalette();
  for (const Case& c : kCases) {
    SCOPED_TRACE(::testing::Message() << "to kind " << c.kind << " " << c.layout.name);
    const int bytes = PixelBytes(c.kind);
    for (int format : c.formats) {
      for (int flag = 0; flag <= 1; ++flag) {
        if (c.flag >= 0 && c.flag != flag) continue;
        const Bytes src = SourceRow(format);
        // Two pixels plus a guard byte that must survive.
        Bytes dst(2 * bytes + 1, 0xA5);
        const Layout& l = c.layout;
        const int result = ConvertPixelRow(dst.data(), 2 * bytes, c.kind, l.rb, l.gb, l.bb, l.ab, l.rs, l.gs, l.bs, l.as,
                                           src.data(), src.size(), format, 2, palette.data(), flag);
        const std::string what = "format " + std::to_string(format) + " to " + std::to_string(c.kind) + " " +
                                 l.name + " flag " + std::to_string(flag);
        ASSERT_EQ(result, c.result) << what;
        EXPECT_EQ(dst[2 * bytes], 0xA5) << what << ": wrote past the row";
        if (c.result == 0) {
          EXPECT_EQ(dst, Bytes(2 * bytes + 1, 0xA5)) << what << ": a refused row must stay untouched";
          continue;
        }
        EXPECT_EQ(ReadPixel(&dst[0], bytes), c.pixels[0]) << what << " pixel A";
        EXPECT_EQ(ReadPixel(&dst[bytes], bytes), c.pixels[1]) << what << " pixel B";
      }
    }
  }
}

TEST(ConvertPixelRow, KnownPixels) {
  Build565Display();
  struct Known {
    Bytes src;
    int format;
    int kind;
    Layout layout;
    int flag;
    uint32_t expected;
  };
  const Known known[] = {
      {{255, 0, 0}, 2, 16, k565, 0, 0xF800},
      {{0, 0, 255}, 3, 16, k565, 0, 0xF800},
      {{10, 20, 30, 128}, 7, 32, kABGR, 0, 0x801E140A},
      {{10, 20, 30, 128}, 7, 32, kABGR, 1, 0xFF1E140A},
      {{0x00, 0xF8}, 9, 24, k888, 0, 0xF80000},
      {{0x1F, 0x00}, 10, 24, k888, 0, 0xF80000},
      {{0xFF, 0xFF, 0xFF}, 2, 16, k565, 0, 0xFFFF},
      {{0xFF, 0xFF}, 9, 32, kARGB, 0, 0xFFF8FCF8},  // widening leaves the low bits zero
  };
  for (const Known& k : known) {
    SCOPED_TRACE(::testing::Message() << "known case " << (&k - known));
    uint8_t dst[4] = {0, 0, 0, 0};
    const Layout& l = k.layout;
    ASSERT_EQ(ConvertPixelRow(dst, sizeof dst, k.kind, l.rb, l.gb, l.bb, l.ab, l.rs, l.gs, l.bs, l.as, k.src.data(),
                              k.src.size(), k.format, 1, nullptr, k.flag),
              1);
    EXPECT_EQ(ReadPixel(dst, PixelBytes(k.kind)), k.expected) << "format " << k.format << " to " << k.kind;
  }
}

TEST(ConvertPixelRow, LongRowAndOddDestinationAddress) {
  // 24-bit rows and 16-bit pixels at odd addresses, over a row longer than
  // any unrolled step.
  Build565Display();
  const int width = 37;
  Bytes src(width * 3);
  for (int i = 0; i < width; ++i) {
    src[i * 3 + 0] = static_cast<uint8_t>(i * 7);
    src[i * 3 + 1] = static_cast<uint8_t>(255 - i);
    src[i * 3 + 2] = static_cast<uint8_t>(i * 3 + 1);
  }
  Bytes dst(1 + width * 2 + 1, 0xA5);
  ASSERT_EQ(ConvertPixelRow(&dst[1], width * 2, 16, 5, 6, 5, 0, 11, 5, 0, 31, src.data(), src.size(), 3, width,
                            nullptr, 1),
            1);
  for (int i = 0; i < width; ++i) {
    const uint32_t b = src[i * 3], g = src[i * 3 + 1], r = src[i * 3 + 2];
    EXPECT_EQ(ReadPixel(&dst[1 + i * 2], 2), (r >> 3) << 11 | (g >> 2) << 5 | (b >> 3)) << "pixel " << i;
  }
  EXPECT_EQ(dst.front(), 0xA5);
  EXPECT_EQ(dst.back(), 0xA5);
}

TEST(ConvertPixelRow, NothingToDo) {
  const Bytes src = SourceRow(2);
  uint8_t dst[8];
  std::memset(dst, 0xA5, sizeof dst);
  // No pixels, or a destination kind that is not one of the six: nothing
  // written, and the answer is still 1.
  for (int width : {0, -1, -1000}) {
    SCOPED_TRACE(::testing::Message() << "width " << width);
    EXPECT_EQ(ConvertPixelRow(dst, sizeof dst, 16, 5, 6, 5, 0, 11, 5, 0, 31, src.data(), src.size(), 2, width,
                              nullptr, 0),
              1);
  }
  for (int kind : {0, 1, 4, 12, 17, 23, 31, 33, 999, 1001, -8}) {
    SCOPED_TRACE(::testing::Message() << "kind " << kind);
    EXPECT_EQ(ConvertPixelRow(dst, sizeof dst, kind, 5, 6, 5, 0, 11, 5, 0, 31, src.data(), src.size(), 2, 2, nullptr,
                              0),
              1)
        << kind;
  }
  for (uint8_t b : dst) EXPECT_EQ(b, 0xA5);
}

TEST(ConvertPixelRow, RefusesWhatItCannotReadOrWrite) {
  const std::vector<uint8_t> palette = TestPalette();
  const Bytes rgb = SourceRow(2);
  const Bytes indices = SourceRow(1);
  uint8_t dst[16];
  std::memset(dst, 0xA5, sizeof dst);

  // An 8-bit picture without its palette into a colour destination.
  for (int kind : {15, 16, 24, 32}) {
    SCOPED_TRACE(::testing::Message() << "kind " << kind);
    EXPECT_EQ(ConvertPixelRow(dst, sizeof dst, kind, 8, 8, 8, 8, 16, 8, 0, 24, indices.data(), indices.size(), 1, 2,
                              nullptr, 0),
              0)
        << kind;
  }
  // Destination one pixel short, source one byte short, either one null.
  EXPECT_EQ(ConvertPixelRow(dst, 7, 32, 8, 8, 8, 8, 16, 8, 0, 24, rgb.data(), rgb.size(), 2, 2, nullptr, 0), 0);
  EXPECT_EQ(ConvertPixelRow(dst, 5, 24, 8, 8, 8, 0, 16, 8, 0, 31, rgb.data(), rgb.size(), 2, 2, nullptr, 0), 0);
  EXPECT_EQ(ConvertPixelRow(dst, 1, 1000, 0, 0, 0, 0, 0, 0, 0, 0, rgb.data(), rgb.size(), 2, 2, nullptr, 0), 0);
  EXPECT_EQ(ConvertPixelRow(dst, sizeof dst, 32, 8, 8, 8, 8, 16, 8, 0, 24, rgb.data(), rgb.size() - 1, 2, 2, nullptr, 0),
            0);
  EXPECT_EQ(ConvertPixelRow(nullptr, sizeof dst, 32, 8, 8, 8, 8, 16, 8, 0, 24, rgb.data(), rgb.size(), 2, 2, nullptr, 0),
            0);
  EXPECT_EQ(ConvertPixelRow(dst, sizeof dst, 32, 8, 8, 8, 8, 16, 8, 0, 24, nullptr, rgb.size(), 2, 2, nullptr, 0), 0);
  const Bytes argb = SourceRow(4);
  EXPECT_EQ(ConvertPixelRow(dst, sizeof dst, 1000, 0, 0, 0, 0, 0, 0, 0, 0, argb.data(), 7, 4, 2, nullptr, 0), 0);
  // A width whose byte count would wrap.
  EXPECT_EQ(ConvertPixelRow(dst, sizeof dst, 32, 8, 8, 8, 8, 16, 8, 0, 24, rgb.data(), rgb.size(), 2, 0x7FFFFFFF,
                            nullptr, 0),
            0);
  for (uint8_t b : dst) EXPECT_EQ(b, 0xA5);

  // Conversions that never look at the source need none.
  EXPECT_EQ(ConvertPixelRow(dst, 2, 1000, 0, 0, 0, 0, 0, 0, 0, 0, nullptr, 0, 2, 2, nullptr, 0), 1);
  EXPECT_EQ(dst[0], 0xFF);
  EXPECT_EQ(ConvertPixelRow(dst, 8, 32, 8, 8, 8, 8, 16, 8, 0, 24, nullptr, 0, 8, 2, nullptr, 1), 1);
  EXPECT_EQ(ReadPixel(dst, 4), 0xFFFFFFFFu);
  // Palette indices need no palette where they are copied or ignored.
  EXPECT_EQ(ConvertPixelRow(dst, 2, 8, 0, 0, 0, 0, 0, 0, 0, 0, indices.data(), indices.size(), 1, 2, nullptr, 0), 1);
  EXPECT_EQ(dst[0], kPaletteIndexA);
  EXPECT_EQ(dst[1], kPaletteIndexB);
}

TEST(ConvertPixelRow, OutOfRangeChannelsAreTamed) {
  // Counts above 8 act as 8; a shift outside 0..31, or a negative count,
  // drops the channel. Run under the sanitizers, this also shows no shift is
  // out of range.
  const Bytes src = SourceRow(7);  // (200, 100, 30, 128), ...
  uint8_t dst[8];
  ASSERT_EQ(ConvertPixelRow(dst, sizeof dst, 32, 12, 8, 9, 32, 16, 8, 0, 24, src.data(), src.size(), 7, 2, nullptr, 0),
            1);
  EXPECT_EQ(ReadPixel(dst, 4), 0x80C8641Eu);
  ASSERT_EQ(ConvertPixelRow(dst, sizeof dst, 32, 8, -3, 8, 8, 16, 8, 40, -1, src.data(), src.size(), 7, 2, nullptr, 0),
            1);
  EXPECT_EQ(ReadPixel(dst, 4), 0x00C80000u);
  // Opaque alpha with an oversized count fills the channel, not beyond it.
  ASSERT_EQ(ConvertPixelRow(dst, sizeof dst, 32, 8, 8, 8, 20, 16, 8, 0, 24, src.data(), 6, 2, 2, nullptr, 0), 1);
  EXPECT_EQ(ReadPixel(dst, 4), 0xFFC8641Eu);
}

TEST(PixelFormatQueries, EveryCode) {
  struct Query {
    int format, bytes, compressed, alpha;
  };
  const Query queries[] = {
      {-1, 0, 0, 0}, {0, 0, 0, 0},  {1, 1, 0, 0},  {2, 3, 0, 0},  {3, 3, 0, 0},  {4, 4, 0, 1},
      {5, 4, 0, 1},  {6, 4, 0, 1},  {7, 4, 0, 1},  {8, 1, 0, 1},  {9, 2, 0, 0},  {10, 2, 0, 0},
      {11, 3, 1, 1}, {12, 4, 1, 1}, {13, 4, 1, 1}, {14, 0, 0, 0}, {15, 0, 0, 0}, {1000, 0, 0, 0},
  };
  for (const Query& q : queries) {
    EXPECT_EQ(GetFormatBytesPerPixel(q.format), q.bytes) << q.format;
    EXPECT_EQ(IsCompressedFormat(q.format), q.compressed) << q.format;
    EXPECT_EQ(FormatHasAlpha(q.format), q.alpha) << q.format;
  }
}

TEST(RGB565Table, FollowsTheDisplay) {
  struct Entry {
    uint32_t index;
    uint16_t value;
  };
  struct Display {
    const char* name;
    GFXDisplayDescription description;
    std::vector<Entry> entries;
  };
  const Display displays[] = {
      // 555: green loses its lowest bit.
      {"555",
       {1, 15, 1, {{5, 10}, {5, 5}, {5, 0}, {0, 31}}},
       {{0xFFFF, 0x7FFF}, {0x0020, 0x0000}, {0x0040, 0x0020}, {0xF800, 0x7C00}, {0x07E0, 0x03E0}, {0x001F, 0x001F},
        {0xCB23, 0x6583}}},
      // Blue-first 565 with a wider red: fields move and widen.
      {"red 6 at 0",
       {1, 16, 1, {{6, 0}, {5, 6}, {5, 11}, {0, 31}}},
       {{0x0800, 0x0002}, {0xF800, 0x003E}, {0x07E0, 0x07C0}, {0x001F, 0xF800}}},
      {"4444",
       {1, 16, 1, {{4, 8}, {4, 4}, {4, 0}, {4, 12}}},
       {{0xFFFF, 0x0FFF}, {0x8410, 0x0888}, {0x0000, 0x0000}}},
      // Everything else takes the fixed rule.
      {"OpenGL", {0, 16, 1, {{5, 11}, {6, 5}, {5, 0}, {0, 31}}},
       {{0xFFFF, 0xFFDF}, {0x0020, 0x0040}, {0x8000, 0x0000}, {0x001F, 0x001F}, {0x4210, 0x8410}}},
      {"32-bit", {1, 32, 1, {{8, 16}, {8, 8}, {8, 0}, {0, 31}}}, {{0xFFFF, 0xFFDF}, {0x0020, 0x0040}}},
      {"undescribed", {1, 16, 0, {{5, 11}, {6, 5}, {5, 0}, {0, 31}}}, {{0xFFFF, 0xFFDF}, {0x0020, 0x0040}}},
  };
  for (const Display& d : displays) {
    SCOPED_TRACE(d.name);
    BuildRGB565Table(d.description);
    for (const Entry& e : d.entries)
      EXPECT_EQ(GetRGB565Table()[e.index], e.value) << d.name << " index " << std::hex << e.index;
  }
  EXPECT_EQ(GetDisplayDescription().described, 0);

  Build565Display();
  const uint16_t* table = GetRGB565Table();
  for (uint32_t v = 0; v < 65536; ++v) ASSERT_EQ(table[v], v) << "565 display must be the identity";
  EXPECT_EQ(GetDisplayDescription().layout.green.bits, 6);
}

TEST(RGB565Table, DrivesWordConversions) {
  // 16-bit words into 15 and 16-bit destinations take the display's entry;
  // red-low words are swapped first.
  BuildRGB565Table({1, 15, 1, {{5, 10}, {5, 5}, {5, 0}, {0, 31}}});
  for (int format : {9, 10}) {
    SCOPED_TRACE(::testing::Message() << "format " << format);
    const Bytes src = SourceRow(format);
    uint8_t dst[4];
    ASSERT_EQ(ConvertPixelRow(dst, sizeof dst, 15, 5, 5, 5, 0, 10, 5, 0, 31, src.data(), src.size(), format, 2,
                              nullptr, 0),
              1);
    EXPECT_EQ(ReadPixel(dst, 2), 0x6583u) << format;
    EXPECT_EQ(ReadPixel(dst + 2, 2), 0x07D5u) << format;
  }
  Build565Display();
}

}  // namespace
