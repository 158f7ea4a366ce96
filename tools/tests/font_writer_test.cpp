/*
 * Checks font building at three levels: the bytes BuildFont lays out, the glyphs CutGlyphSheet
 * cuts from a picture, and the file the make_font program writes. The first test pins BuildFont to
 * bytes written by hand; the tool test then uses BuildFont to make its expected file, so a failure
 * in the first can also explain one in the last. Refused input gives a non-zero code and leaves
 * the output empty.
 */
#include "tools/font_writer.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "tests/support/child_process.h"
#include "tests/support/temp_folder.h"

namespace {

using Bytes = std::vector<uint8_t>;

// A glyph holds width x height palette indices, so with height 2 the 1-wide 'A' has 2 pixels and
// the 3-wide 0xE1 has 6. A palette entry takes three bytes, which puts entry 255 at 765.
FontDescription TwoGlyphFont() {
  FontDescription font;
  font.height = 2;
  font.keyIndex = 7;
  font.palette[3] = 10;  // entry 1
  font.palette[4] = 20;
  font.palette[5] = 30;
  font.palette[765] = 0xFF;  // entry 255, red
  font.glyphs.push_back({'A', 1, {1, 2}});
  font.glyphs.push_back({0xE1, 3, {1, 7, 7, 7, 7, 2}});
  return font;
}

// Binary mode keeps line-end bytes unchanged. A file that cannot be opened reads as an empty
// vector, so a missing output fails the caller's comparison.
Bytes ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), {});
}

TEST(FontWriter, WritesTheFormatByteForByte) {
  // Built by hand from the layout: magic, count, height, key, palette,
  // glyph table, then the pixels glyph after glyph.
  Bytes expected = {'A', 'r', 'c', 'h', 'i', 'v', 'o', ' ', 'F', 'N', 'T', '.', 0x1A,
                    2, 0, 0, 0,   // glyph count
                    2, 0, 0, 0,   // height
                    7};           // key index
  Bytes palette(768, 0);
  palette[3] = 10;
  palette[4] = 20;
  palette[5] = 30;
  palette[765] = 0xFF;
  expected.insert(expected.end(), palette.begin(), palette.end());
  // 13 magic bytes + 4 + 4 + 1 + 768 palette bytes = 790, the offset where the glyph table starts.
  ASSERT_EQ(expected.size(), 790u);
  // A table entry is the character byte and a 32-bit little-endian width. No pixel offset is
  // stored; it follows from the earlier widths times the height, so 0xE1 starts 2 bytes into the
  // pixels.
  Bytes table = {'A', 1, 0, 0, 0, 0xE1, 3, 0, 0, 0};
  Bytes pixels = {1, 2, 1, 7, 7, 7, 7, 2};
  expected.insert(expected.end(), table.begin(), table.end());
  expected.insert(expected.end(), pixels.begin(), pixels.end());

  Bytes out;
  ASSERT_EQ(BuildFont(TwoGlyphFont(), &out), 0);
  EXPECT_EQ(out, expected);

  FontDescription empty;
  empty.height = 16;
  // The vector still holds the two-glyph file here, so the exact size of 790 also shows that
  // BuildFont replaces old content instead of appending to it.
  ASSERT_EQ(BuildFont(empty, &out), 0);
  ASSERT_EQ(out.size(), 790u);
  EXPECT_EQ(Bytes(out.begin() + 13, out.begin() + 22), (Bytes{0, 0, 0, 0, 16, 0, 0, 0, 0}));
}

TEST(FontWriter, RefusesGlyphsThatDisagreeWithTheHeight) {
  struct Case {
    const char* what;
    FontGlyph glyph;
  } cases[] = {
      {"too few pixels", {'A', 2, {1, 2, 3}}},
      {"too many pixels", {'A', 1, {1, 2, 3}}},
      {"character 0 ends a text and can never be drawn", {0, 1, {1, 2}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    FontDescription font = TwoGlyphFont();
    font.glyphs.push_back(c.glyph);
    // Starts non-empty so that the check below proves a refusal clears the output.
    Bytes out = {9};
    EXPECT_EQ(BuildFont(font, &out), kFontWriterBadGlyph) << c.what;
    EXPECT_TRUE(out.empty()) << c.what;
  }
}

TEST(FontWriter, CutsASheetIntoFixedOrProportionalGlyphs) {
  // Two 3 x 2 cells side by side; key 0. "A" uses two columns, " " none.
  Bytes sheet = {5, 6, 0, 0, 0, 0,
                 0, 7, 0, 0, 0, 0};
  FontDescription fixed;
  ASSERT_EQ(CutGlyphSheet(sheet, 6, 2, 3, 2, "A ", false, 1, &fixed), 0);
  ASSERT_EQ(fixed.glyphs.size(), 2u);
  EXPECT_EQ(fixed.height, 2u);
  EXPECT_EQ(fixed.glyphs[0].width, 3u);
  EXPECT_EQ(fixed.glyphs[0].pixels, (Bytes{5, 6, 0, 0, 7, 0}));

  FontDescription narrow;
  ASSERT_EQ(CutGlyphSheet(sheet, 6, 2, 3, 2, "A ", true, 1, &narrow), 0);
  EXPECT_EQ(narrow.glyphs[0].width, 2u);
  // Column 2 holds only the key, so it is dropped from both rows and the pixels are repacked at
  // width 2.
  EXPECT_EQ(narrow.glyphs[0].pixels, (Bytes{5, 6, 0, 7}));
  EXPECT_EQ(narrow.glyphs[1].character, ' ');
  // A cell of nothing but key pixels still gets one column, not zero.
  EXPECT_EQ(narrow.glyphs[1].width, 1u);
  EXPECT_EQ(narrow.glyphs[1].pixels, (Bytes{0, 0}));

  FontDescription bad;
  EXPECT_EQ(CutGlyphSheet(sheet, 6, 2, 3, 2, "ABC", false, 1, &bad), kFontWriterBadSheet);  // 2 cells only
  // Three rows of 6 need 18 bytes, but the sheet has 12.
  EXPECT_EQ(CutGlyphSheet(sheet, 6, 3, 3, 2, "A", false, 1, &bad), kFontWriterBadSheet);    // short sheet
  EXPECT_EQ(CutGlyphSheet(sheet, 6, 2, 0, 2, "A", false, 1, &bad), kFontWriterBadSheet);
  EXPECT_TRUE(bad.glyphs.empty());
}

TEST(MakeFontTool, WritesWhatTheLibraryBuilds) {
  namespace fs = std::filesystem;
  TempFolder folder("make-font");
  const fs::path dir = folder.Host();
  ASSERT_FALSE(dir.empty());
  const std::string tool = std::string(RUKALDO_BINARY_DIR) + "/tools/make_font";
  {
    // The enclosing braces close this stream, which flushes the picture to disk before the tool is
    // started.
    std::ofstream pgm(dir / "sheet.pgm", std::ios::binary);
    pgm << "P5\n# glyphs\n6 2\n255\n";
    const char pixels[] = {5, 6, 0, 0, 9, 0, 0, 7, 0, 0, 9, 0};
    pgm.write(pixels, sizeof pixels);
    Bytes palette(768, 0);
    palette[5 * 3] = 0x55;
    std::ofstream(dir / "pal.bin", std::ios::binary).write(reinterpret_cast<const char*>(palette.data()), 768);
  }
  auto run = [&](std::vector<std::string> args) {
    ChildProcess child = StartChild(tool, args, {});
    return WaitChild(child, 10000);
  };
  const std::string out = (dir / "out.fnt").string();
  const std::string sheet = (dir / "sheet.pgm").string();
  ASSERT_EQ(run({out, sheet, "--cell", "3x2", "--range", "65-66", "--proportional", "--palette",
                 (dir / "pal.bin").string()}),
            0);
  FontDescription expected;
  expected.palette[5 * 3] = 0x55;
  expected.glyphs.push_back({'A', 2, {5, 6, 0, 7}});
  // The blank column left of the strokes stays; only the one to the right is trimmed.
  expected.glyphs.push_back({'B', 2, {0, 9, 0, 9}});
  expected.height = 2;
  Bytes bytes;
  ASSERT_EQ(BuildFont(expected, &bytes), 0);
  EXPECT_EQ(ReadFile(out), bytes);

  // The default palette is a grey ramp and cells keep their width.
  ASSERT_EQ(run({out, sheet, "--cell", "3x2", "--chars", "xy", "--key", "9"}), 0);
  bytes = ReadFile(out);
  // Two table entries of 5 bytes, then two untrimmed 3 x 2 glyphs.
  ASSERT_EQ(bytes.size(), 790u + 10u + 12u);
  EXPECT_EQ(bytes[21], 9);
  EXPECT_EQ(bytes[22 + 3 * 200], 200);
  EXPECT_EQ(Bytes(bytes.begin() + 790, bytes.begin() + 800), (Bytes{'x', 3, 0, 0, 0, 'y', 3, 0, 0, 0}));

  EXPECT_NE(run({out, sheet, "--cell", "3x2", "--chars", "xyz"}), 0);  // two cells only
  EXPECT_NE(run({out, sheet, "--chars", "x"}), 0);
  EXPECT_NE(run({out, (dir / "missing.pgm").string(), "--cell", "3x2", "--chars", "x"}), 0);
}

}  // namespace
