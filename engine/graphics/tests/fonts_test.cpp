/*
 * Loads fonts built in memory and checks what they hold, how wide their texts measure and what
 * they send to the graphics driver. MakeFont and Build turn a list of characters and widths into
 * file bytes, which the loaders take directly or from a file, an archive or a resource. The driver
 * slots belong to the recorder, except DrawImage, whose calls are kept with a copy of their source
 * rectangle. The driver table and GraphicsState have to be set up before a font is loaded, since
 * the loader creates its image through the one and takes its row width from the other.
 */
#include "engine/graphics/fonts.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "engine/base/fast_file.h"
#include "engine/graphics/driver_table.h"
#include "engine/graphics/graphics.h"
#include "engine/graphics/graphics_state.h"
#include "platform/resources.h"
#include "tests/support/recording_driver.h"
#include "tests/support/temp_folder.h"
#include "tools/archive_writer.h"
#include "tools/font_writer.h"

namespace {

using Bytes = std::vector<uint8_t>;
constexpr ImageHandle kAtlas = 77;

// DrawImage is kept here rather than by the recorder, whose pointers would
// point at the drawing code's own rectangle after the call.
struct DrawnGlyph {
  ImageHandle image;
  int x, y;
  uint32_t flags;
  RECT source;
};
std::vector<DrawnGlyph> drawn;

int RecordDrawImage(ImageHandle image, int x, int y, uint32_t flags, const RECT* source, float) {
  // A null source is kept as -1 in all four fields, which matches none of the expected rectangles.
  drawn.push_back({image, x, y, flags, source ? *source : RECT{-1, -1, -1, -1}});
  return 0;
}

// hasRect keeps a null rectangle apart from an all-zero one; the call that ends a text passes
// null.
struct HookCall {
  int character;
  bool hasRect;
  RECT rect;
};
std::vector<HookCall> hookCalls;

// A gets 1, which skips the glyph and its advance; B gets 2, which advances without drawing; other
// characters get 0 and are drawn. The closing call for character 0 gets 0 too.
int AnswerByCharacter(int character, const RECT* rect, void*) {
  hookCalls.push_back({character, rect != nullptr, rect ? *rect : RECT{}});
  if (character == 'A') return 1;
  if (character == 'B') return 2;
  return 0;
}

// Glyph i is filled with index (i + 1) except its first pixel, which is the
// key 0, so the colour-key point is the first glyph's top-left corner.
FontDescription MakeFont(uint32_t height, const std::vector<std::pair<char, uint32_t>>& glyphs) {
  FontDescription font;
  font.height = height;
  font.keyIndex = 0;
  for (int i = 0; i < 256; i++) {
    // A grey ramp: entry i is (i, i, i), so luminance equals the index and expected colours can be
    // read off it.
    font.palette[i * 3] = uint8_t(i);
    font.palette[i * 3 + 1] = uint8_t(i);
    font.palette[i * 3 + 2] = uint8_t(i);
  }
  uint8_t fill = 1;
  for (auto [character, width] : glyphs) {
    FontGlyph glyph{uint8_t(character), width, Bytes(size_t(width) * height, fill++)};
    if (!glyph.pixels.empty()) glyph.pixels[0] = 0;
    font.glyphs.push_back(glyph);
  }
  return font;
}

Bytes Build(const FontDescription& font) {
  Bytes bytes;
  EXPECT_EQ(BuildFont(font, &bytes), 0);
  return bytes;
}

// A - 7, B - 8, C - 3 pixels wide, 4 high.
Bytes SmallFont() { return Build(MakeFont(4, {{'A', 7}, {'B', 8}, {'C', 3}})); }

std::vector<RecordedCall> CallsTo(int slot) {
  std::vector<RecordedCall> out;
  for (const RecordedCall& call : GetRecordedCalls())
    if (call.slot == slot) out.push_back(call);
  return out;
}

class Fonts : public ::testing::Test {
 protected:
  void SetUp() override {
    InstallRecordingDriver();
    // Comes after the install, which fills the whole table and would overwrite it.
    GraphicsDriverTable.DrawImage = RecordDrawImage;
    SetRecordedAnswer(kGFXSlotCreateImageFromPixels, kAtlas);
    GraphicsState = GraphicsStateRecord{};
    // The width sets the longest atlas row: 640 less 64 is 576.
    GraphicsState.width = 640;
    GraphicsState.height = 480;
    GraphicsState.clip = RECT{0, 0, 640, 480};
    ASSERT_EQ(CreateFontTable(), 0);
    drawn.clear();
    hookCalls.clear();
    SetGlyphDrawHook(nullptr, nullptr);
  }
  void TearDown() override {
    // Freeing the fonts calls the driver's FreeImage, so this has to run before the table goes
    // back to the null driver.
    ReleaseImageAndFontTables();
    SetGlyphDrawHook(nullptr, nullptr);
    GraphicsState = GraphicsStateRecord{};
    FillNullDriverTable();
  }
  FontHandle Load(const Bytes& bytes, uint32_t flags = 0) {
    return LoadFontFromMemory(bytes.data(), bytes.size(), flags);
  }
};

TEST_F(Fonts, LoadsMeasuresAndBuildsTheRowAtlas) {
  Bytes bytes = SmallFont();
  FontHandle font = Load(bytes, 0x40000010u);
  ASSERT_EQ(font, 1);
  EXPECT_EQ(GetGraphicsLastError(), 0);
  GFXFont* record = GetFontRecord(font);
  ASSERT_NE(record, nullptr);
  EXPECT_EQ(GetFontHeight(font), 4);
  EXPECT_EQ(record->glyphImage, kAtlas);
  EXPECT_EQ(record->alpha, 1.0f);
  EXPECT_EQ(GetFontColor(font), 0xFFFFFFFFu);
  EXPECT_STREQ(record->characters, "ABC");

  auto created = CallsTo(kGFXSlotCreateImageFromPixels);
  ASSERT_EQ(created.size(), 1u);
  // format 1, 576 x 4 (display width less 64), flags cut to bits 0-23, hot spot 0, 0
  EXPECT_EQ(created[0].integers, (std::vector<int64_t>{1, 576, 4, 0x10, 0, 0}));
  EXPECT_EQ(created[0].pointers[0], record->pixels);
  EXPECT_EQ(created[0].pointers[1], record->palette);
  auto keyed = CallsTo(kGFXSlotSetImageColorKeyFromPixel);
  ASSERT_EQ(keyed.size(), 1u);
  EXPECT_EQ(keyed[0].integers, (std::vector<int64_t>{kAtlas, 0, 0}));

  // Glyphs side by side on one row, each row of a glyph in its place.
  EXPECT_EQ(record->positions[1].x, 7u);
  EXPECT_EQ(record->positions[2].x, 15u);
  EXPECT_EQ(record->pixels[0], 0);
  EXPECT_EQ(record->pixels[1], 1);
  // Row 3, column 6 is A's bottom-right pixel. Columns 14 and 17 are the same corner of B and C,
  // and column 18 is the first one no glyph covers.
  EXPECT_EQ(record->pixels[3 * 576 + 6], 1);
  EXPECT_EQ(record->pixels[7], 0);
  EXPECT_EQ(record->pixels[3 * 576 + 14], 2);
  EXPECT_EQ(record->pixels[3 * 576 + 17], 3);
  EXPECT_EQ(record->pixels[3 * 576 + 18], 0);
  EXPECT_EQ(record->palette[200], 0xFFC8C8C8u);  // red, green, blue, alpha 255
  EXPECT_EQ(record->luminance[200], 200);

  // A gap of 1 stands between two known glyphs: AB is 7 + 1 + 8 = 16, and ABC is 16 + 1 + 3 = 20.
  // An unknown character adds neither width nor gap, so AxB is 16 as well.
  struct Case {
    const char* text;
    int width;
  } cases[] = {
      {"", 0}, {"A", 7}, {"AB", 16}, {"ABC", 20}, {"AxB", 16}, {"xyz", 0}, {"BB", 17},
  };
  for (const Case& c : cases) EXPECT_EQ(MeasureTextWidth(font, "%s", c.text), c.width) << c.text;
  EXPECT_EQ(MeasureTextWidth(font, "A%cC%s", 'B', "A"), 7 + 8 + 3 + 7 + 3);
}

TEST_F(Fonts, DrawsGlyphsThroughTheDriverAlignedAndClipped) {
  Bytes bytes = SmallFont();
  FontHandle font = Load(bytes);
  ASSERT_EQ(font, 1);
  // The text AB is 16 wide and 4 high. Alignment 0 starts it at x, 1 moves it left by half its
  // width (100 - 8 = 92) and 2 by all of it (84). B follows 8 further on: A's 7 and the gap of 1.
  // Right and bottom edges are exclusive: A ends at 107, so a clip starting there drops it, and a
  // clip starting at y 54 drops both glyphs.
  struct Case {
    int align;
    RECT clip;
    std::vector<DrawnGlyph> expected;
  } cases[] = {
      {0, {0, 0, 640, 480}, {{kAtlas, 100, 50, 0, {0, 0, 7, 4}}, {kAtlas, 108, 50, 0, {7, 0, 15, 4}}}},
      {1, {0, 0, 640, 480}, {{kAtlas, 92, 50, 0, {0, 0, 7, 4}}, {kAtlas, 100, 50, 0, {7, 0, 15, 4}}}},
      {2, {0, 0, 640, 480}, {{kAtlas, 84, 50, 0, {0, 0, 7, 4}}, {kAtlas, 92, 50, 0, {7, 0, 15, 4}}}},
      // B starts at the clip's right edge: only A goes to the driver, which clips it.
      {0, {0, 0, 108, 480}, {{kAtlas, 100, 50, 0, {0, 0, 7, 4}}}},
      {0, {107, 0, 640, 480}, {{kAtlas, 108, 50, 0, {7, 0, 15, 4}}}},
      {0, {0, 54, 640, 480}, {}},
      {0, {0, 0, 640, 50}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "align " << c.align << ", clip " << c.clip.left << "," << c.clip.top << "-" << c.clip.right << "," << c.clip.bottom);
    drawn.clear();
    GraphicsState.clip = c.clip;
    EXPECT_EQ(PrintFontText(font, 100, 50, c.align, "A%s", "B"), 0);
    ASSERT_EQ(drawn.size(), c.expected.size()) << c.align << " " << c.clip.left;
    for (size_t i = 0; i < drawn.size(); i++) {
      EXPECT_EQ(drawn[i].image, c.expected[i].image);
      EXPECT_EQ(drawn[i].x, c.expected[i].x) << c.align << " glyph " << i;
      EXPECT_EQ(drawn[i].y, c.expected[i].y);
      EXPECT_EQ(drawn[i].flags, 0u);
      EXPECT_EQ(std::memcmp(&drawn[i].source, &c.expected[i].source, sizeof(RECT)), 0);
    }
  }
  drawn.clear();
  GraphicsState.clip = RECT{0, 0, 640, 480};
  EXPECT_EQ(PrintFontText(font, 10, 10, 0, "xyz"), 0);
  EXPECT_TRUE(drawn.empty());
}

TEST_F(Fonts, RecoloursByLuminanceAndUploadsAgain) {
  FontDescription description = MakeFont(1, {{'A', 2}});
  for (int c = 0; c < 3; c++) {
    description.palette[64 * 3 + c] = 64;
    description.palette[192 * 3 + c] = 192;
    // The key gets a grey that recolouring would visibly change, to (9 x 255) >> 7 = 17 in red, so
    // an untouched entry proves that the key is left out.
    description.palette[0 * 3 + c] = 9;  // the key
  }
  FontHandle font = Load(Build(description));
  ASSERT_EQ(font, 1);
  GFXFont* record = GetFontRecord(font);
  ClearRecordedCalls();
  EXPECT_EQ(SetFontColor(font, 0x0000FF), 0);
  // Dark greys are scaled towards the colour: (64 x 255) >> 7 = 127 in red. Light ones go on from
  // the full colour towards white, so at 192 red stays at 255 and the other two rise to 127.
  EXPECT_EQ(record->palette[64], 0xFF00007Fu);   // (127, 0, 0)
  EXPECT_EQ(record->palette[192], 0xFF7F7FFFu);  // (255, 127, 127)
  EXPECT_EQ(record->palette[0], 0xFF090909u);    // the key keeps its colour
  EXPECT_EQ(GetFontColor(font), 0x0000FFu);
  auto restored = CallsTo(kGFXSlotRestoreImage);
  ASSERT_EQ(restored.size(), 1u);
  EXPECT_EQ(restored[0].integers[0], kAtlas);

  ClearRecordedCalls();
  EXPECT_EQ(SetFontColor(font, 0x0000FF), 0);  // no change, no upload
  EXPECT_TRUE(CallsTo(kGFXSlotRestoreImage).empty());
  EXPECT_EQ(ResetFontColor(font), 0);
  // The grey comes back exactly (64 is 0x40) although the entry held red before, so recolouring
  // must not lose the font's own colours.
  EXPECT_EQ(record->palette[64], 0xFF404040u);
  EXPECT_EQ(CallsTo(kGFXSlotRestoreImage).size(), 1u);

  EXPECT_EQ(SetFontAlpha(font, 1.5f), 0);
  EXPECT_EQ(record->alpha, 1.0f);
  EXPECT_EQ(SetFontAlpha(font, -2.0f), 0);
  EXPECT_EQ(record->alpha, 0.0f);
  EXPECT_EQ(GetFontKerning(font, 'A', 'A'), 1);
}

TEST_F(Fonts, GlyphHookSkipsAdvancesOrDrawsAndEndsEachText) {
  // The byte vector is a temporary that dies with this statement, so the font must live on its own
  // copies of the pixels and widths.
  FontHandle font = Load(SmallFont());
  ASSERT_EQ(font, 1);
  SetGlyphDrawHook(AnswerByCharacter, nullptr);
  // A skipped; B counted without a previous glyph; C after B: 8 + 1 + 3.
  EXPECT_EQ(MeasureTextWidth(font, "ABC"), 12);
  ASSERT_EQ(hookCalls.size(), 4u);
  EXPECT_EQ(hookCalls[0].character, 'A');
  EXPECT_EQ(hookCalls[0].rect.right, 7);
  EXPECT_EQ(hookCalls[1].character, 'B');
  EXPECT_EQ(hookCalls[2].character, 'C');
  // C's rectangle starts at 0 although B has advanced the text: while measuring, a rectangle gives
  // the glyph's size, not its place.
  EXPECT_EQ(hookCalls[2].rect.left, 0);
  EXPECT_EQ(hookCalls[2].rect.bottom, 4);
  EXPECT_EQ(hookCalls[3].character, 0);
  EXPECT_FALSE(hookCalls[3].hasRect);

  hookCalls.clear();
  EXPECT_EQ(PrintFontText(font, 10, 20, 0, "ABC"), 0);
  // The measuring pass, then the drawing pass with screen rectangles.
  ASSERT_EQ(hookCalls.size(), 8u);
  EXPECT_EQ(hookCalls[3].character, 0);
  const HookCall& a = hookCalls[4];
  const HookCall& b = hookCalls[5];
  const HookCall& c = hookCalls[6];
  EXPECT_EQ(a.character, 'A');
  EXPECT_EQ(a.rect.left, 10);
  EXPECT_EQ(a.rect.top, 20);
  EXPECT_EQ(b.character, 'B');
  EXPECT_EQ(b.rect.left, 10);  // A left no advance
  EXPECT_EQ(b.rect.right, 18);
  EXPECT_EQ(c.character, 'C');
  // The hook sees the place before the gap is added: B ends at 10 + 8 = 18, while the C that is
  // drawn lands on 19.
  EXPECT_EQ(c.rect.left, 18);
  EXPECT_EQ(hookCalls[7].character, 0);
  EXPECT_FALSE(hookCalls[7].hasRect);
  ASSERT_EQ(drawn.size(), 1u);  // only C is drawn, after B and the kerning
  EXPECT_EQ(drawn[0].x, 19);
  EXPECT_EQ(drawn[0].source.left, 15);
  EXPECT_EQ(drawn[0].source.right, 18);

  // A text with no known glyph still ends with the call for character 0.
  hookCalls.clear();
  EXPECT_EQ(MeasureTextWidth(font, "zz"), 0);
  ASSERT_EQ(hookCalls.size(), 1u);
  EXPECT_EQ(hookCalls[0].character, 0);
}

TEST_F(Fonts, EmptyAndDuplicateGlyphTables) {
  FontHandle empty = Load(Build(MakeFont(5, {})));
  ASSERT_EQ(empty, 1);
  EXPECT_STREQ(GetFontRecord(empty)->characters, "");
  EXPECT_EQ(CallsTo(kGFXSlotCreateImageFromPixels)[0].integers[2], 5);  // one row
  EXPECT_EQ(MeasureTextWidth(empty, "ABC"), 0);
  EXPECT_EQ(PrintFontText(empty, 0, 0, 0, "ABC"), 0);
  EXPECT_TRUE(drawn.empty());
  auto keyed = CallsTo(kGFXSlotSetImageColorKeyFromPixel);
  EXPECT_EQ(keyed[0].integers, (std::vector<int64_t>{kAtlas, -1, -1}));  // no key pixel: key cleared

  // The first entry of a repeated character wins: the width is 3, not 5.
  FontHandle twice = Load(Build(MakeFont(2, {{'A', 3}, {'A', 5}})));
  ASSERT_EQ(twice, 2);
  EXPECT_EQ(MeasureTextWidth(twice, "A"), 3);
}

TEST_F(Fonts, AtlasRowsWrapAtTheFirstRowsWidth) {
  // 640 display: rows up to 576. 300 + 250 fit; 30 more would reach 580.
  FontHandle font = Load(Build(MakeFont(3, {{'a', 300}, {'b', 250}, {'c', 30}, {'d', 560}})));
  EXPECT_EQ(font, -19);  // d fits 576 but not the first row's 550
  EXPECT_EQ(FindFreeFontSlot(), 0);

  font = Load(Build(MakeFont(3, {{'a', 300}, {'b', 250}, {'c', 30}, {'d', 519}})));
  ASSERT_EQ(font, 1);
  GFXFont* record = GetFontRecord(font);
  // The first row (300 + 250) settles the width of the whole atlas. c and d go to a second row and
  // end at 30 + 519 = 549, which is still below 550; two rows of 3 give the height 6.
  EXPECT_EQ(record->atlasWidth, 550u);
  EXPECT_EQ(record->atlasHeight, 6u);
  EXPECT_EQ(record->positions[2].x, 0u);
  EXPECT_EQ(record->positions[2].y, 3u);
  EXPECT_EQ(record->positions[3].x, 30u);
  EXPECT_EQ(record->positions[3].y, 3u);
  // Row 2 of glyph d sits at (30 .. 548, 5).
  EXPECT_EQ(record->pixels[5 * 550 + 30], 4);
  EXPECT_EQ(record->pixels[5 * 550 + 548], 4);
  EXPECT_EQ(record->pixels[5 * 550 + 549], 0);
}

TEST_F(Fonts, TextureAtlasForTheOpenGLDriver) {
  GraphicsState.openGL = 1;
  // 16 high: four rows of 16 do not fit 64 (the last bottom would reach 64).
  std::vector<std::pair<char, uint32_t>> glyphs;
  // Four glyphs of 15 fill 60 of 64 columns, so sixteen glyphs need four rows, which pushes the
  // atlas to the next size, 128.
  for (char c = 'a'; c < 'a' + 16; c++) glyphs.push_back({c, 15});
  FontHandle font = Load(Build(MakeFont(16, glyphs)));
  ASSERT_EQ(font, 1);
  GFXFont* record = GetFontRecord(font);
  EXPECT_EQ(record->atlasWidth, 128u);
  auto created = CallsTo(kGFXSlotCreateImageFromPixels);
  // Textures are created in format 7 with the colours already in the texels, hence the null
  // palette pointer.
  EXPECT_EQ(created[0].integers, (std::vector<int64_t>{7, 128, 128, 0, 0, 0}));
  EXPECT_EQ(created[0].pointers[1], nullptr);
  auto filtered = CallsTo(kGFXSlotSetImageFilter);
  ASSERT_EQ(filtered.size(), 1u);
  EXPECT_EQ(filtered[0].integers, (std::vector<int64_t>{kAtlas, 0}));
  // Texels: the key transparent black, index 1 its grey entry.
  uint32_t texel;
  std::memcpy(&texel, record->pixels, 4);
  EXPECT_EQ(texel, 0u);
  std::memcpy(&texel, record->pixels + 4, 4);
  EXPECT_EQ(texel, 0xFF010101u);
  std::memcpy(&texel, record->pixels + (127 * 128 + 127) * 4, 4);
  EXPECT_EQ(texel, 0u);  // unused cells
  EXPECT_EQ(SetFontColor(font, 0x0000FF), 0);
  std::memcpy(&texel, record->pixels + 4, 4);
  EXPECT_EQ(texel, 0xFF000001u);  // red (1 x 255) >> 7, rebuilt from the indices

  EXPECT_EQ(Load(Build(MakeFont(257, {{'a', 1}}))), -42);
  EXPECT_EQ(Load(Build(MakeFont(8, {{'a', 256}}))), -42);  // wider than any texture
  // A glyph must be narrower than its texture: 64 wide already needs 128.
  FontHandle wide = Load(Build(MakeFont(8, {{'a', 64}})));
  ASSERT_EQ(wide, 2);
  EXPECT_EQ(GetFontRecord(wide)->atlasWidth, 128u);
}

TEST_F(Fonts, MalformedDataFailsWithItsCodeAndTakesNoSlot) {
  // Offsets used below: the magic takes bytes 0-12, the glyph count 13-16, the height 17-20 and
  // the key index 21; the palette's 768 bytes run to 789. Each glyph entry is a character byte and
  // a 4-byte width, so 791 is where A's width starts.
  const Bytes good = SmallFont();  // 790 + 15 table bytes + 72 pixels
  auto patched = [&](size_t at, std::vector<uint8_t> bytes) {
    Bytes b = good;
    std::copy(bytes.begin(), bytes.end(), b.begin() + long(at));
    return b;
  };
  // Data that ends too soon gives -71, contents the loader refuses give -19, and a height no image
  // can have gives -34. The absurd glyph count gives -19 although the data is also far too short
  // for it, so the count has to be judged before the length of the table.
  struct Case {
    const char* what;
    Bytes bytes;
    int code;
  } cases[] = {
      {"magic without 0x1A", patched(12, {0}), -19},
      {"other magic", patched(0, {'a'}), -19},
      {"empty", {}, -71},
      {"inside the magic", Bytes(good.begin(), good.begin() + 12), -71},
      {"inside the counts", Bytes(good.begin(), good.begin() + 20), -71},
      {"no key", Bytes(good.begin(), good.begin() + 21), -71},
      {"inside the palette", Bytes(good.begin(), good.begin() + 500), -71},
      {"inside the glyph table", Bytes(good.begin(), good.begin() + 797), -71},
      {"one pixel short", Bytes(good.begin(), good.end() - 1), -71},
      {"absurd glyph count", patched(13, {0xFF, 0xFF, 0xFF, 0xFF}), -19},
      {"height beyond any image", patched(17, {0x01, 0x20, 0, 0}), -34},
      {"zero height", patched(17, {0, 0, 0, 0}), -34},
      {"glyph as wide as the row", Build(MakeFont(2, {{'a', 576}})), -19},
      {"glyph width near 2^32", patched(791, {0xFF, 0xFF, 0xFF, 0xFF}), -19},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(Load(c.bytes), c.code) << c.what;
    EXPECT_EQ(GetGraphicsLastError(), c.code) << c.what;
    // The free slot is a zero-based index, so 0 means that the failed load kept nothing.
    EXPECT_EQ(FindFreeFontSlot(), 0) << c.what;
  }
  EXPECT_EQ(LoadFontFromMemory(nullptr, 100, 0), -71);
  EXPECT_EQ(Load(Build(MakeFont(2, {{'a', 575}}))), 1);

  // The image creation's failure frees everything and keeps its code.
  SetRecordedAnswer(kGFXSlotCreateImageFromPixels, -34);
  EXPECT_EQ(Load(good), -34);
  EXPECT_EQ(FindFreeFontSlot(), 1);
}

TEST_F(Fonts, ThirtyThirdFontIsRefused) {
  Bytes bytes = SmallFont();
  for (int i = 1; i <= kFontSlotCount; i++) ASSERT_EQ(Load(bytes), i);
  EXPECT_EQ(FindFreeFontSlot(), -1);
  EXPECT_EQ(Load(bytes), -50);
  EXPECT_EQ(GetGraphicsLastError(), -50);
  // The only free slot will be that of handle 7, so the next load has to reuse it.
  int font = 7;
  ASSERT_EQ(FreeFont(&font), 0);
  EXPECT_EQ(Load(bytes), 7);
}

TEST_F(Fonts, FreeFontChecksItsHandle) {
  FontHandle font = Load(SmallFont());
  ASSERT_EQ(font, 1);
  int stale = font;
  ClearRecordedCalls();
  EXPECT_EQ(FreeFont(&font), 0);
  // Success overwrites the caller's handle with -1, so a second free through the same variable is
  // refused.
  EXPECT_EQ(font, -1);
  auto freed = CallsTo(kGFXSlotFreeImage);
  ASSERT_EQ(freed.size(), 1u);
  EXPECT_EQ(GetFontRecord(1), nullptr);

  // A refused handle is still lowered by one: 1 becomes 0 and 33 becomes 32. Handle 1 was freed
  // above, 32 is in range but holds no font, and 0, -1 and 33 lie outside the range.
  struct Case {
    int value, after;
  } cases[] = {{stale, 0}, {0, -1}, {-1, -2}, {33, 32}, {32, 31}};
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "value " << c.value);
    int variable = c.value;
    EXPECT_EQ(FreeFont(&variable), -46) << c.value;
    EXPECT_EQ(variable, c.after) << c.value;
    EXPECT_EQ(GetGraphicsLastError(), -46);
  }
  EXPECT_EQ(CallsTo(kGFXSlotFreeImage).size(), 1u);
  EXPECT_EQ(FreeFont(nullptr), -46);
}

TEST_F(Fonts, ClosingGraphicsFreesEveryFont) {
  Bytes bytes = SmallFont();
  ASSERT_EQ(Load(bytes), 1);
  ASSERT_EQ(Load(bytes), 2);
  ClearRecordedCalls();
  // TearDown calls this again, so closing tables that are already closed has to do no harm.
  ReleaseImageAndFontTables();
  EXPECT_EQ(CallsTo(kGFXSlotFreeImage).size(), 2u);
  EXPECT_EQ(IsFontTableOpen(), 0);
  EXPECT_EQ(Load(bytes), -1);
  EXPECT_EQ(FindFreeFontSlot(), -1);
}

TEST_F(Fonts, LoadsFromFilesArchivesAndResources) {
  namespace fs = std::filesystem;
  TempFolder folder("fonts");
  const fs::path dir = folder.Host();
  ASSERT_FALSE(dir.empty());
  const Bytes good = SmallFont();
  // 800 bytes end inside the glyph table (790-804). Each source reports the short data under its
  // own code: -28 from a file, -70 from an archive and -69 from a resource, where plain memory
  // gives -71.
  const Bytes cut(good.begin(), good.begin() + 800);
  auto write = [&](const char* name, const Bytes& bytes) {
    std::ofstream(dir / name, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), long(bytes.size()));
    return (dir / name).string();
  };
  EXPECT_EQ(LoadFontFromFile(write("good.fnt", good).c_str(), 0), 1);
  EXPECT_EQ(LoadFontFromFile(write("cut.fnt", cut).c_str(), 0), -28);
  EXPECT_EQ(LoadFontFromFile((dir / "missing.fnt").string().c_str(), 0), -18);
  EXPECT_EQ(GetGraphicsLastError(), -18);

  Bytes archiveBytes;
  ASSERT_EQ(BuildFastArchive({{"GFX\\good.fnt", good}, {"GFX\\cut.fnt", cut}}, 0x5A5A1234u, &archiveBytes), 0);
  const std::string archivePath = write("fonts.dat", archiveBytes);
  CFastFile archive;
  ASSERT_EQ(archive.OpenMemory("fonts.dat", archiveBytes.data(), uint32_t(archiveBytes.size()), 2), 0);
  // Member names are matched without regard to case, and a slash finds a backslash.
  EXPECT_EQ(LoadFontFromArchiveMember(&archive, "gfx/GOOD.FNT", 0), 2);
  EXPECT_EQ(LoadFontFromArchiveMember(&archive, "GFX\\cut.fnt", 0), -70);
  EXPECT_EQ(LoadFontFromArchiveMember(&archive, "GFX\\none.fnt", 0), -18);
  EXPECT_EQ(LoadFontFromArchiveMember(nullptr, "GFX\\good.fnt", 0), -36);
  // The member handles were given back: both slots are free again.
  EXPECT_EQ(LoadFontFromArchiveMember(&archive, "GFX\\good.fnt", 0), 3);
  archive.Close();

  EXPECT_EQ(LoadFontFromArchive(archivePath.c_str(), "GFX\\good.fnt", 0), 4);
  EXPECT_EQ(LoadFontFromArchive(archivePath.c_str(), "GFX\\cut.fnt", 0), -70);
  EXPECT_EQ(LoadFontFromArchive((dir / "none.dat").string().c_str(), "GFX\\good.fnt", 0), -58);
  EXPECT_EQ(GetGraphicsLastError(), -58);
  EXPECT_EQ(FindFreeFontSlot(), 4);

  // Static storage keeps the bytes and the table alive until the process ends, so the registration
  // can hold on to their addresses. The flag keeps a repeated run from registering them twice.
  static const Bytes resourceGood = good;
  static const Bytes resourceCut = cut;
  static const HostResource table[] = {
      {10, "FONT_TEST_GOOD", resourceGood.data(), uint32_t(resourceGood.size())},
      {10, "FONT_TEST_CUT", resourceCut.data(), uint32_t(resourceCut.size())},
      {10, "FONT_TEST_EMPTY", resourceGood.data(), 0},
  };
  static bool registered = false;
  if (!registered) HostRegisterResources(table, 3);
  registered = true;
  EXPECT_EQ(LoadFontFromResource("font_test_good", 0), 5);
  EXPECT_EQ(LoadFontFromResource("FONT_TEST_CUT", 0), -69);
  EXPECT_EQ(LoadFontFromResource("FONT_TEST_EMPTY", 0), -54);
  EXPECT_EQ(LoadFontFromResource("FONT_TEST_NONE", 0), -53);
  EXPECT_EQ(MeasureTextWidth(5, "AB"), 16);
}

}  // namespace
