// Picture decoders against the tools' own decodes, and malformed inputs.
//
// Fixtures are made at test time with ImageMagick and cjpeg/djpeg; the DXT3
// picture, which ImageMagick cannot write, is committed. Every decode reads
// from a heap copy of exactly the input's size, so the sanitizer build sees
// any read past it.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/base/compression.h"
#include "engine/base/crc32.h"
#include "engine/base/fast_file.h"
#include "engine/base/gfx_file.h"
#include "engine/graphics/decoders/image_decode.h"
#include "engine/graphics/decoders/jpeg_memory.h"
#include "platform/resources.h"
#include "tests/support/temp_folder.h"
#include "tests/support/test_files.h"

namespace {

using Bytes = std::vector<uint8_t>;
namespace fs = std::filesystem;

// SetUp tests for this absolute path and the command lines run the same one; cjpeg and djpeg are
// named without a path and so depend on the shell's search path.
const char* const kConvert = "/usr/bin/convert";

// Reads little-endian bytes one at a time, so the fields may sit at odd addresses, as many do in
// these formats. The caller must know that two bytes are there.
uint16_t U16(const uint8_t* p) { return uint16_t(p[0] | p[1] << 8); }
// Each byte is widened to uint32_t before its shift: a top byte of 0x80 or more shifted left by 24
// as a plain int would reach the sign bit.
uint32_t U32(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; }
// Overwrites two bytes in place, low byte first, and never grows the vector, so b must already
// reach at + 2. Builders therefore size or extend their buffer before patching fields.
void Put16(Bytes& b, size_t at, uint16_t v) {
  b[at] = uint8_t(v);
  b[at + 1] = uint8_t(v >> 8);
}
// The four-byte form of Put16, with the same rule that the bytes must exist. Negative numbers go
// in through a uint32_t cast, so a height of -7 is stored as F9 FF FF FF.
void Put32(Bytes& b, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + i] = uint8_t(v >> (8 * i));
}

// The outputs of one decode. It owns pixels, which the decoders hand over as a malloc-style block.
// The -1 values of result and format match nothing that the tests accept, so an output left
// unwritten shows up.
struct Decoded {
  int result = -1;
  uint8_t* pixels = nullptr;
  int format = -1;
  // Without an initialiser this holds indeterminate bytes until a decoder writes it, so a test may
  // look at it only after a call that fills it.
  uint8_t palette[kGFXPaletteBytes];
  ImageInfoBlock info{};
  Decoded() = default;
  // A copy would share pixels, and both destructors would free the same block.
  Decoded(const Decoded&) = delete;
  ~Decoded() { std::free(pixels); }
};

using Decoder = int (*)(const uint8_t*, int, uint8_t**, int*, uint8_t (&)[kGFXPaletteBytes], ImageInfoBlock*, int);

// Runs any decoder of the common signature on an exact-size copy of the input. The copy is gone
// when this returns, so the pixels must be a block of their own and not point into the input.
void DecodeWith(Decoder decoder, const Bytes& bytes, Decoded* d, int headerOnly = 0) {
  // Empty input still gets a one-byte block so that the decoder receives a real pointer, while the
  // size passed on stays 0.
  std::unique_ptr<uint8_t[]> exact(new uint8_t[bytes.size() ? bytes.size() : 1]);
  if (!bytes.empty()) std::memcpy(exact.get(), bytes.data(), bytes.size());
  // Lets a test use one Decoded for several decodes in a row without losing the earlier block.
  // Clearing the pointer as well makes a null check after a refusal meaningful.
  std::free(d->pixels);
  d->pixels = nullptr;
  d->result = decoder(exact.get(), int(bytes.size()), &d->pixels, &d->format, d->palette, &d->info, headerOnly);
}
// Goes through the dispatcher, which picks the format by signature. Tests that must reach one
// particular decoder call DecodeWith with that decoder instead.
void Decode(const Bytes& bytes, Decoded* d, int headerOnly = 0) { DecodeWith(DecodeImageBytes, bytes, d, headerOnly); }

// Our output as RGBA rows, for comparison with the tool's "rgba:" output.
Bytes AsRGBA(const Decoded& d) {
  // Needs a full decode, because a header-only one gives a width and height but no pixels. Rows
  // are read as tightly packed: pixel i starts at i times the bytes per pixel, with no padding
  // between rows.
  const size_t n = size_t(d.info.width) * d.info.height;
  Bytes out(n * 4);
  for (size_t i = 0; i < n; ++i) {
    uint8_t* o = &out[i * 4];
    const uint8_t* p;
    switch (d.format) {
      case kGFXFormatPalette8:
        // The palette holds four bytes an entry in red, green, blue order. The fourth byte is
        // ignored and the pixel made opaque, since BMP tables commonly leave it 0.
        p = &d.palette[d.pixels[i] * 4];
        o[0] = p[0], o[1] = p[1], o[2] = p[2], o[3] = 255;
        break;
      case kGFXFormatRGB24:
        p = d.pixels + i * 3;
        o[0] = p[0], o[1] = p[1], o[2] = p[2], o[3] = 255;
        break;
      case kGFXFormatBGR24:
        p = d.pixels + i * 3;
        // Red and blue change places here, because the tool's rows start with red.
        o[0] = p[2], o[1] = p[1], o[2] = p[0], o[3] = 255;
        break;
      case kGFXFormatBGRA32:
        p = d.pixels + i * 4;
        o[0] = p[2], o[1] = p[1], o[2] = p[0], o[3] = p[3];
        break;
      default:
        // Formats without a case, such as RGB565 and the DXT ones, end here. The empty result also
        // makes a later comparison with the tool's picture fail, since the sizes differ.
        ADD_FAILURE() << "format " << d.format;
        return {};
    }
  }
  return out;
}

// Largest difference between bytes at the same place. Unequal sizes give 1048576, far above the
// 255 that two bytes can differ by, so no tolerance hides a wrong size. Two empty inputs compare
// as equal.
int MaxDifference(const Bytes& a, const Bytes& b) {
  if (a.size() != b.size()) return 1 << 20;
  int worst = 0;
  for (size_t i = 0; i < a.size(); ++i) worst = std::max(worst, std::abs(int(a[i]) - int(b[i])));
  return worst;
}

// Fixture for tests that need files or the tools. GoogleTest builds a new one for each test, so
// fixed names such as p.bmp do not clash between tests, though cases within one test overwrite
// them.
class ScratchTest : public ::testing::Test {
 protected:
  // A fatal failure here keeps the test body from running, so a missing folder or tool is reported
  // once and not as a string of failed decodes.
  void SetUp() override {
    ASSERT_TRUE(folder_.Made());
    ASSERT_TRUE(fs::exists(kConvert)) << "ImageMagick is needed (scripts/setup installs it)";
  }
  fs::path Path(const std::string& name) const { return dir_ / name; }

  // A 13 x 7 picture of noise under a flat band (runs for RLE), made with
  // ImageMagick and written with the given options and output prefix.
  // output is a path, or PREFIX:path to choose the tool's writer.
  void MakePicture(const std::string& output, const std::string& options, const std::string& size = "13x7") {
    // The seed is fixed so that the noise repeats from run to run. The rectangle covers rows 0 to
    // 2, and its right edge of 40 lies beyond the widest picture used, 37. The options follow the
    // drawing, so colour reduction and alpha changes apply to the finished picture.
    std::string command = std::string(kConvert) + " -size " + size +
                          " xc: -seed 2 +noise Random -fill '#c03010' -draw 'rectangle 0,0 40,2' " + options +
                          " '" + output + "'";
    // A fatal assertion leaves only this helper, and the calling test goes on. The callers' own
    // checks on the files are what stops them after a failed run.
    ASSERT_EQ(RunTool(command), 0) << command;
  }
  // The tool's decode as RGBA rows. ImageMagick keeps a TGA's rows in
  // stored order and only notes the origin; -auto-orient gives the picture
  // as it is meant to be seen.
  Bytes ToolRGBA(const std::string& file) {
    // One scratch name serves all calls: each run replaces the file, and the bytes are returned by
    // value, so earlier results stay intact.
    fs::path out = Path("tool.rgba");
    std::string command = std::string(kConvert) + " '" + file + "' -auto-orient -depth 8 rgba:'" + out.string() + "'";
    // ASSERT macros need a function that returns void, so a helper that returns bytes can only use
    // EXPECT.
    EXPECT_EQ(RunTool(command), 0) << command;
    return ReadBytes(out);
  }

  // Must stay declared above dir_, whose initialiser calls it; members are initialised in the
  // order of declaration.
  TempFolder folder_{"images"};
  fs::path dir_ = folder_.Host();
};

// ---------------------------------------------------------------- BMP

struct ToolCase {
  const char* name;
  const char* options;  // ImageMagick options, then the output "PREFIX:file"
  const char* prefix;
  int bits;
  int format;
  bool palette;
};

// A bottom-first BMP made top first: negative height, stored rows reversed.
Bytes FlipToTopFirst(const Bytes& bmp) {
  Bytes out = bmp;
  // The offsets used here are those of a 14-byte file header followed by a 40-byte info header, so
  // a core-header BMP must not be passed in. The height has to be positive on entry.
  int32_t height = int32_t(U32(&bmp[22]));
  uint32_t width = U32(&bmp[18]);
  uint32_t bits = U16(&bmp[28]);
  // Rows are padded to a multiple of 4 bytes. At 13 pixels, 24 bits give 39 bytes and a pitch of
  // 40, and 8 bits give a pitch of 16. The division is exact for the 8, 24 and 32 bits used here.
  size_t pitch = (width * bits / 8 + 3) & ~3u;
  size_t start = U32(&bmp[10]);
  // Copies from the untouched input into the copy, so no row is overwritten before it is read.
  // With 7 rows, stored row 6 goes to place 0 and row 0 to place 6.
  for (int32_t r = 0; r < height; ++r)
    std::memcpy(&out[start + size_t(r) * pitch], &bmp[start + size_t(height - 1 - r) * pitch], pitch);
  // The sign of the height carries the row order. Reversing the rows and negating the height
  // together leave the visible picture the same, which is why the same expected bytes serve both
  // variants.
  Put32(out, 22, uint32_t(-height));
  return out;
}

// Has ImageMagick write each header and depth, then decodes the file in up to three forms that
// show the same picture. All of them must match the tool's own decode exactly, with no tolerance.
TEST_F(ScratchTest, BmpDepthsAndHeadersMatchTheToolDecode) {
  const ToolCase cases[] = {
      {"info 8 bits", "-colors 64 -type Palette -compress None", "BMP3", 8, kGFXFormatPalette8, true},
      {"info 24 bits", "-type TrueColor", "BMP3", 24, kGFXFormatBGR24, false},
      {"info 32 bits", "-alpha set -channel A -evaluate set 60% +channel -define bmp3:alpha=true", "BMP3", 32,
       kGFXFormatBGRA32, false},
      {"core 8 bits", "-colors 64 -type Palette", "BMP2", 8, kGFXFormatPalette8, true},
      {"core 24 bits", "-type TrueColor", "BMP2", 24, kGFXFormatBGR24, false},
  };
  for (const ToolCase& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string file = Path("p.bmp").string();
    MakePicture(std::string(c.prefix) + ":" + file, c.options);
    Bytes bmp = ReadBytes(file);
    // Beyond 54 bytes, each header field read below lies inside the file, whichever of the two
    // header kinds the tool wrote.
    ASSERT_GT(bmp.size(), 54u);
    // A core header, of size 12, stores width and height in 16 bits each, so its depth sits at 24
    // where the 40-byte header has it at 28.
    ASSERT_EQ(U16(&bmp[28 - (U32(&bmp[14]) == 12 ? 4 : 0)]), c.bits) << "tool wrote another depth";
    Bytes expected = ToolRGBA(file);

    std::vector<std::pair<const char*, Bytes>> variants = {{"bottom first", bmp}};
    // Only the 40-byte header has the signed 32-bit height that FlipToTopFirst changes, so core
    // files are tried in their stored form alone.
    if (U32(&bmp[14]) == 40) {
      variants.push_back({"top first", FlipToTopFirst(bmp)});
      // Dropping the first 14 bytes takes away both the BM signature and the pixel offset. The
      // decoder has to recognise the info header itself and work out where the pixels begin.
      variants.push_back({"bare DIB", Bytes(bmp.begin() + 14, bmp.end())});
    }
    for (const auto& [variant, bytes] : variants) {
      SCOPED_TRACE(variant);
      Decoded d;
      Decode(bytes, &d);
      ASSERT_EQ(d.result, 1);
      EXPECT_EQ(d.format, c.format);
      EXPECT_EQ(d.info.width, 13);
      EXPECT_EQ(d.info.height, 7);
      EXPECT_EQ(d.info.bits, c.bits);
      EXPECT_EQ((d.info.flags & kImageInfoPaletteFlag) != 0, c.palette);
      EXPECT_EQ(AsRGBA(d), expected);

      // The second decode asks for the header alone: it must report the same format and palette
      // but allocate no pixels.
      Decoded header;
      Decode(bytes, &header, 1);
      EXPECT_EQ(header.result, 1);
      EXPECT_EQ(header.pixels, nullptr);
      EXPECT_EQ(header.format, c.format);
      // Decoded gives its palette no starting value, so this comparison relies on both calls
      // writing the whole palette, for the 24-bit and 32-bit files too.
      EXPECT_EQ(std::memcmp(header.palette, d.palette, sizeof d.palette), 0);
    }
  }
}

// A small 8-bit BMP with file header: width x height, 256 grey entries,
// pixel (x, y) of the stored row y = x + 16 y.
Bytes MakeBmp8(int width, int height) {
  // Rounds a row up to 4 bytes: a width of 5 gives 8, a width of 2 gives 4. The vector starts as
  // zeros, so the padding bytes are 0.
  const size_t pitch = (size_t(width) + 3) & ~size_t(3);
  Bytes b(54 + 1024 + pitch * size_t(height));
  b[0] = 'B', b[1] = 'M';
  Put32(b, 2, uint32_t(b.size()));
  // The pixels start after 14 + 40 header bytes and 256 table entries of 4 bytes, at 1078. The
  // colour count at offset 46 stays 0, which in an 8-bit BMP stands for the full 256.
  Put32(b, 10, 54 + 1024);
  Put32(b, 14, 40);
  Put32(b, 18, uint32_t(width));
  // A positive height marks the stored rows as running from the bottom up, so stored row 0 is the
  // lowest row of the picture.
  Put32(b, 22, uint32_t(height));
  Put16(b, 26, 1);
  Put16(b, 28, 8);
  // The greys run downwards, so index 0 is 255 and index 255 is 0. Except by chance, a decoder
  // that returned colours in place of indices would not pass. The fourth byte of each entry stays
  // 0.
  for (int i = 0; i < 256; ++i) b[54 + i * 4] = b[54 + i * 4 + 1] = b[54 + i * 4 + 2] = uint8_t(255 - i);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) b[54 + 1024 + size_t(y) * pitch + size_t(x)] = uint8_t(x + 16 * y);
  return b;
}

// In the file each row is 4 bytes: 0, 1 and two of padding, then 16, 17 and two of padding. The
// output must hold only the four real ones.
TEST(BmpDecode, StoredRowsLoseTheirPaddingAndBottomRowComesFirst) {
  Decoded d;
  Decode(MakeBmp8(2, 2), &d);
  ASSERT_EQ(d.result, 1);
  const uint8_t expected[4] = {16, 17, 0, 1};  // the file's last stored row first, 2 bytes a row
  EXPECT_EQ(std::memcmp(d.pixels, expected, 4), 0);
  EXPECT_EQ(d.palette[0], 255);
  EXPECT_EQ(d.palette[3], 0);
}

// Above 8 bits a colour table is only a hint: one of any length is passed
// over, as long as the file holds it; its first 256 entries are the palette.
TEST(BmpDecode, TrueColourSkipsAColourTableOfAnyLength) {
  // The counts cover no table, one shorter than a palette, one of exactly 256 entries, and two
  // that are longer and so must be skipped in full although only 256 entries can be kept.
  for (uint32_t colours : {0u, 16u, 256u, 300u, 5000u}) {
    for (uint32_t dataOffset : {0u, 1u}) {  // 1: the offset that the file header gives
      const size_t table = size_t(colours) * 4;
      Bytes b(54 + table + 8);  // 2 x 1 pixels of 24 bits, the row padded to 8 bytes
      b[0] = 'B', b[1] = 'M';
      Put32(b, 2, uint32_t(b.size()));
      // With an offset of 0 the decoder must find the pixels from the header size and the colour
      // count: 16 colours put them at 54 + 64 = 118. With the real offset both ways lead to the
      // same place.
      Put32(b, 10, dataOffset ? uint32_t(54 + table) : 0);
      Put32(b, 14, 40);
      Put32(b, 18, 2);
      Put32(b, 22, 1);
      Put16(b, 26, 1);
      Put16(b, 28, 24);
      Put32(b, 46, colours);
      // Entry 0 becomes 0, 1, 2, 3, stored as blue, green, red and a spare byte. Its red value of
      // 2 is therefore what the first palette byte must show after the order is changed.
      for (size_t i = 0; i < table; ++i) b[54 + i] = uint8_t(i);
      const uint8_t row[6] = {1, 2, 3, 4, 5, 6};
      std::memcpy(&b[54 + table], row, 6);
      Decoded d;
      Decode(b, &d);
      ASSERT_EQ(d.result, 1) << colours;
      EXPECT_EQ(std::memcmp(d.pixels, row, 6), 0) << colours;
      EXPECT_EQ(d.palette[0], colours ? 2 : 0) << colours;  // blue, green, red turned round
      if (colours > 0) {
        // For 16 colours this leaves 117 bytes, one short of the table's end and without any
        // pixels. The case of no colours is left out because it has no table to cut.
        b.resize(54 + table - 1);  // the table itself cut short
        Decoded cut;
        Decode(b, &cut);
        EXPECT_EQ(cut.result, 0) << colours;
      }
    }
  }
}

// One way to spoil a valid input. apply edits the bytes in place and may change their number; the
// name appears in the failure message.
struct Mutation {
  const char* name;
  std::function<void(Bytes&)> apply;
};

// Decodes the base first, then each mutation of it. A refused input must give result 0 and leave
// no pixel block behind.
void ExpectAllRefused(Decoder decoder, const Bytes& base, const std::vector<Mutation>& cases) {
  Decoded good;
  DecodeWith(decoder, base, &good);
  // If the base itself were refused, each mutation would be refused as well and the cases would
  // prove nothing.
  ASSERT_EQ(good.result, 1) << "the unmutated input must decode";
  for (const Mutation& m : cases) {
    SCOPED_TRACE(m.name);
    // Starts again from the base each time, so changes do not add up and the fixed offsets used by
    // the mutations stay right.
    Bytes bytes = base;
    m.apply(bytes);
    Decoded d;
    DecodeWith(decoder, bytes, &d);
    EXPECT_EQ(d.result, 0) << m.name;
    EXPECT_EQ(d.pixels, nullptr) << m.name;
  }
}

TEST(BmpDecode, MalformedHeadersAreRefused) {
  // A 5 x 3 picture has a pitch of 8 and 24 pixel bytes, 1102 bytes in all. That leaves nothing to
  // spare, so losing a single byte must already be refused.
  const Bytes base = MakeBmp8(5, 3);
  // Moving the data offset to 8 bytes past this point leaves 16 bytes, two of the three rows that
  // the header promises.
  constexpr size_t pixelsAt = 54 + 1024;
  std::vector<Mutation> cases = {
      {"shorter than the headers", [](Bytes& b) { b.resize(53); }},
      {"pixels cut by one byte", [](Bytes& b) { b.pop_back(); }},
      {"unknown header size", [](Bytes& b) { Put32(b, 14, 108); }},
      {"run-length compression", [](Bytes& b) { Put32(b, 30, 1); }},
      {"4 bits per pixel", [](Bytes& b) { Put16(b, 28, 4); }},
      {"16 bits per pixel", [](Bytes& b) { Put16(b, 28, 16); }},
      {"zero planes", [](Bytes& b) { Put16(b, 26, 0); }},
      {"zero width", [](Bytes& b) { Put32(b, 18, 0); }},
      {"negative width", [](Bytes& b) { Put32(b, 18, uint32_t(-5)); }},
      {"width beyond 16 bits", [](Bytes& b) { Put32(b, 18, 70000); }},
      {"zero height", [](Bytes& b) { Put32(b, 22, 0); }},
      {"most negative height", [](Bytes& b) { Put32(b, 22, 0x80000000u); }},
      {"huge height", [](Bytes& b) { Put32(b, 22, 65535); }},
      {"257 colours", [](Bytes& b) { Put32(b, 46, 257); }},
      {"colours far above 256", [](Bytes& b) { Put32(b, 46, 0xFFFFFFFFu); }},
      {"palette past the data", [](Bytes& b) { b.resize(54 + 200 * 4); }},
      {"data offset past the end", [](Bytes& b) { Put32(b, 10, uint32_t(b.size() + 1)); }},
      {"data offset near 4 GB", [](Bytes& b) { Put32(b, 10, 0xFFFFFFF0u); }},
      {"data offset leaves too few rows", [](Bytes& b) { Put32(b, 10, uint32_t(pixelsAt + 8)); }},
  };
  // The most negative height is worth its own case because it has no positive counterpart in 32
  // bits, so turning it round to get a row count cannot work.
  ExpectAllRefused(DecodeImageBytes, base, cases);

  // A core header with 24 bits must still have its rows.
  Bytes core(14 + 12 + 8 * 3 * 2, 0);
  // The picture is 8 x 2 at 24 bits. A row of 24 bytes needs no padding, so the file is 14 + 12 +
  // 48 = 74 bytes and losing one byte cuts a row.
  core[0] = 'B', core[1] = 'M';
  // After the size of 12, the width, height, planes and depth follow as 16-bit fields at 18, 20,
  // 22 and 24. The pixel offset at 10 stays 0, so the pixels are expected straight after the
  // headers, at 26.
  Put32(core, 14, 12);
  Put16(core, 18, 8);
  Put16(core, 20, 2);
  Put16(core, 22, 1);
  Put16(core, 24, 24);
  ExpectAllRefused(DecodeImageBytes, core,
                   {{"core rows cut", [](Bytes& b) { b.pop_back(); }},
                    {"core 16 bits", [](Bytes& b) { Put16(b, 24, 16); }}});
}

// ---------------------------------------------------------------- TGA

Bytes WithFooter(Bytes tga) {
  // Seventeen characters and the closing NUL make 18 bytes. The NUL belongs to the signature, so
  // it is copied along with the text.
  static const char kSignature[18] = "TRUEVISION-XFILE.";
  // The footer opens with two 32-bit offsets to optional areas; zero means that there are none.
  // With the signature it comes to 26 bytes, which must be the very last of the file.
  tga.insert(tga.end(), 8, 0);
  tga.insert(tga.end(), kSignature, kSignature + 18);
  return tga;
}

// Each file is decoded twice, first as the tool wrote it and then with a footer added.
// DecodeImageBytes recognises a TGA by that footer, so the bare file must be refused.
TEST_F(ScratchTest, TgaTypesDepthsAndOriginsMatchTheToolDecode) {
  struct TgaCase {
    const char* name;
    const char* options;
    int type;
    int bits;
    int origin;
  };
  // Makes the alpha grow from column to column, so that lost or misplaced alpha bytes differ from
  // the tool's picture.
  const char* alpha = "-alpha set -channel A -fx 'i/w' +channel ";
  const TgaCase cases[] = {
      {"type 2, 24 bits, bottom first", "-type TrueColor", 2, 24, 0},
      {"type 2, 24 bits, top first", "-type TrueColor -orient TopLeft", 2, 24, 2},
      {"type 2, 32 bits", "-type TrueColorAlpha", 2, 32, 0},
      {"type 10, 24 bits, bottom first", "-type TrueColor -compress RLE", 10, 24, 0},
      {"type 10, 24 bits, top first", "-type TrueColor -compress RLE -orient TopLeft", 10, 24, 2},
      {"type 10, 32 bits", "-type TrueColorAlpha -compress RLE", 10, 32, 0},
  };
  for (const TgaCase& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string file = Path("p.tga").string();
    // At 37 x 9 the flat band gives long runs and the noise gives raw packets, so the compressed
    // cases meet both kinds.
    MakePicture(file, (c.bits == 32 ? std::string(alpha) : std::string()) + c.options, "37x9");
    Bytes tga = ReadBytes(file);
    ASSERT_GE(tga.size(), 18u);
    // These three checks stop the case if the tool wrote another type, depth or origin than its
    // name says. Bits 4 and 5 of byte 17 hold the origin: 0x20 gives 2, the top left.
    ASSERT_EQ(tga[2], c.type);
    ASSERT_EQ(tga[16], c.bits);
    ASSERT_EQ((tga[17] >> 4) & 3, c.origin);
    Bytes expected = ToolRGBA(file);

    Decoded unrecognised;
    Decode(tga, &unrecognised);
    EXPECT_EQ(unrecognised.result, 0) << "no version-2 footer";

    Decoded d;
    Decode(WithFooter(tga), &d);
    ASSERT_EQ(d.result, 1);
    EXPECT_EQ(d.format, c.bits == 24 ? kGFXFormatBGR24 : kGFXFormatBGRA32);
    EXPECT_EQ(d.info.width, 37);
    EXPECT_EQ(d.info.height, 9);
    EXPECT_EQ(d.info.bits, c.bits);
    EXPECT_EQ(d.info.flags, 0);
    EXPECT_EQ(AsRGBA(d), expected);
  }
}

// 18-byte header of a 24-bit TGA.
Bytes TgaHeader(int type, int width, int height, int descriptor = 0) {
  // Bytes 0 and 1 stay 0, meaning no identification field and no colour map, so the pixel data
  // starts right at 18. A descriptor of 0 puts the first stored row at the bottom.
  Bytes b(18, 0);
  b[2] = uint8_t(type);
  Put16(b, 12, uint16_t(width));
  Put16(b, 14, uint16_t(height));
  b[16] = 24;
  b[17] = uint8_t(descriptor);
  return b;
}

TEST(TgaDecode, RunsCrossRowEndsAndBlueGreenRedIsKept) {
  // 3 x 2, top first: a run of 4 red pixels (0, 0, 255 as stored), then 2
  // raw pixels; the run fills row 0 and the first pixel of row 1.
  Bytes tga = TgaHeader(10, 3, 2, 0x20);
  // The high bit of a packet's first byte marks a run and the low seven bits hold the count less
  // one: 0x83 is a run of 4 pixels and 0x01 is 2 raw ones, together the 6 pixels of the picture.
  const uint8_t packets[] = {0x83, 0, 0, 255, 0x01, 1, 2, 3, 4, 5, 6};
  tga.insert(tga.end(), packets, packets + sizeof packets);
  Decoded d;
  Decode(WithFooter(tga), &d);
  ASSERT_EQ(d.result, 1);
  ASSERT_EQ(d.format, kGFXFormatBGR24);
  // With a top-first picture the output order is the stored order, and each pixel keeps its blue,
  // green, red bytes.
  const uint8_t expected[18] = {0, 0, 255, 0, 0, 255, 0, 0, 255, 0, 0, 255, 1, 2, 3, 4, 5, 6};
  EXPECT_EQ(std::memcmp(d.pixels, expected, sizeof expected), 0);
}

TEST(TgaDecode, MalformedHeadersAndPacketsAreRefused) {
  // 4 x 3 type 10: one run of 12 pixels.
  Bytes rle = TgaHeader(10, 4, 3);
  // 0x8B is a run of 11 + 1 = 12 pixels, exactly 4 x 3. The mutations 0x8C and 0x8A make it 13 and
  // 11, one too many and one too few.
  const uint8_t run[] = {0x8B, 10, 20, 30};
  rle.insert(rle.end(), run, run + sizeof run);
  std::vector<Mutation> headers = {
      {"shorter than the header", [](Bytes& b) { b.resize(17); }},
      {"colour map present", [](Bytes& b) { b[1] = 1; }},
      {"type 1 (colour-mapped)", [](Bytes& b) { b[2] = 1; }},
      {"type 3 (grey)", [](Bytes& b) { b[2] = 3; }},
      {"16 bits", [](Bytes& b) { b[16] = 16; }},
      {"descriptor above 63", [](Bytes& b) { b[17] = 64; }},
      {"bottom-right origin", [](Bytes& b) { b[17] = 0x10; }},
      {"top-right origin", [](Bytes& b) { b[17] = 0x30; }},
      {"identification past the end", [](Bytes& b) { b[0] = 200; }},
      {"zero width", [](Bytes& b) { Put16(b, 12, 0); }},
      {"zero height", [](Bytes& b) { Put16(b, 14, 0); }},
      {"last run past the picture", [](Bytes& b) { b[18] = 0x8C; }},
      {"run without its pixel", [](Bytes& b) { b.resize(20); }},
      {"data ends before the picture", [](Bytes& b) { b[18] = 0x8A; }},
      {"huge picture from a few bytes", [](Bytes& b) { Put16(b, 12, 65535), Put16(b, 14, 65535); }},
  };
  // Calls the TGA decoder itself: these inputs carry no footer, so the dispatcher would refuse
  // even the unmutated one.
  ExpectAllRefused(DecodeTGAImage, rle, headers);

  Bytes raw = TgaHeader(10, 2, 2);
  // Two raw packets of 2 pixels each. They take 7 bytes apiece, which puts the second packet's
  // first byte at 18 + 7 = 25, the byte that a mutation below changes.
  const uint8_t packets[] = {0x01, 1, 1, 1, 2, 2, 2, 0x01, 3, 3, 3, 4, 4, 4};
  raw.insert(raw.end(), packets, packets + sizeof packets);
  // The mutation that raises the last packet to 3 pixels also appends 3 bytes. The data is then
  // complete, so only the fifth pixel in a picture of four can cause the refusal.
  ExpectAllRefused(DecodeTGAImage, raw,
                   {{"last raw packet past the picture", [](Bytes& b) { b[25] = 0x02, b.insert(b.end(), 3, 5); }},
                    {"raw packet cut", [](Bytes& b) { b.pop_back(); }}});

  Bytes flat = TgaHeader(2, 4, 3);
  // Twelve pixels of 3 bytes make 36, for a file of 54 bytes with nothing over. At 65535 x 65535
  // the pixels would need 12884508675 bytes, more than 32 bits can count.
  flat.resize(18 + 4 * 3 * 3, 7);
  ExpectAllRefused(DecodeTGAImage, flat,
                   {{"uncompressed rows cut", [](Bytes& b) { b.pop_back(); }},
                    {"uncompressed huge", [](Bytes& b) { Put16(b, 12, 65535), Put16(b, 14, 65535); }}});
}

// ---------------------------------------------------------------- DDS

// Test-side DXT decoding of one level into RGBA rows, by the usual rules
// (565 widened by bit replication; two interpolated colours, or one and
// transparent black for DXT1 blocks with c0 <= c1).
Bytes DecodeDxtLevel(const uint8_t* data, int width, int height, int format) {
  Bytes out(size_t(width) * height * 4);
  // DXT1 blocks hold colours only, in 8 bytes. The other two formats put 8 bytes of alpha in front
  // of the colours.
  const int blockBytes = format == kGFXFormatDXT1 ? 8 : 16;
  // Sides round up to whole blocks: a picture of 18 x 10 has 5 blocks across and 3 down.
  const int across = (width + 3) / 4;
  for (int by = 0; by < (height + 3) / 4; ++by)
    for (int bx = 0; bx < across; ++bx) {
      const uint8_t* block = data + size_t(by * across + bx) * blockBytes;
      const uint8_t* colour = format == kGFXFormatDXT1 ? block : block + 8;
      // The four colours a pixel can choose from, each as red, green, blue and alpha. The first
      // two are stored in the block and the other two derived from them.
      int c[4][4];
      for (int k = 0; k < 2; ++k) {
        uint16_t v = U16(colour + 2 * k);
        int r = v >> 11, g = (v >> 5) & 63, b = v & 31;
        // Copying the top bits into the empty low ones maps the full range exactly: 31 becomes 248
        // + 7 = 255, and 63 becomes 252 + 3 = 255, while 0 stays 0.
        c[k][0] = r << 3 | r >> 2, c[k][1] = g << 2 | g >> 4, c[k][2] = b << 3 | b >> 2, c[k][3] = 255;
      }
      // Only in DXT1 does the order of the two stored colours choose between the modes; DXT3 and
      // DXT5 use four colours whatever the order.
      const bool four = format != kGFXFormatDXT1 || U16(colour) > U16(colour + 2);
      for (int ch = 0; ch < 3; ++ch) {
        // For 255 and 0 the four-colour mode gives 170 here and 85 for the next entry. The other
        // mode gives the midpoint, 127, and leaves the last entry black and transparent.
        c[2][ch] = four ? (2 * c[0][ch] + c[1][ch]) / 3 : (c[0][ch] + c[1][ch]) / 2;
        c[3][ch] = four ? (c[0][ch] + 2 * c[1][ch]) / 3 : 0;
      }
      c[2][3] = 255;
      c[3][3] = four ? 255 : 0;
      int alphas[8] = {};
      if (format == kGFXFormatDXT5) {
        int a0 = block[0], a1 = block[1];
        alphas[0] = a0, alphas[1] = a1;
        // With a0 above a1, six steps lie between the two: 255 and 0 give 218 for entry 2 and 36
        // for entry 7. Otherwise zeros go in here and the block below replaces them.
        for (int i = 1; i < 7; ++i) alphas[i + 1] = a0 > a1 ? ((7 - i) * a0 + i * a1) / 7 : 0;
        // The other mode has only four steps in between and gives the last two entries to fixed
        // values: a0 = 0 and a1 = 255 yield 51, 102, 153 and 204, then 0 and 255.
        if (a0 <= a1) {
          for (int i = 1; i < 5; ++i) alphas[i + 1] = ((5 - i) * a0 + i * a1) / 5;
          alphas[6] = 0, alphas[7] = 255;
        }
      }
      // Gathers 16 indices of 3 bits, 48 bits in all, which cross byte borders. The bytes are read
      // for each format, and 2 to 7 lie inside even an 8-byte block, but only DXT5 uses the
      // result.
      uint64_t alphaBits = 0;
      for (int i = 0; i < 6; ++i) alphaBits |= uint64_t(block[2 + i]) << (8 * i);
      for (int i = 0; i < 16; ++i) {
        int x = bx * 4 + i % 4, y = by * 4 + i / 4;
        // Blocks at the right and bottom edges may reach past the picture. At a width of 18 the
        // fifth block covers columns 16 to 19, and columns 18 and 19 must not be written.
        if (x >= width || y >= height) continue;
        // Pixel 0 has the lowest two bits of the index word, and the following pixels run left to
        // right, then down.
        const int* px = c[(U32(colour + 4) >> (2 * i)) & 3];
        uint8_t* o = &out[(size_t(y) * width + x) * 4];
        for (int ch = 0; ch < 4; ++ch) o[ch] = uint8_t(px[ch]);
        // DXT3 stores 4 bits of alpha a pixel, the even pixel in the low half of the byte.
        // Multiplying by 17 spreads 0 to 15 over 0 to 255, so 8 becomes 136.
        if (format == kGFXFormatDXT3) o[3] = uint8_t(((block[i / 2] >> (4 * (i % 2))) & 15) * 17);
        if (format == kGFXFormatDXT5) o[3] = uint8_t(alphas[(alphaBits >> (3 * i)) & 7]);
      }
    }
  return out;
}

// The worst channel difference allowed between our DXT reading and the
// tool's. They agree exactly today; decoders may round the interpolated
// colours differently by a step or two.
constexpr int kDxtTolerance = 2;

// Checks one DDS file in three steps: the picture information, then the table of levels in the
// header that opens the output block, and last the colours of the largest level against the tool's
// decode.
void CheckDdsAgainstTool(const Bytes& dds, const Bytes& expected, int format, uint32_t internalFormat) {
  Decoded d;
  Decode(dds, &d);
  ASSERT_EQ(d.result, 1);
  ASSERT_EQ(d.format, format);
  EXPECT_EQ(d.info.bits, 32);
  EXPECT_EQ(d.info.width, U32(&dds[16]));
  EXPECT_EQ(d.info.height, U32(&dds[12]));
  // The output is still compressed. Its stated size is the file's less 8 bytes, which is 4 more
  // than the 116-byte block header and the level data together.
  EXPECT_EQ(d.info.packedSize, dds.size() - 8);
  CompressedImageHeader h;
  ASSERT_EQ(ReadCompressedImageHeader(d.pixels, dds.size() - 8, &h), 1);
  EXPECT_EQ(h.internalFormat, internalFormat);
  EXPECT_EQ(h.dataSize, dds.size() - 128);
  // A stored count of 0 stands for one level, and 12 is the most the header describes. This holds
  // only for files whose data really contains the promised levels.
  EXPECT_EQ(h.levelCount, std::min<uint32_t>(std::max<uint32_t>(U32(&dds[28]), 1), 12));
  // The levels follow each other and end where the tool's data ends.
  uint32_t w = h.width, ht = h.height, at = kCompressedBlockHeaderBytes;
  const uint32_t blockBytes = format == kGFXFormatDXT1 ? 8 : 16;
  for (uint32_t i = 0; i < h.levelCount; ++i) {
    EXPECT_EQ(h.levelOffsets[i], at) << i;
    // For DXT1 at 16 x 8 the levels take 4 * 2 * 8 = 64 bytes, then 16, 8 and 8. A side that has
    // been halved to 0 counts as 1, so a level never takes less than one block.
    EXPECT_EQ(h.levelSizes[i], ((std::max(w, 1u) + 3) / 4) * ((std::max(ht, 1u) + 3) / 4) * blockBytes) << i;
    at += h.levelSizes[i];
    w /= 2, ht /= 2;
  }
  EXPECT_EQ(at, kCompressedBlockHeaderBytes + h.dataSize);
  // The blocks must be passed on byte for byte; only the 128-byte DDS header in front of them is
  // exchanged for the other one.
  EXPECT_EQ(std::memcmp(d.pixels + kCompressedBlockHeaderBytes, dds.data() + 128, dds.size() - 128), 0);
  // Reads the first level through the offset from the output header, so a wrong offset shows up as
  // wrong colours too.
  Bytes ours = DecodeDxtLevel(d.pixels + h.levelOffsets[0], int(h.width), int(h.height), format);
  EXPECT_LE(MaxDifference(ours, expected), kDxtTolerance);
}

TEST_F(ScratchTest, DdsBlocksMatchTheToolDecode) {
  // ImageMagick makes mip levels for power-of-two sides only; the odd size
  // has partial blocks at its right and bottom edges.
  struct DdsCase {
    const char* fourcc;
    const char* compression;
    const char* size;
    // Counts the levels below the full-size one, while the count stored in the file includes it;
    // so 3 here must be found as 4 there.
    int mipmaps;
    int format;
    uint32_t internalFormat;
  };
  const DdsCase cases[] = {
      {"DXT1", "dxt1", "16x8", 3, kGFXFormatDXT1, kCompressedFormatDXT1},
      {"DXT5", "dxt5", "16x8", 3, kGFXFormatDXT5, kCompressedFormatDXT5},
      {"DXT1", "dxt1", "18x10", 0, kGFXFormatDXT1, kCompressedFormatDXT1},
      {"DXT5", "dxt5", "18x10", 0, kGFXFormatDXT5, kCompressedFormatDXT5},
  };
  for (const DdsCase& c : cases) {
    SCOPED_TRACE(std::string(c.fourcc) + " " + c.size);
    const std::string file = Path("p.dds").string();
    MakePicture(file,
                std::string("-alpha set -channel A -fx 'i/w' +channel -define dds:compression=") + c.compression +
                    " -define dds:mipmaps=" + std::to_string(c.mipmaps),
                c.size);
    Bytes dds = ReadBytes(file);
    // The header takes 128 bytes, so past this check the four-character code at 84 and the level
    // count at 28 can be read.
    ASSERT_GT(dds.size(), 128u);
    ASSERT_EQ(std::string(reinterpret_cast<const char*>(&dds[84]), 4), c.fourcc);
    ASSERT_EQ(U32(&dds[28]), uint32_t(c.mipmaps + 1)) << "tool wrote other mip levels";
    CheckDdsAgainstTool(dds, ToolRGBA(file), c.format, c.internalFormat);
  }
  SCOPED_TRACE("DXT3, committed");
  // Unlike the pictures above, this one is read from the source tree, so the test depends on the
  // path built in as RUKALDO_SOURCE_DIR.
  const std::string dxt3 = std::string(RUKALDO_SOURCE_DIR) + "/tests/fixtures/images/dxt3_12x8_mips.dds";
  CheckDdsAgainstTool(ReadBytes(dxt3), ToolRGBA(dxt3), kGFXFormatDXT3, kCompressedFormatDXT3);
}

Bytes DdsHeader(uint32_t width, uint32_t height, uint32_t mips, const char* fourcc, size_t dataSize) {
  // Fills the whole block with a non-zero byte and then clears only the header, so the level data
  // is not mistaken for unset header fields.
  Bytes b(128 + dataSize, 0x5A);
  std::memset(b.data(), 0, 128);
  std::memcpy(b.data(), "DDS ", 4);
  // The header's own size, which leaves out the 4 signature bytes before it. The 32 at offset 76
  // is likewise the size of the pixel format part, and the 4 after it is the flag that makes the
  // four-character code count.
  Put32(b, 4, 124);
  Put32(b, 12, height);
  Put32(b, 16, width);
  Put32(b, 28, mips);
  Put32(b, 76, 32);
  Put32(b, 80, 4);
  std::memcpy(&b[84], fourcc, 4);
  return b;
}

// Each case pairs a promised level count with a certain amount of data. The decoder must succeed
// and describe only the levels that fit whole, at most 12.
TEST(DdsDecode, LevelsDescribedAreOnlyThoseTheDataHolds) {
  struct LevelCase {
    const char* name;
    uint32_t width, height, mips;
    const char* fourcc;
    size_t dataSize;
    // Expected bytes of each level. An empty list stands for the case at the limit, where only the
    // count of 12 is checked.
    std::vector<uint32_t> sizes;
  };
  // At 256 x 256 the first level takes 64 * 64 * 8 = 32768 bytes and the second would need 8192,
  // so 100 spare bytes do not make another. For 4096 x 4096, 11184808 bytes hold eleven levels and
  // the extra 100 blocks would cover the other 29 promised, so only the limit can stop the count.
  const LevelCase cases[] = {
      {"256 x 256, one level", 256, 256, 1, "DXT1", 32768, {32768}},
      {"mip count promising more than the data", 256, 256, 9, "DXT1", 32768 + 100, {32768}},
      {"no mip count", 8, 8, 0, "DXT1", 32, {32}},
      {"mip count beyond the smallest level", 8, 8, 12, "DXT1", 56, {32, 8, 8, 8}},
      {"mip count above 12", 4096, 4096, 40, "DXT1", 11184808 + 8 * 100, {}},
      {"a side reaching 0 counts as 1", 8, 2, 4, "DXT5", 80, {32, 16, 16, 16}},
      {"1 x 1", 1, 1, 1, "DXT3", 16, {16}},
  };
  for (const LevelCase& c : cases) {
    SCOPED_TRACE(c.name);
    Decoded d;
    Decode(DdsHeader(c.width, c.height, c.mips, c.fourcc, c.dataSize), &d);
    ASSERT_EQ(d.result, 1);
    CompressedImageHeader h;
    // The size passed is that of the output block, the file less 8 bytes, as in
    // CheckDdsAgainstTool.
    ASSERT_EQ(ReadCompressedImageHeader(d.pixels, 128 + c.dataSize - 8, &h), 1);
    EXPECT_EQ(h.levelOffsets[0], 116u);
    if (c.sizes.empty()) {
      EXPECT_EQ(h.levelCount, 12u);
      continue;
    }
    ASSERT_EQ(h.levelCount, c.sizes.size());
    for (size_t i = 0; i < c.sizes.size(); ++i) EXPECT_EQ(h.levelSizes[i], c.sizes[i]) << i;
  }
}

TEST(DdsDecode, MalformedHeadersAreRefused) {
  std::vector<Mutation> cases = {
      {"shorter than its header", [](Bytes& b) { b.resize(127); }},
      {"only the signature", [](Bytes& b) { b.resize(4); }},
      {"other four-character code", [](Bytes& b) { std::memcpy(&b[84], "DXT2", 4); }},
      {"zero width", [](Bytes& b) { Put32(b, 16, 0); }},
      {"zero height", [](Bytes& b) { Put32(b, 12, 0); }},
      {"width beyond 16 bits", [](Bytes& b) { Put32(b, 16, 70000); }},
      {"width near 4 G", [](Bytes& b) { Put32(b, 16, 0xFFFFFFFFu); }},
      {"first level past the data", [](Bytes& b) { b.pop_back(); }},
      {"huge picture, little data", [](Bytes& b) { Put32(b, 16, 65535), Put32(b, 12, 65535); }},
  };
  // An 8 x 8 DXT1 picture needs exactly 32 bytes, so dropping one already cuts the first level.
  // The decoder is called directly so that the 4-byte input reaches it, and not just the
  // dispatcher's own check for short input.
  ExpectAllRefused(DecodeDDSImage, DdsHeader(8, 8, 1, "DXT1", 32), cases);
}

// ---------------------------------------------------------------- JPEG

TEST_F(ScratchTest, JpegVariantsMatchDjpeg) {
  // Decoded by the same library with the same defaults as djpeg: exact.
  constexpr int kJpegTolerance = 0;
  struct JpegCase {
    const char* name;
    const char* cjpeg;
    bool grey;
  };
  const JpegCase cases[] = {
      {"baseline", "-quality 85", false},
      {"progressive", "-progressive -quality 70", false},
      {"greyscale", "-grayscale", true},
      {"4:4:4, optimised", "-sample 1x1 -optimize", false},
  };
  const std::string ppm = Path("p.ppm").string();
  // Neither 35 nor 21 is a multiple of 8, so the JPEG has partly used blocks at its right and
  // bottom edges that the decoder must crop.
  MakePicture("ppm:" + ppm, "", "35x21");
  for (const JpegCase& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string jpg = Path("p.jpg").string();
    const std::string back = Path("back.pnm").string();
    ASSERT_EQ(RunTool("cjpeg " + std::string(c.cjpeg) + " -outfile '" + jpg + "' '" + ppm + "'"), 0);
    ASSERT_EQ(RunTool("djpeg -pnm -outfile '" + back + "' '" + jpg + "'"), 0);
    Bytes pnm = ReadBytes(back);
    // P5 or P6, "35 21", "255", then the samples.
    const size_t samples = 35 * 21 * (c.grey ? 1 : 3);
    // Guards the step back from the end below, which would otherwise start before the beginning of
    // a short file.
    ASSERT_GT(pnm.size(), samples);
    // Takes the samples from the end of the file, 2205 bytes for colour or 735 for grey, so the
    // text header need not be parsed.
    Bytes expected(pnm.end() - long(samples), pnm.end());
    Bytes expectedRGBA;
    for (size_t i = 0; i < 35 * 21; ++i) {
      // A grey file has one sample a pixel where our decoder still returns three, so the expected
      // picture repeats the sample for red, green and blue.
      for (int ch = 0; ch < 3; ++ch) expectedRGBA.push_back(expected[c.grey ? i : i * 3 + ch]);
      expectedRGBA.push_back(255);
    }
    Bytes file = ReadBytes(jpg);
    Decoded d;
    Decode(file, &d);
    ASSERT_EQ(d.result, 1);
    EXPECT_EQ(d.format, kGFXFormatRGB24);
    EXPECT_EQ(d.info.width, 35);
    EXPECT_EQ(d.info.height, 21);
    EXPECT_EQ(d.info.bits, 24);
    EXPECT_EQ(d.info.packedSize, file.size());
    EXPECT_EQ(d.info.rawSize, 0u);
    EXPECT_LE(MaxDifference(AsRGBA(d), expectedRGBA), kJpegTolerance);

    // A header-only decode reports the file's size in rawSize, where the full decode above leaves
    // 0 there.
    Decoded header;
    Decode(file, &header, 1);
    EXPECT_EQ(header.result, 1);
    EXPECT_EQ(header.pixels, nullptr);
    EXPECT_EQ(header.info.width, 35);
    EXPECT_EQ(header.info.rawSize, file.size());
  }
}

TEST_F(ScratchTest, JpegsThatCannotBeTakenAreRefused) {
  const std::string ppm = Path("p.ppm").string();
  MakePicture("ppm:" + ppm, "", "16x16");
  const std::string jpg = Path("p.jpg").string();
  ASSERT_EQ(RunTool("cjpeg -outfile '" + jpg + "' '" + ppm + "'"), 0);
  const Bytes good = ReadBytes(jpg);
  const std::string cmyk = Path("cmyk.jpg").string();
  ASSERT_EQ(RunTool(std::string(kConvert) + " '" + ppm + "' -colorspace CMYK '" + cmyk + "'"), 0);
  Bytes cmykBytes = ReadBytes(cmyk);

  // The dispatcher looks for a JFIF segment straight after the start marker: byte 3 is the low
  // half of that segment's marker and the name begins at byte 6. The last mutation starts at 20,
  // behind that segment, and spares the two bytes of the end marker.
  std::vector<Mutation> cases = {
      {"Exif segment second", [](Bytes& b) { b[3] = 0xE1; }},
      {"no JFIF name", [](Bytes& b) { b[6] = 'X'; }},
      {"signature only", [](Bytes& b) { b.resize(10); }},
      {"ends before the frame header", [](Bytes& b) { b.resize(40); }},
      {"scan data garbage", [](Bytes& b) { std::memset(&b[20], 0xFF, b.size() - 22); }},
  };
  ExpectAllRefused(DecodeImageBytes, good, cases);

  // ImageMagick writes CMYK with an Adobe segment first, so the decoder is
  // called directly.
  Decoded d;
  DecodeWith(DecodeJPEGImage, cmykBytes, &d);
  EXPECT_EQ(d.result, 0);
  EXPECT_EQ(d.pixels, nullptr);
}

// ---------------------------------------------------------------- dispatch, sources

TEST(ImageDispatch, SignaturesPickTheirDecoder) {
  // The same Decoded serves the whole test, so the final good decode also shows that the refusals
  // before it left nothing in the way.
  Decoded d;
  Decode(Bytes(13, 0), &d);
  EXPECT_EQ(d.result, 0) << "fewer than 14 bytes";
  Decode(Bytes{'B', 'M'}, &d);
  EXPECT_EQ(d.result, 0);
  Bytes garbage(100, 0x33);
  Decode(garbage, &d);
  EXPECT_EQ(d.result, 0);
  // A DDS signature wins over a BMP-looking start further on.
  Bytes bmp = MakeBmp8(3, 3);
  Bytes notDds = bmp;
  // Everything after the first four bytes is still a valid BMP, so success here would mean that
  // the signature had been passed over.
  std::memcpy(notDds.data(), "DDS ", 4);
  Decode(notDds, &d);
  EXPECT_EQ(d.result, 0);
  // A TGA footer wins over a BMP signature.
  Bytes tga = TgaHeader(2, 1, 1);
  tga.insert(tga.end(), {0, 0, 255});
  tga = WithFooter(tga);
  // An identification length of 66 puts the pixels at 18 + 66 = 84 in a file of only 47 bytes, so
  // the TGA decoder has to refuse it and no other decoder may take over.
  tga[0] = 'B', tga[1] = 'M';  // identification length 'B': past the end
  Decode(tga, &d);
  EXPECT_EQ(d.result, 0);
  // The outputs are reset on failure.
  EXPECT_EQ(d.pixels, nullptr);
  EXPECT_EQ(d.info.width, 0);
  Decode(bmp, &d);
  EXPECT_EQ(d.result, 1);
}

TEST_F(ScratchTest, FileAndResourceSources) {
  const Bytes bmp = MakeBmp8(4, 2);
  const fs::path file = Path("Fondo.BMP");
  WriteBytes(file, bmp);
  // Turns the host path into the Windows form that the file source takes: a drive letter in front
  // and backslashes between the parts.
  std::string windows = "C:" + file.string();
  for (char& c : windows)
    if (c == '/') c = '\\';
  // Components are matched without regard to case.
  windows.replace(windows.size() - 9, 9, "fondo.bmp");
  Decoded d;
  EXPECT_EQ(DecodeImageFile(windows.c_str(), &d.pixels, &d.format, d.palette, &d.info, 0), 1);
  EXPECT_EQ(d.info.width, 4);
  // These calls bypass DecodeWith, so the block must be freed here before the next call can
  // overwrite the pointer.
  std::free(d.pixels);
  d.pixels = nullptr;
  EXPECT_EQ(DecodeImageFile("C:\\no\\such\\file.bmp", &d.pixels, &d.format, d.palette, &d.info, 0), 0);
  WriteBytes(file, {});
  EXPECT_EQ(DecodeImageFile(windows.c_str(), &d.pixels, &d.format, d.palette, &d.info, 0), 0);

  // A bitmap resource is a DIB without file header; a raw-data resource of
  // the same name is only looked at when there is no bitmap.
  static const Bytes dib(bmp.begin() + 14, bmp.end());
  // Static, like the table and the DIB, because the registered entries point at these bytes and
  // must not be left dangling when the test returns.
  static const Bytes other = MakeBmp8(7, 1);
  static const HostResource table[] = {
      {HOST_RT_BITMAP, "TEST_DIB", dib.data(), uint32_t(dib.size())},
      {10, "TEST_DIB", other.data(), uint32_t(other.size())},
      {10, "TEST_RAW", other.data(), uint32_t(other.size())},
      {10, "TEST_EMPTY", other.data(), 0},
  };
  // The count must be kept in step with the table above.
  HostRegisterResources(table, 4);
  // The two entries of this name differ in width, 4 for the bitmap and 7 for the raw data, so the
  // width tells which was used.
  EXPECT_EQ(DecodeImageResource("test_dib", &d.pixels, &d.format, d.palette, &d.info, 1), 1);
  EXPECT_EQ(d.info.width, 4);
  EXPECT_EQ(DecodeImageResource("TEST_RAW", &d.pixels, &d.format, d.palette, &d.info, 1), 1);
  EXPECT_EQ(d.info.width, 7);
  EXPECT_EQ(DecodeImageResource("TEST_EMPTY", &d.pixels, &d.format, d.palette, &d.info, 1), 0);
  EXPECT_EQ(DecodeImageResource("TEST_NONE", &d.pixels, &d.format, d.palette, &d.info, 1), 0);
}

TEST(ImageInfoBlockLayout, FieldsAtTheirOffsets) {
  uint8_t block[kImageInfoBlockBytes];
  // Each byte holds 0xA0 plus its own offset, so a field's value shows where it was read: 0xA1A0
  // comes from offsets 0 and 1, and 0xB2B1B0AF from 15 to 18.
  for (int i = 0; i < kImageInfoBlockBytes; ++i) block[i] = uint8_t(0xA0 + i);
  ImageInfoBlock info;
  ReadImageInfoBlock(block, &info);
  EXPECT_EQ(info.width, 0xA1A0);
  EXPECT_EQ(info.height, 0xA3A2);
  EXPECT_EQ(info.bits, 0xA4);
  EXPECT_EQ(info.flags, 0xA5);
  EXPECT_EQ(info.hotX, int16_t(0xA8A7));
  EXPECT_EQ(info.keyY, int16_t(0xAEAD));
  EXPECT_EQ(info.packedSize, 0xB2B1B0AFu);
  EXPECT_EQ(info.rawSize, 0xB6B5B4B3u);
  uint8_t again[kImageInfoBlockBytes];
  WriteImageInfoBlock(info, again);
  // Byte 6 belongs to no field, so it cannot survive the round trip and must be written as 0. The
  // 16 bytes after it are four 16-bit and two 32-bit fields, and the rest up to byte 46 holds
  // nothing from the structure.
  EXPECT_EQ(std::memcmp(again, block, 6), 0);
  EXPECT_EQ(again[6], 0);
  EXPECT_EQ(std::memcmp(again + 7, block + 7, 16), 0);
  EXPECT_EQ(again[46], 0);
}

// ---------------------------------------------------------------- archives

// A version-3 image archive built by hand: header, directory (u16 name
// length, name, u32 offset), then per entry "info", 47, the block, the
// optional "pal " chunk and "data" with the bytes.
struct HandEntry {
  // The name also goes into the directory, where the builder writes only the low byte of its
  // length, so it must stay under 256 characters.
  std::string name;
  ImageInfoBlock info;
  Bytes palette;  // empty or 1024 bytes
  Bytes data;
};

// Works in two passes: the first writes the directory with offsets computed ahead, the second
// appends the entries in the same order. Nothing checks the contents, so broken entries can be
// built on purpose.
Bytes BuildGfxArchive(const std::vector<HandEntry>& entries) {
  Bytes b = {'G', 'F', 'X', ' ', 'D', 'a', 't', 'a', ' ', 'F', 'i', 'l', 'e', '.', 0x1A, 0xE1, 0xAF, 3, 0, 0, 0};
  Put16(b, 19, uint16_t(entries.size()));
  // The entries start where the directory ends, so its full size is needed before the first offset
  // can be written: 21 header bytes, then 6 and the name's length for each entry.
  size_t directory = b.size();
  for (const HandEntry& e : entries) directory += 2 + e.name.size() + 4;
  size_t at = directory;
  for (const HandEntry& e : entries) {
    b.push_back(uint8_t(e.name.size()));
    b.push_back(0);
    b.insert(b.end(), e.name.begin(), e.name.end());
    b.insert(b.end(), 4, 0);
    Put32(b, b.size() - 4, uint32_t(at));
    // Must add up to just what the second loop writes for an entry: tag and length 8, the block,
    // 1028 for a palette if present, 4 for the data tag, and the bytes. A mismatch would shift the
    // offsets of the later entries.
    at += 8 + kImageInfoBlockBytes + (e.palette.empty() ? 0 : 4 + 1024) + 4 + e.data.size();
  }
  for (const HandEntry& e : entries) {
    uint8_t block[kImageInfoBlockBytes];
    WriteImageInfoBlock(e.info, block);
    b.insert(b.end(), {'i', 'n', 'f', 'o', kImageInfoBlockBytes, 0, 0, 0});
    b.insert(b.end(), block, block + kImageInfoBlockBytes);
    if (!e.palette.empty()) {
      b.insert(b.end(), {'p', 'a', 'l', ' '});
      b.insert(b.end(), e.palette.begin(), e.palette.end());
    }
    b.insert(b.end(), {'d', 'a', 't', 'a'});
    b.insert(b.end(), e.data.begin(), e.data.end());
  }
  return b;
}

// The default of 0 for packed and raw suits uncompressed entries; the zlib and JPEG ones give
// their packed size, since the data in the archive carries no length of its own.
ImageInfoBlock EntryInfo(int width, int height, int bits, int coding, bool palette, uint32_t packed = 0,
                         uint32_t raw = 0) {
  ImageInfoBlock info{};
  info.width = uint16_t(width);
  info.height = uint16_t(height);
  info.bits = uint8_t(bits);
  // The coding sits above the low three bits of the flags, clear of the palette flag.
  info.flags = uint8_t((palette ? kImageInfoPaletteFlag : 0) | coding << 3);
  // Four different values, two of them negative, so that swapped fields or a lost sign would show
  // in the decoded information.
  info.hotX = 3;
  info.hotY = -2;
  info.keyX = 1;
  info.keyY = -1;
  info.packedSize = packed;
  info.rawSize = raw;
  return info;
}

// Repeatable test bytes: the same size and seed give the same content, so expected data can simply
// be built again. The i >> 3 part shifts the sequence after each 8 bytes.
Bytes Pattern(size_t n, int seed) {
  Bytes b(n);
  for (size_t i = 0; i < n; ++i) b[i] = uint8_t(i * 7 + seed * 31 + (i >> 3));
  return b;
}

Bytes Zlib(const Bytes& raw) {
  // Small or hard to compress input can grow, so 1024 bytes are added. length goes in as the room
  // available and comes back as the bytes used.
  Bytes out(raw.size() + 1024);
  uint32_t length = uint32_t(out.size());
  EXPECT_GE(CompressZlib(out.data(), &length, raw.data(), uint32_t(raw.size())), 0);
  out.resize(length);
  return out;
}

// Builds one archive with an entry for each coding and depth, then decodes each of them first as
// header only and then in full.
TEST_F(ScratchTest, ImageArchiveEntriesDecodeByCodingAndBits) {
  const std::string ppm = Path("p.ppm").string();
  const std::string jpg = Path("p.jpg").string();
  MakePicture("ppm:" + ppm, "", "6x5");
  ASSERT_EQ(RunTool("cjpeg -outfile '" + jpg + "' '" + ppm + "'"), 0);
  const Bytes jpeg = ReadBytes(jpg);
  uint8_t* jpegPixels = nullptr;
  int jw = 0, jh = 0;
  // This call reports success as 0, unlike the decoders above that return 1. Its output is the
  // reference for the JPEG entry.
  ASSERT_EQ(DecodeJPEGFromMemory(jpeg.data(), int(jpeg.size()), &jpegPixels, &jw, &jh), 0);
  const Bytes jpegRGB(jpegPixels, jpegPixels + 6 * 5 * 3);
  std::free(jpegPixels);

  const Bytes palette = Pattern(1024, 9);
  // Five pixels a row take 15 bytes with no padding, since archive rows are stored tight; three
  // rows make the 45 bytes given as the raw size of the zlib entry.
  const Bytes rgb24 = Pattern(5 * 3 * 3, 2);
  struct EntryCase {
    HandEntry entry;
    int format;
    Bytes pixels;
    bool palette;
  };
  const std::vector<EntryCase> cases = {
      {{"raw8", EntryInfo(4, 2, 8, kImageCodingRaw, true), palette, Pattern(8, 1)}, kGFXFormatPalette8,
       Pattern(8, 1), true},
      {{"raw8/nopal", EntryInfo(4, 2, 8, kImageCodingRaw, false), {}, Pattern(8, 1)}, kGFXFormatPalette8,
       Pattern(8, 1), false},
      {{"raw16", EntryInfo(4, 2, 16, kImageCodingRaw, false), {}, Pattern(16, 3)}, kGFXFormatRGB565,
       Pattern(16, 3), false},
      {{"raw24", EntryInfo(5, 3, 24, kImageCodingRawAlt, false), {}, rgb24}, kGFXFormatBGR24, rgb24, false},
      {{"raw32", EntryInfo(3, 3, 32, kImageCodingRaw, false), {}, Pattern(36, 4)}, kGFXFormatBGRA32,
       Pattern(36, 4), false},
      {{"zlib24", EntryInfo(5, 3, 24, kImageCodingZlib, false, uint32_t(Zlib(rgb24).size()), 45), {}, Zlib(rgb24)},
       kGFXFormatBGR24, rgb24, false},
      {{"jpeg", EntryInfo(6, 5, 24, kImageCodingJPEG, false, uint32_t(jpeg.size())), {}, jpeg}, kGFXFormatRGB24,
       jpegRGB, false},
  };
  std::vector<HandEntry> entries;
  for (const EntryCase& c : cases) entries.push_back(c.entry);
  const Bytes bytes = BuildGfxArchive(entries);
  CGFXFile archive;
  ASSERT_EQ(archive.OpenMemory("test.dat", bytes.data(), uint32_t(bytes.size())), 1);
  for (const EntryCase& c : cases) {
    SCOPED_TRACE(c.entry.name);
    for (int headerOnly = 1; headerOnly >= 0; --headerOnly) {
      Decoded d;
      // Names compare without regard to case.
      std::string upper = c.entry.name;
      for (char& ch : upper) ch = char(std::toupper(ch));
      d.result = DecodeGFXEntry(&archive, upper.c_str(), &d.pixels, &d.format, d.palette, &d.info, headerOnly);
      ASSERT_EQ(d.result, 1);
      EXPECT_EQ(d.format, c.format);
      EXPECT_EQ(d.info.width, c.entry.info.width);
      EXPECT_EQ(d.info.hotX, 3);
      EXPECT_EQ(d.info.hotY, -2);
      EXPECT_EQ(d.info.keyX, 1);
      EXPECT_EQ(d.info.keyY, -1);
      EXPECT_EQ((d.info.flags & kImageInfoPaletteFlag) != 0, c.palette);
      if (c.palette) {
        // An archive palette is already in output order, so unlike a BMP colour table it must come
        // through unchanged.
        EXPECT_EQ(std::memcmp(d.palette, palette.data(), 1024), 0) << "used as stored";
      } else if (c.entry.info.bits == 8) {
        // An 8-bit entry without a palette gets a ramp in which entry i is grey i; green of entry
        // 200 stands for the rest.
        EXPECT_EQ(d.palette[200 * 4 + 1], 200) << "grey ramp";
      }
      if (headerOnly) {
        EXPECT_EQ(d.pixels, nullptr);
        continue;
      }
      ASSERT_NE(d.pixels, nullptr);
      // Compares as many bytes as the case expects. The entries are at most 90 bytes and hold
      // whole pictures, so a wrong row order or channel order shows.
      EXPECT_EQ(Bytes(d.pixels, d.pixels + c.pixels.size()), c.pixels);
    }
  }
}

TEST(ImageArchiveEntries, MissingPaletteChunkDecodesWithoutPalette) {
  // The flags announce a palette, but "data" follows the block directly.
  HandEntry e{"flagonly", EntryInfo(2, 2, 8, kImageCodingRaw, false), {}, Pattern(4, 5)};
  Bytes bytes = BuildGfxArchive({e});
  // The flags byte of the first entry: 21 for the archive header, 2 + 8 + 4 for its directory
  // record with the 8-letter name, 8 for the tag and length, and 5 within the block, 48 in all.
  bytes[21 + 2 + 8 + 4 + 8 + 5] |= kImageInfoPaletteFlag;
  CGFXFile archive;
  ASSERT_EQ(archive.OpenMemory("test.dat", bytes.data(), uint32_t(bytes.size())), 1);
  Decoded d;
  d.result = DecodeGFXEntry(&archive, "flagonly", &d.pixels, &d.format, d.palette, &d.info, 0);
  ASSERT_EQ(d.result, 1);
  // The result must report what was found and not what the entry announced, so the flag is
  // cleared.
  EXPECT_EQ(d.info.flags & kImageInfoPaletteFlag, 0);
  EXPECT_EQ(Bytes(d.pixels, d.pixels + 4), Pattern(4, 5));
}

TEST(ImageArchiveEntries, MalformedEntriesAreRefused) {
  const Bytes rgb = Pattern(4 * 4 * 3, 6);
  const Bytes packed = Zlib(rgb);
  // A sound stream that unpacks to 45 bytes where the picture needs 48, so the refusal must come
  // from comparing the unpacked size and not from an error in the stream.
  const Bytes shortPacked = Zlib(Bytes(rgb.begin(), rgb.end() - 3));
  Bytes corrupt = packed;
  // Changes one byte in the middle, leaving the stream's length and its first bytes as they were.
  corrupt[corrupt.size() / 2] ^= 0x55;
  // The sizes are chosen so that one thing fails at a time: a packed size of 100000 runs past the
  // whole archive, and 4000 x 4000 needs 48000000 bytes where the entry states 48. The 4 x 5
  // picture needs 60 bytes and has 48.
  const std::vector<HandEntry> entries = {
      {"bits12", EntryInfo(4, 4, 12, kImageCodingRaw, false), {}, rgb},
      {"zerowidth", EntryInfo(0, 4, 24, kImageCodingRaw, false), {}, rgb},
      {"rawhuge", EntryInfo(65535, 65535, 32, kImageCodingRaw, false), {}, rgb},
      {"zlibshort", EntryInfo(4, 4, 24, kImageCodingZlib, false, uint32_t(shortPacked.size()), 48), {}, shortPacked},
      {"zlibcorrupt", EntryInfo(4, 4, 24, kImageCodingZlib, false, uint32_t(corrupt.size()), 48), {}, corrupt},
      {"zlibpastend", EntryInfo(4, 4, 24, kImageCodingZlib, false, 100000, 48), {}, packed},
      {"zlibtoosmall", EntryInfo(4000, 4000, 24, kImageCodingZlib, false, uint32_t(packed.size()), 48), {}, packed},
      {"zlibempty", EntryInfo(4, 4, 24, kImageCodingZlib, false, 0, 48), {}, packed},
      {"jpegnone", EntryInfo(4, 4, 24, kImageCodingJPEG, false, 0), {}, rgb},
      {"jpeggarbage", EntryInfo(4, 4, 24, kImageCodingJPEG, false, uint32_t(rgb.size())), {}, rgb},
      // Entry data runs on into the next entry, so only the last one can end
      // short.
      {"rawshort", EntryInfo(4, 5, 24, kImageCodingRaw, false), {}, rgb},
  };
  const Bytes bytes = BuildGfxArchive(entries);
  CGFXFile archive;
  ASSERT_EQ(archive.OpenMemory("test.dat", bytes.data(), uint32_t(bytes.size())), 1);
  for (const HandEntry& e : entries) {
    SCOPED_TRACE(e.name);
    Decoded d;
    d.result = DecodeGFXEntry(&archive, e.name.c_str(), &d.pixels, &d.format, d.palette, &d.info, 0);
    EXPECT_EQ(d.result, 0) << e.name;
    EXPECT_EQ(d.pixels, nullptr) << e.name;
  }
  Decoded d;
  // A missing name and a missing archive must both be refused with 0 even when only the header is
  // asked for.
  EXPECT_EQ(DecodeGFXEntry(&archive, "absent", &d.pixels, &d.format, d.palette, &d.info, 1), 0);
  EXPECT_EQ(DecodeGFXEntry(nullptr, "bits12", &d.pixels, &d.format, d.palette, &d.info, 1), 0);
}

TEST_F(ScratchTest, JpegEntryOfAnotherSizeIsRefused) {
  const std::string ppm = Path("p.ppm").string();
  const std::string jpg = Path("p.jpg").string();
  MakePicture("ppm:" + ppm, "", "6x5");
  ASSERT_EQ(RunTool("cjpeg -outfile '" + jpg + "' '" + ppm + "'"), 0);
  const Bytes jpeg = ReadBytes(jpg);
  // The entry says 7 pixels wide while its JPEG is 6, so the size in the archive has to be
  // compared with the one in the JPEG itself.
  const Bytes bytes = BuildGfxArchive({{"wide", EntryInfo(7, 5, 24, kImageCodingJPEG, false, uint32_t(jpeg.size())), {}, jpeg}});
  CGFXFile archive;
  ASSERT_EQ(archive.OpenMemory("test.dat", bytes.data(), uint32_t(bytes.size())), 1);
  Decoded d;
  EXPECT_EQ(DecodeGFXEntry(&archive, "wide", &d.pixels, &d.format, d.palette, &d.info, 0), 0);
  EXPECT_EQ(d.pixels, nullptr);
}

// A general archive built by hand: header, directory of NUL-terminated
// names with offset and size, the data, and the CRC-32 trailer.
Bytes BuildFastArchive(const std::vector<std::pair<std::string, Bytes>>& members) {
  // The signature takes 16 bytes and the fields after it 10, so the directory starts at 26. The
  // member count at offset 20 is filled in next.
  Bytes b = {'F', 'a', 's', 't', ' ', 'D', 'a', 't', 'a', ' ', 'F', 'i', 'l', 'e', '.', 0x1A};
  b.insert(b.end(), {0x54, 0x6B, 2, 0, 0, 0, 0, 0, 0, 0});
  Put16(b, 20, uint16_t(members.size()));
  size_t at = b.size();
  // Each directory record is the name, its NUL and two 32-bit fields. Adding them up first gives
  // the offset at which the first member's data will start.
  for (const auto& [name, data] : members) at += name.size() + 1 + 8;
  for (const auto& [name, data] : members) {
    b.insert(b.end(), name.begin(), name.end());
    b.push_back(0);
    b.insert(b.end(), 8, 0);
    // The record's eight placeholder bytes are the last in the buffer at this point, so the offset
    // and size can be placed by counting back from the end.
    Put32(b, b.size() - 8, uint32_t(at));
    Put32(b, b.size() - 4, uint32_t(data.size()));
    at += data.size();
  }
  for (const auto& [name, data] : members) b.insert(b.end(), data.begin(), data.end());
  // Covers everything from the signature to the last data byte, so it must come after all the
  // patching, and the trailer itself stays outside it.
  uint32_t crc = Crc32(0, b.data(), b.size());
  b.insert(b.end(), 4, 0);
  Put32(b, b.size() - 4, crc);
  return b;
}

TEST(FastArchiveMembers, MemberIsReadWholeAndDecoded) {
  const Bytes bmp = MakeBmp8(3, 2);
  // The name is stored with a backslash and a capital but asked for with a slash and in lower
  // case, so the lookup has to treat both pairs as equal.
  const Bytes bytes = BuildFastArchive({{"GFX\\Fondo.bmp", bmp}, {"empty.bmp", {}}, {"junk.bin", Pattern(40, 1)}});
  CFastFile archive;
  // Here 0 means success, the opposite of CGFXFile::OpenMemory. The last argument allows a single
  // open member.
  ASSERT_EQ(archive.OpenMemory("test.dat", bytes.data(), uint32_t(bytes.size()), 1), 0);
  Decoded d;
  ASSERT_EQ(DecodeImageFastMember(&archive, "gfx/fondo.bmp", &d.pixels, &d.format, d.palette, &d.info, 0), 1);
  EXPECT_EQ(d.info.width, 3);
  // The bottom-up BMP puts stored row 1 first, and its first pixel is 0 + 16 * 1 = 16.
  EXPECT_EQ(d.pixels[0], 16);
  // The one member slot was given back.
  Decoded again;
  EXPECT_EQ(DecodeImageFastMember(&archive, "gfx/fondo.bmp", &again.pixels, &again.format, again.palette,
                                  &again.info, 1), 1);
  // An empty member and one with no known signature are found in the archive but cannot be
  // decoded; an absent name and a null archive fail before there is anything to decode. All four
  // must give 0.
  EXPECT_EQ(DecodeImageFastMember(&archive, "empty.bmp", &again.pixels, &again.format, again.palette,
                                  &again.info, 1), 0);
  EXPECT_EQ(DecodeImageFastMember(&archive, "junk.bin", &again.pixels, &again.format, again.palette,
                                  &again.info, 1), 0);
  EXPECT_EQ(DecodeImageFastMember(&archive, "absent.bmp", &again.pixels, &again.format, again.palette,
                                  &again.info, 1), 0);
  EXPECT_EQ(DecodeImageFastMember(nullptr, "x", &again.pixels, &again.format, again.palette, &again.info, 1), 0);
}

}  // namespace
