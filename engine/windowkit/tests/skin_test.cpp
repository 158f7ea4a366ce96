// Skins: the LAYOUT.INF line grammar, loading the sample skin with its
// sharing, the malformed-skin table, the slot limit, unloading, and the
// skin drawing routines.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "engine/graphics/driver_table.h"
#include "engine/windowkit/gui_draw.h"
#include "engine/windowkit/skin.h"
#include "engine/windowkit/skin_keys.h"
#include "engine/windowkit/tests/forwarding_recorder.h"
#include "engine/windowkit/tests/gui_fixture.h"
#include "tests/support/scoped_clock.h"
#include "tools/archive_writer.h"

namespace {

// Exercises skins from the text reader up to the drawing calls, mostly through case tables whose
// names label a failure. The reader runs on text in memory; the loading tests write a skin archive
// from the sample layout, often with one edit, and load it into a toolkit the fixture has started.
// Counts of fonts and images in use, taken before and after, show that a failed load or an unload
// gives everything back. The drawing tests install a recorder and compare the image calls it saw.
struct ValueCase {
  const char* name;
  std::string text;
  const char* section;
  const char* key;
  // 1 for found, 0 for a well-formed text without the key, and a negative code for a line that
  // breaks the grammar.
  int result;
  std::string value;
};

TEST(SkinValueTest, FollowsTheLineGrammar) {
  // 256 characters are too long for a key and for a section name alike; both give -2.
  const std::string longName(256, 'k');
  // The text is checked only as far as the scan gets: a bad line before the match gives its code,
  // and one after it goes unnoticed. Only a carriage return with a line feed ends a line. The
  // literal holding \x01 is split so that the b after it is not read as another hexadecimal digit.
  const std::vector<ValueCase> cases = {
      {"plain", "[Fonts]\r\nfont1=A.FNT\r\n", "Fonts", "font1", 1, "A.FNT"},
      {"case, blanks and a comment", "[fonts]\r\n  FONT1 = A.FNT  // note\r\n", "Fonts", "font1", 1, "A.FNT"},
      {"header trimmed, comment after it", "[  A  ] // c\r\nk=1", "A", "k", 1, "1"},
      {"only in another section", "[A]\r\nk=1\r\n[B]\r\nx=2\r\n", "B", "k", 0, ""},
      {"first of a repeated section", "[A]\r\nk=1\r\n[A]\r\nk=2\r\n", "A", "k", 1, "1"},
      {"control bytes become blanks", "[A]\r\nk= a\x01" "b \r\n", "A", "k", 1, "a b"},
      {"a line feed does not end a value", "[A]\r\nk=1\nj=2\r\n", "A", "k", 1, "1 j=2"},
      {"nor a header's line", "[A]\nk=1\n", "A", "k", -3, ""},
      {"tab in a key before the match", "[A]\r\nk\tx=1\r\nz=2\r\n", "A", "z", -1, ""},
      {"tab in a header", "[A\tB]\r\nk=1\r\n", "A", "k", -1, ""},
      {"long key name", "[A]\r\n" + longName + "=1\r\n", "A", "k", -2, ""},
      {"long section name", "[" + longName + "]\r\n", "A", "k", -2, ""},
      {"junk after a header", "[A] x\r\nk=1\r\n", "A", "k", -3, ""},
      {"no equals sign", "[A]\r\nk 1\r\n", "A", "k", -4, ""},
      {"text ends inside a header", "[A", "A", "k", -1, ""},
      {"text ends inside a key", "[A]\r\nk", "A", "k", -4, ""},
      {"after the match nothing is checked", "[A]\r\nk=1\r\n[B\t]\r\n", "A", "k", 1, "1"},
  };
  for (const ValueCase& c : cases) {
    SCOPED_TRACE(c.name);
    // The stale text shows that a failed lookup empties the buffer; if it were left alone, the
    // comparison with an empty value would fail.
    char value[kSkinValueSize] = "stale";
    EXPECT_EQ(ReadSkinValue(c.text.c_str(), c.section, c.key, value, sizeof value), c.result);
    EXPECT_EQ(std::string(value), c.value);
  }
}

TEST(SkinValueTest, KeepsAtMostTheBufferLessOne) {
  const std::string text = "[A]\r\nk=" + std::string(1500, 'x') + "\r\nj=2\r\n";
  char value[kSkinValueSize];
  EXPECT_EQ(ReadSkinValue(text.c_str(), "A", "k", value, sizeof value), 1);
  // An overlong value is cut, not refused: the result is still 1 and the last byte is kept for the
  // terminator.
  EXPECT_EQ(std::strlen(value), kSkinValueSize - 1);
  // The characters that did not fit are skipped up to the line's end, so the next key is still
  // found.
  EXPECT_EQ(ReadSkinValue(text.c_str(), "A", "j", value, sizeof value), 1);
  EXPECT_STREQ(value, "2");
}

TEST(SkinKeysTest, TablesCountTheirElements) {
  int fonts = 0, images = 0, caret = -1;
  // Section headings sit in the same table as the elements, so only entries without the section
  // mark are counted.
  for (const SkinKeyEntry& e : kSkinFontKeys) fonts += !e.section;
  for (const SkinKeyEntry& e : kSkinImageKeys) {
    // The count is read before this entry is added, which makes it the element's zero-based number
    // with headings left out. An absent name keeps the -1 and fails below.
    if (!e.section && std::strcmp(e.name, "CARETTOP") == 0) caret = images;
    images += !e.section;
  }
  EXPECT_EQ(fonts, kSkinFontElements);
  EXPECT_EQ(images, kSkinImageElements);
  EXPECT_EQ(caret, kSkinCaretTop);
}

using SkinTest = GUITest;

TEST_F(SkinTest, SampleSkinSharesFontsPerColourAndPicturesPerSkin) {
  // Counted before the load, because fonts and images may already be in use; only the differences
  // belong to the skin.
  const int fonts = CountFontsInUse(), images = CountImagesInUse();
  const int skin = LoadSkin(WriteSkin(SampleLayout()).c_str(), 0);
  ASSERT_EQ(skin, 0);
  EXPECT_EQ(IsSkinLoaded(0), 1);
  // Five font and colour pairs; two pictures and the five fonts' glyph images.
  EXPECT_EQ(CountFontsInUse() - fonts, 5);
  // Elements do not get pictures of their own: the two files are loaded once each, and every font
  // handle brings one glyph image.
  EXPECT_EQ(CountImagesInUse() - images, 2 + 5);
  // BUTTON_FONT and EDIT_FONT: font1 in black, one handle.
  EXPECT_EQ(GetSkinFont(0, 2), GetSkinFont(0, 8));
  // The two caption fonts: font2 in two colours, two handles.
  EXPECT_NE(GetSkinFont(0, 0), GetSkinFont(0, 1));
  EXPECT_EQ(GetFontColor(GetSkinFont(0, 0)), 0x00FFFFu);
  // Names are matched without regard to case. A name that is no font element, or a slot without a
  // skin, gives -1.
  EXPECT_EQ(GetSkinFontByName(0, "wnd_caption_inactive_font"), GetSkinFont(0, 1));
  EXPECT_EQ(GetSkinFontByName(0, "Windows"), -1);
  EXPECT_EQ(GetSkinFontByName(1, "WND_CAPTION_INACTIVE_FONT"), -1);
  // The last element lies on the picture's bottom edge.
  const int* last = GetSkinImageRect(0, 299);
  EXPECT_EQ(std::vector<int>(last, last + 4), (std::vector<int>{152, 120, 8, 8}));
  EXPECT_EQ(GetSkinImage(0, 0), GetSkinImage(0, 299));
  // The caret's pieces come from the second picture, so its handle differs from the one that the
  // first and last elements share.
  EXPECT_NE(GetSkinImage(0, kSkinCaretTop), GetSkinImage(0, 0));
  EXPECT_EQ(IsSkinLoaded(7), 0);
  // A slot number outside the table gives the same empty answer as a free slot.
  EXPECT_EQ(GetSkinImage(7, 0), 0);
}

struct EditCase {
  const char* name;
  std::string from, to;  // the first occurrence is replaced
  int result;
};

TEST_F(SkinTest, MalformedSkinsGiveTheirCodeAndLeaveNothingBehind) {
  const std::string sample = SampleLayout();
  // Each case makes a single edit to a valid layout, so the result can only come from that edit.
  // The sample lists two fonts and two images, which makes number 3 the first invalid one. The
  // first picture measures 256 x 128: 248 + 8 just reaches the right edge and 248 + 9 passes it,
  // as 120 + 9 passes the bottom.
  const std::vector<EditCase> cases = {
      {"font file missing", "font1=FONT5X8.FNT", "font1=NONE.FNT", kGUISkinFont},
      {"picture missing", "image1=SKIN.BMP", "image1=NONE.BMP", kGUISkinImage},
      {"no fonts listed", "font1=FONT5X8.FNT\r\nfont2=FONT6X10.FNT", "", kGUISkinLayoutInvalid},
      {"no images listed", "image1=SKIN.BMP\r\nimage2=CARET.BMP", "", kGUISkinLayoutInvalid},
      {"tab in a key name", "WND_BORDER_TOP=", "WND_BORDER\tTOP=", kGUISkinLayoutInvalid},
      {"missing key", "CARETBOTTOM=image2;(0,9,4,3)", "", kGUISkinLayoutInvalid},
      {"channel above 255", "font1;(0,0,0)", "font1;(256,0,0)", kGUISkinLayoutInvalid},
      {"hexadecimal channel", "font1;(0,0,0)", "font1;(0x10,0,0)", kGUISkinLayoutInvalid},
      {"font number 0", "font1;(0,0,0)", "font0;(0,0,0)", kGUISkinLayoutInvalid},
      {"font number past the list", "font1;(0,0,0)", "font3;(0,0,0)", kGUISkinLayoutInvalid},
      {"font value without colour", "font1;(0,0,0)", "font1", kGUISkinLayoutInvalid},
      {"other case and blanks", "font1;(0,0,0)", "FONT1 ; ( 10 , 20 , 30 )", 0},
      {"text after the value", "image1;(0,8,8,8)", "image1;(0,8,8,8) more", 0},
      {"up to the right edge", "image1;(152,120,8,8)", "image1;(248,120,8,8)", 0},
      {"a pixel past the right edge", "image1;(152,120,8,8)", "image1;(248,120,9,8)", kGUISkinLayoutInvalid},
      {"a pixel past the bottom", "image1;(152,120,8,8)", "image1;(152,120,8,9)", kGUISkinLayoutInvalid},
      {"negative x", "image1;(0,8,8,8)", "image1;(-1,8,8,8)", kGUISkinLayoutInvalid},
      {"zero width", "image1;(0,8,8,8)", "image1;(0,8,0,8)", kGUISkinLayoutInvalid},
      {"image number past the list", "image1;(0,8,8,8)", "image3;(0,8,8,8)", kGUISkinLayoutInvalid},
      {"key colour point without comma", "image2keycolorcoords=4,0", "image2keycolorcoords=4;0",
       kGUISkinLayoutInvalid},
      {"junk after a section header", "[Images]", "[Images] x", kGUISkinLayoutInvalid},
  };
  // Taken once for the whole table, so whatever one case leaves behind fails that case and those
  // after it.
  const int fonts = CountFontsInUse(), images = CountImagesInUse();
  for (const EditCase& c : cases) {
    SCOPED_TRACE(c.name);
    std::string layout = sample;
    const size_t at = layout.find(c.from);
    // If the sample no longer held the text, the edit would not happen and the case would prove
    // nothing, so the test stops here.
    ASSERT_NE(at, std::string::npos);
    layout.replace(at, c.from.size(), c.to);
    const int r = LoadSkin(WriteSkin(layout).c_str(), 0);
    if (c.result == 0) {
      EXPECT_EQ(r, 0);
      // UnloadSkin writes to its argument, so it gets a copy of the result. Unloading also frees
      // slot 0 for the next case.
      int skin = r;
      EXPECT_EQ(UnloadSkin(&skin), 0);
    } else {
      EXPECT_EQ(r, c.result);
      // The code is returned and also kept as the toolkit's last error, and the slot must be free
      // again.
      EXPECT_EQ(GetGUIError(), c.result);
      EXPECT_EQ(IsSkinLoaded(0), 0);
    }
    EXPECT_EQ(CountFontsInUse(), fonts);
    EXPECT_EQ(CountImagesInUse(), images);
  }
}

TEST_F(SkinTest, ArchiveFailuresGiveTheirCodes) {
  EXPECT_EQ(LoadSkin(folder_.WindowsPath("NONE.DAT").c_str(), 0), kGUISkinArchive);
  // A null path is reported like a file that cannot be opened, while an empty layout in a readable
  // archive counts as a layout error.
  EXPECT_EQ(LoadSkin(nullptr, 0), kGUISkinArchive);
  EXPECT_EQ(LoadSkin(WriteSkin("").c_str(), 0), kGUISkinLayoutInvalid);
  // An archive without the layout member.
  std::vector<FastArchiveMember> members(1);
  members[0].name = "SKIN.BMP";
  members[0].data = BuildSkinPicture();
  std::vector<uint8_t> bytes;
  ASSERT_EQ(BuildFastArchive(members, 0, &bytes), 0);
  // The archive itself opens, so the failure is reported against the layout and not as
  // kGUISkinArchive.
  EXPECT_EQ(LoadSkin(folder_.Write("NOLAYOUT.DAT", bytes).c_str(), 0), kGUISkinLayoutInvalid);
  EXPECT_EQ(IsSkinLoaded(0), 0);
}

TEST_F(SkinTest, FifthLoadFindsNoSlotAndUnloadingAFreeSlotStillSucceeds) {
  const std::string path = WriteSkin(SampleLayout());
  // Loads take the lowest free slot, and the same file loaded again gets a slot of its own.
  for (int i = 0; i < kSkinSlots; ++i) EXPECT_EQ(LoadSkin(path.c_str(), 0), i);
  const int fonts = CountFontsInUse();
  EXPECT_EQ(LoadSkin(path.c_str(), 0), kGUINoFreeSkin);
  // The refused load must not leave fonts behind.
  EXPECT_EQ(CountFontsInUse(), fonts);
  int skin = 2;
  EXPECT_EQ(UnloadSkin(&skin), 0);
  // Unloading resets the caller's number to -1, so it cannot go on naming a slot that a later skin
  // may take.
  EXPECT_EQ(skin, -1);
  skin = 2;
  EXPECT_EQ(UnloadSkin(&skin), 0);
  EXPECT_EQ(skin, -1);
  // The gap at 2 is filled again while slots 0, 1 and 3 stay loaded.
  EXPECT_EQ(LoadSkin(path.c_str(), 0), 2);
  skin = 4;
  EXPECT_EQ(UnloadSkin(&skin), kGUIBadSkin);
  // A number past the last slot is an error, and then the caller's variable is left untouched.
  EXPECT_EQ(skin, 4);
}

TEST_F(SkinTest, LoadAndUnloadReapplySkinsOnTheWholeTree) {
  CGUIObject* window = NewProbeWindow("w", 10, 10, 100, 100);
  ASSERT_NE(NewProbe({}, 0, 0, 10, 10, 0, window), nullptr);
  // Drops whatever creating the widgets logged, so that the lists below hold only the calls made
  // by the load.
  probeLog.clear();
  int skin = LoadSkin(WriteSkin(SampleLayout()).c_str(), 0);
  ASSERT_EQ(skin, 0);
  // The parent is handled before its child, and each exactly once.
  EXPECT_EQ(probeLog, (std::vector<std::string>{"w.ApplySkin", "probe.ApplySkin"}));
  probeLog.clear();
  EXPECT_EQ(UnloadSkin(&skin), 0);
  // Unloading walks the tree as well, since widgets must let go of handles from a skin that no
  // longer exists.
  EXPECT_EQ(probeLog, (std::vector<std::string>{"w.ApplySkin", "probe.ApplySkin"}));
}

TEST_F(SkinTest, NothingIsDrawnFromAnUnloadedSkin) {
  int skin = LoadSkin(WriteSkin(SampleLayout()).c_str(), 0);
  ASSERT_EQ(skin, 0);
  SetCaret(100, 100, 12, 0);
  ScopedVirtualClock clock(500);  // the caret's visible half
  InstallForwardingRecorder();
  ASSERT_EQ(DrawGUI(), 0);
  // Shows that the caret does draw from this skin; without it, the empty list after the unload
  // would prove nothing.
  EXPECT_FALSE(CallsOf(kGFXSlotDrawImage).empty());
  EXPECT_EQ(UnloadSkin(&skin), 0);
  EXPECT_EQ(GetSkinImage(0, kSkinCaretTop), 0);
  // Index 2 is the width: an unloaded element still has a rectangle to read, but an empty one.
  EXPECT_EQ(GetSkinImageRect(0, kSkinCaretTop)[2], 0);
  ForwardedCalls().clear();
  ASSERT_EQ(DrawGUI(), 0);
  EXPECT_TRUE(CallsOf(kGFXSlotDrawImage).empty());
  HideCaret();
}

struct TileCase {
  const char* name;
  int width, height, offsetX, offsetY;
  // The expected return value, which follows the area's height: an area with no width still
  // reports its 3 rows although nothing is drawn.
  int covered;
  std::vector<std::vector<double>> pieces;  // x, y, then the source left, top, right, bottom
};

TEST_F(SkinTest, TilesStartAtTheReducedOffsetAndCutTheLastPiece) {
  // Left, top, width and height, so a whole piece has the source edges 10, 20, 14 and 23.
  const int tile[4] = {10, 20, 4, 3};
  // Offsets are reduced to within one tile: 5 on a 4-pixel width becomes 1, so the first piece
  // shows source columns 11 to 14 and the next column 10 alone. An offset of -1 becomes 3, and -4
  // becomes 0. In the cut case, 6 pixels take one whole tile and 2 columns of the next, 10 to 12.
  const std::vector<TileCase> cases = {
      {"whole tiles", 8, 3, 0, 0, 3, {{0, 0, 10, 20, 14, 23}, {4, 0, 10, 20, 14, 23}}},
      {"cut at the area's end", 6, 4, 0, 0, 4,
       {{0, 0, 10, 20, 14, 23}, {4, 0, 10, 20, 12, 23}, {0, 3, 10, 20, 14, 21}, {4, 3, 10, 20, 12, 21}}},
      {"positive offsets", 4, 3, 5, 1, 3,
       {{0, 0, 11, 21, 14, 23}, {3, 0, 10, 21, 11, 23}, {0, 2, 11, 20, 14, 21}, {3, 2, 10, 20, 11, 21}}},
      {"negative offset", 4, 3, -1, 0, 3, {{0, 0, 13, 20, 14, 23}, {1, 0, 10, 20, 13, 23}}},
      {"offset a whole tile back", 4, 3, -4, 0, 3, {{0, 0, 10, 20, 14, 23}}},
      {"empty area", 4, 0, 0, 0, 0, {}},
      {"no width", 0, 3, 0, 0, 3, {}},
  };
  InstallForwardingRecorder();
  for (const TileCase& c : cases) {
    SCOPED_TRACE(c.name);
    ForwardedCalls().clear();
    EXPECT_EQ(DrawSkinImageTiled(1, 0, 0, c.width, c.height, c.offsetX, c.offsetY, tile, 1.0f), c.covered);
    std::vector<std::vector<double>> pieces;
    for (const ForwardedCall& call : CallsOf(kGFXSlotDrawImage))
      pieces.push_back({call.numbers[1], call.numbers[2], call.numbers[4], call.numbers[5], call.numbers[6],
                        call.numbers[7]});
    // The comparison includes the order: left to right within a row, then the next row down.
    EXPECT_EQ(pieces, c.pieces);
  }
  // A tile under one pixel returns at once, whatever the area.
  const int flat[4] = {0, 0, 0, 3};
  ForwardedCalls().clear();
  // A tile without width could never fill the area, so here the result is 0, unlike an area
  // without width.
  EXPECT_EQ(DrawSkinImageTiled(1, 0, 0, 100, 100, 3, 3, flat, 1.0f), 0);
  // Image handle 0, which an unloaded skin gives, draws nothing and returns 0.
  EXPECT_EQ(DrawSkinImage(0, 0, 0, tile, 1.0f), 0);
  EXPECT_TRUE(CallsOf(kGFXSlotDrawImage).empty());
}

}  // namespace
