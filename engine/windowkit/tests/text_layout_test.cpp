/*
 * Checks the text layout class against three small fonts built in memory, so that widths, line
 * breaks, offsets and draw positions can be worked out by hand. The fixture installs a recording
 * graphics driver and loads the fonts; each case then turns a text and a chain of settings into
 * properties, lays the text out and compares line records, character positions, hits or recorded
 * print calls with exact numbers. The helpers turn pointers into the text into offsets, so that
 * results compare as plain integers. Drawing is judged by the font, pen position and characters
 * that reach the driver, not by pixels. A randomised case checks the rules that link records,
 * queries and drawing where no fixed answer is written down.
 */
#include "engine/windowkit/text_layout.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "engine/graphics/driver_table.h"
#include "engine/graphics/fonts.h"
#include "engine/graphics/graphics.h"
#include "engine/graphics/graphics_state.h"
#include "tests/support/recording_driver.h"
#include "tools/font_writer.h"

namespace {

using Bytes = std::vector<uint8_t>;
constexpr ImageHandle kAtlas = 77;
// The handles follow the order in which SetUp loads the fonts, and SetUp asserts each of them.
// Loading another font before these, or changing their order, breaks that.
constexpr FontHandle kNormal = 1, kSelected = 2, kDisabled = 3;

// Every printable character of one width, a blank of its own and a few
// characters of other widths; the glyphs are solid index 1 on key 0.
Bytes FixedFont(uint32_t height, uint32_t width, uint32_t blank, const std::vector<std::pair<char, uint32_t>>& wide) {
  FontDescription font;
  font.height = height;
  font.keyIndex = 0;
  for (int c = 32; c < 127; c++) {
    uint32_t w = c == ' ' ? blank : width;
    // An entry in the list overrides the blank's width as well as the common one, and the last
    // entry for a character wins.
    for (auto [character, special] : wide)
      if (character == c) w = special;
    font.glyphs.push_back({uint8_t(c), w, Bytes(size_t(w) * height, 1)});
  }
  Bytes bytes;
  // This must be an EXPECT: gtest's ASSERT macros return without a value, so they do not compile
  // in a function that returns the bytes.
  EXPECT_EQ(BuildFont(font, &bytes), 0);
  return bytes;
}

// The normal font: 5 wide, blank 4, 'M' 10, 'W' 85, '*' 3; 8 high. With the
// format's kerning of 1, a word of n plain letters is 6n - 1 wide.
// The selected font: 7 wide, blank 6; 12 high. The disabled font: as the
// normal one, 9 high.
constexpr int kHeight = 8, kSelectedHeight = 12;

// What a case sets besides the text and the fonts: Wrap(25).Select(2, 7).
struct LayoutSetup {
  // The defaults stand for a plain left-aligned text: no wrapping, no tab stops, no mask, no
  // selection (-1, -1) and no view (0).
  int alignment = kTextAlignLeft;
  int wrap = kTextLayoutUnlimitedWidth;
  std::vector<int> tabs;
  char mask = 0;
  int selStart = -1, selEnd = -1;
  int view = 0;

  // Each setter returns a changed copy, so calls can be chained in any order and a shared base
  // such as kPlain is never altered.
  LayoutSetup Align(int a) const {
    return With([&](LayoutSetup& s) { s.alignment = a; });
  }
  LayoutSetup Wrap(int w) const {
    return With([&](LayoutSetup& s) { s.wrap = w; });
  }
  LayoutSetup Tabs(std::vector<int> t) const {
    return With([&](LayoutSetup& s) { s.tabs = t; });
  }
  LayoutSetup Mask(char m) const {
    return With([&](LayoutSetup& s) { s.mask = m; });
  }
  LayoutSetup Select(int start, int end) const {
    return With([&](LayoutSetup& s) { s.selStart = start, s.selEnd = end; });
  }
  LayoutSetup View(int v) const {
    return With([&](LayoutSetup& s) { s.view = v; });
  }

 private:
  // Takes the change as a function so that the copying is written once; the change runs on the
  // copy, and *this stays const.
  template <typename F>
  LayoutSetup With(F change) const {
    LayoutSetup copy = *this;
    change(copy);
    return copy;
  }
};
// A const object may be declared without an initialiser here because every field has a default of
// its own.
const LayoutSetup kPlain;

// Fills in all three fonts on each call, so a case that selects text or draws disabled needs no
// further set-up. The result keeps the caller's text pointer.
TextLayoutProps Props(const char* text, const LayoutSetup& setup) {
  TextLayoutProps props;
  props.text = text;
  props.font = kNormal;
  props.selectedFont = kSelected;
  props.disabledFont = kDisabled;
  props.selStart = setup.selStart;
  props.selEnd = setup.selEnd;
  props.alignment = setup.alignment;
  props.wrapWidth = setup.wrap;
  // Entries after the listed ones keep the value TextLayoutProps gives them, so an empty list
  // leaves the tab stops at their defaults.
  for (size_t i = 0; i < setup.tabs.size(); i++) props.tabStops[i] = setup.tabs[i];
  props.maskChar = setup.mask;
  props.viewWidth = setup.view;
  return props;
}

// The final 1 asks for the layout at once, so the result covers both steps. Cases that must act
// between setting and layout call SetProperties with 0 and then Layout themselves.
int Lay(CTextLayout& layout, const char* text, const LayoutSetup& setup = kPlain) {
  return layout.SetProperties(Props(text, setup), kTextLayoutSetAll, 1);
}

// Offsets of the records' starts, the end record's included.
std::vector<int> Starts(const CTextLayout& layout) {
  std::vector<int> out;
  for (int i = 0; i < layout.GetLineCount(); i++) out.push_back(int(layout.GetLine(i)->start - layout.GetText()));
  return out;
}

// Puts four numbers per record into one flat list: start offset, y, width, height. Being a copy
// without pointers, it can be compared with the records of another object or of a later layout of
// the same one.
std::vector<int> Records(const CTextLayout& layout) {
  std::vector<int> out;
  for (int i = 0; i < layout.GetLineCount(); i++) {
    const TextLine* line = layout.GetLine(i);
    out.insert(out.end(), {int(line->start - layout.GetText()), line->y, line->width, line->height});
  }
  return out;
}

// A null hit becomes -1, which keeps "nothing hit" apart from a hit on the first character at
// offset 0.
int HitOffset(const CTextLayout& layout, int x, int y) {
  const char* hit = layout.HitTest(x, y);
  return hit ? int(hit - layout.GetText()) : -1;
}

std::vector<int> Position(const CTextLayout& layout, int index) {
  // The odd starting values show whether the call writes its outputs: a failed query is expected
  // to give zeros, and untouched variables would still hold -7.
  int x = -7, y = -7, height = -7;
  int result = layout.GetCharPosition(index, &x, &y, &height);
  return {result, x, y, height};
}

// Keeps only the print calls, in the order they were recorded, so other driver calls do not
// disturb the comparison.
std::vector<RecordedCall> Printed() {
  std::vector<RecordedCall> out;
  for (const RecordedCall& call : GetRecordedCalls())
    if (call.slot == kGFXSlotPrintText) out.push_back(call);
  return out;
}

class TextLayoutTest : public ::testing::Test {
 protected:
  void SetUp() override {
    InstallRecordingDriver();
    // Sets the handle the recording driver gives back when an image is created from pixels, which
    // loading a font needs for its atlas.
    SetRecordedAnswer(kGFXSlotCreateImageFromPixels, kAtlas);
    // The font module lays its atlas out for the open display's width.
    GraphicsState = GraphicsStateRecord{};
    GraphicsState.width = 640;
    GraphicsState.height = 480;
    GraphicsState.clip = RECT{0, 0, 640, 480};
    ASSERT_EQ(CreateFontTable(), 0);
    Bytes normal = FixedFont(kHeight, 5, 4, {{'M', 10}, {'W', 85}, {'*', 3}});
    Bytes selected = FixedFont(kSelectedHeight, 7, 6, {});
    Bytes disabled = FixedFont(9, 5, 4, {{'M', 10}, {'W', 85}, {'*', 3}});
    // The order of the three loads fixes the handles; ASSERT stops the test here, since every
    // later number depends on the right font behind each handle.
    ASSERT_EQ(LoadFontFromMemory(normal.data(), normal.size(), 0), kNormal);
    ASSERT_EQ(LoadFontFromMemory(selected.data(), selected.size(), 0), kSelected);
    ASSERT_EQ(LoadFontFromMemory(disabled.data(), disabled.size(), 0), kDisabled);
    // Drops the calls made while loading the fonts, so a test sees only what it causes itself.
    ClearRecordedCalls();
  }
  void TearDown() override {
    // TearDown also runs after a failed ASSERT, so a counting hook cannot stay installed for the
    // next test.
    SetGlyphDrawHook(nullptr, nullptr);
    // The recording driver is still installed while the tables are released; the null table
    // replaces it only as the last step.
    ReleaseImageAndFontTables();
    GraphicsState = GraphicsStateRecord{};
    FillNullDriverTable();
  }
};

// The tokens are what the layout is built from. A pair of different break characters is one token
// of length 2, while two equal ones are two breaks. Bytes above 127 belong to words, so they must
// not be compared as negative chars. A control run, once begun, also swallows tabs and line
// breaks.
TEST(TextTokens, ClassesAndLengths) {
  struct Case {
    const char* name;
    const char* text;
    int kind, length;
  } cases[] = {
      {"end", "", kTextTokenEnd, 0},
      {"word up to a blank", "abc def", kTextTokenWord, 3},
      {"word of high bytes",
       "\xE1\xE9"
       "x\t",
       kTextTokenWord, 3},
      {"blank", "  a", kTextTokenBlank, 1},
      {"tab", "\t\t", kTextTokenTab, 1},
      {"lone LF", "\na", kTextTokenLineBreak, 1},
      {"lone CR", "\ra", kTextTokenLineBreak, 1},
      {"CR LF", "\r\na", kTextTokenLineBreak, 2},
      {"LF CR", "\n\ra", kTextTokenLineBreak, 2},
      {"LF LF is two breaks", "\n\n", kTextTokenLineBreak, 1},
      {"control run takes every byte below 32", "\x01\x02\n\tb", kTextTokenControl, 4},
      {"control run stops at the end", "\x1F", kTextTokenControl, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Starts at -1 so that the end token's length of 0 must really have been written.
    int length = -1;
    EXPECT_EQ(NextTextToken(c.text, &length), c.kind);
    EXPECT_EQ(length, c.length);
  }
}

// Edge cases of wrapping, tabs, breaks, masks, positions and hits, each asked
// through one query.
enum class Ask { Lines, Geometry, Position, Hit };

// One row of the table below: a and b are read only by the queries that need them, and expected
// changes its meaning with ask.
struct EdgeCase {
  const char* name;
  const char* text;
  LayoutSetup setup;
  Ask ask;
  int a, b;                   // Position: index; Hit: x, y
  std::vector<int> expected;  // Lines: record starts; Geometry: widest, total height;
                              // Position: result, x, y, height; Hit: offset or -1
};

TEST_F(TextLayoutTest, EdgeCases) {
  // "MMMMMa" is 5 * 10 + 5 plus five kernings = 60 wide, so in 100 it starts at 40 when right
  // aligned and at 20 when centred. Right aligned, its last letter covers 95 to 99: 99 hits offset
  // 5, 100 hits nothing, and 101 gives the next line's start, 7.
  const LayoutSetup right100 = kPlain.Align(kTextAlignRight).Wrap(100);
  const LayoutSetup centre100 = kPlain.Align(kTextAlignCentre).Wrap(100);
  // A tab goes to the first stop beyond the pen: from 10 to 40. After 'W' the pen is at 85, past
  // the last stop of 80, and the tab then adds 8, giving 93.
  const LayoutSetup tabs = kPlain.Tabs({40, 80});
  // The mask is 3 wide, so with kerning each masked letter takes 4: "MMM" is 11 wide rather than
  // 32, its third letter starts at 8, and x 7 still belongs to the second.
  const LayoutSetup masked = kPlain.Mask('*');
  // "ab cd" needs 11 + 4 + 11 = 26, so a wrap width of 25 is the widest that splits it. The blank
  // at the split stays in the first line's bytes, hence the second start of 3, but is left out of
  // its width of 11. Heights include a gap of 1 after each line: two lines of 8 give 18.
  const EdgeCase cases[] = {
      {"three one-letter words: three letters and two blanks",
       "a b c",
       kPlain,
       Ask::Geometry,
       0,
       0,
       {5 + 4 + 5 + 4 + 5, 9}},
      {"wrap just below two words: the second starts a line", "ab cd", kPlain.Wrap(25), Ask::Lines, 0, 0, {0, 3, 5}},
      {"the blank is counted on neither line", "ab cd", kPlain.Wrap(25), Ask::Geometry, 0, 0, {11, 18}},
      {"the second line's y is the first's height + 1",
       "ab cd",
       kPlain.Wrap(25),
       Ask::Position,
       3,
       0,
       {1, 0, kHeight + 1, kHeight}},
      {"selection across two words: runs in both fonts",
       "abcd efgh",
       kPlain.Select(2, 7),
       Ask::Geometry,
       0,
       0,
       {(11 + 1 + 15) + 6 + (15 + 1 + 11), kSelectedHeight + 1}},
      {"selected character is placed after the normal run",
       "abcd efgh",
       kPlain.Select(2, 7),
       Ask::Position,
       3,
       0,
       {1, 11 + 1 + 7 + 1, 0, kSelectedHeight}},
      {"tab at pen 10 goes to 40", "M\tb", tabs, Ask::Position, 2, 0, {1, 40, 0, kHeight}},
      {"tab at pen 85 goes to 93", "W\tb", tabs, Ask::Position, 2, 0, {1, 93, 0, kHeight}},
      {"no tab stops: 8 on", "M\tb", kPlain, Ask::Position, 2, 0, {1, 18, 0, kHeight}},
      {"a hit on the tab's advance is the tab", "M\tb", tabs, Ask::Hit, 39, 0, {1}},
      {"CR LF is one break", "ab\r\ncd", kPlain, Ask::Lines, 0, 0, {0, 4, 6}},
      {"LF CR is one break", "ab\n\rcd", kPlain, Ask::Lines, 0, 0, {0, 4, 6}},
      {"lone LF", "ab\ncd", kPlain, Ask::Lines, 0, 0, {0, 3, 5}},
      {"lone CR", "ab\rcd", kPlain, Ask::Lines, 0, 0, {0, 3, 5}},
      {"two LFs are two breaks", "ab\n\ncd", kPlain, Ask::Lines, 0, 0, {0, 3, 4, 6}},
      {"two CRs are two breaks", "ab\r\rcd", kPlain, Ask::Lines, 0, 0, {0, 3, 4, 6}},
      {"mask: the width counts mask characters", "MMM", masked, Ask::Geometry, 0, 0, {4 * 3 - 1, 9}},
      {"mask: positions", "MMM", masked, Ask::Position, 2, 0, {1, 8, 0, kHeight}},
      {"mask: hits", "MMM", masked, Ask::Hit, 7, 0, {1}},
      {"mask: blanks keep their width", "ab cd", masked, Ask::Position, 3, 0, {1, 7 + 4, 0, kHeight}},
      {"position at the length: end of the last line", "ab cd", kPlain, Ask::Position, 5, 0, {1, 26, 0, kHeight}},
      {"position past the length", "ab cd", kPlain, Ask::Position, 6, 0, {0, 0, 0, 0}},
      {"position before the start", "ab cd", kPlain, Ask::Position, -1, 0, {0, 0, 0, 0}},
      {"position at the length after a break", "ab\n", kPlain, Ask::Position, 3, 0, {1, 0, kHeight + 1, kHeight}},
      {"position of the break itself", "ab\ncd", kPlain, Ask::Position, 2, 0, {1, 11, 0, kHeight}},
      {"position inside CR LF", "ab\r\ncd", kPlain, Ask::Position, 3, 0, {0, 0, 0, 0}},
      {"position of a trailing blank of a wrapped line",
       "ab cd",
       kPlain.Wrap(25),
       Ask::Position,
       2,
       0,
       {1, 11, 0, kHeight}},
      {"right aligned: position shifted", "MMMMMa\nb", right100, Ask::Position, 0, 0, {1, 40, 0, kHeight}},
      {"right aligned: hit at 30 is the line's start", "MMMMMa\nb", right100, Ask::Hit, 30, 0, {0}},
      {"right aligned: hit at 101 is the next line's start", "MMMMMa\nb", right100, Ask::Hit, 101, 0, {7}},
      {"right aligned: hit at the offset is the line's start", "MMMMMa\nb", right100, Ask::Hit, 40, 0, {0}},
      {"right aligned: hit just past the offset", "MMMMMa\nb", right100, Ask::Hit, 41, 0, {0}},
      {"right aligned: hit on the last letter", "MMMMMa\nb", right100, Ask::Hit, 99, 0, {5}},
      {"right aligned: the right edge is past the last letter", "MMMMMa\nb", right100, Ask::Hit, 100, 0, {-1}},
      {"centred: hit right of the line", "MMMMMa\nb", centre100, Ask::Hit, 81, 0, {7}},
      {"centred: hit on the first letter", "MMMMMa\nb", centre100, Ask::Hit, 21, 0, {0}},
      {"left: hit at 0 is the line's start", "ab cd", kPlain, Ask::Hit, 0, 0, {0}},
      {"left: the kerning belongs to the letter before", "ab cd", kPlain, Ask::Hit, 5, 0, {0}},
      {"left: next letter", "ab cd", kPlain, Ask::Hit, 6, 0, {1}},
      {"left: the blank", "ab cd", kPlain, Ask::Hit, 12, 0, {2}},
      {"left: right of the line is the next line's start", "ab\ncd", kPlain, Ask::Hit, 12, 0, {3}},
      {"above the text: its start", "ab\ncd", kPlain, Ask::Hit, 3, -1, {0}},
      {"the gap between lines: the text's end", "ab\ncd", kPlain, Ask::Hit, 3, kHeight, {5}},
      {"second line", "ab\ncd", kPlain, Ask::Hit, 7, kHeight + 1, {4}},
      {"below the text: its end", "ab\ncd", kPlain, Ask::Hit, 3, 500, {5}},
  };
  for (const EdgeCase& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh object for each row keeps the settings of one case out of the next.
    CTextLayout layout;
    ASSERT_EQ(Lay(layout, c.text, c.setup), kTextLayoutDone);
    switch (c.ask) {
      case Ask::Lines: EXPECT_EQ(Starts(layout), c.expected); break;
      case Ask::Geometry:
        EXPECT_EQ((std::vector<int>{layout.GetMaxLineWidth(), layout.GetTotalHeight()}), c.expected);
        break;
      case Ask::Position: EXPECT_EQ(Position(layout, c.a), c.expected); break;
      // The single offset is wrapped in a vector to match the type of expected; -1 there means
      // HitTest returned null.
      case Ask::Hit: EXPECT_EQ(std::vector<int>{HitOffset(layout, c.a, c.b)}, c.expected); break;
    }
  }
}

// Each y is the previous y plus that line's height plus 1. Here the lines are 8, 12 and 8 high, so
// they start at 0, 9 and 22, and the end record stands at 31, which is also the total height. A
// height of -1 marks the end record.
TEST_F(TextLayoutTest, RecordsChainLinesAndEndWithTheEndRecord) {
  CTextLayout layout;
  // "ab" alone, then a selected line of the taller font, then an empty line.
  ASSERT_EQ(Lay(layout, "ab\ncd\n", kPlain.Select(3, 5)), kTextLayoutDone);
  // The second line's height takes the selected font; the last, empty one
  // the font of the break before it (not selected).
  EXPECT_EQ(Records(layout), (std::vector<int>{0, 0, 11, kHeight,                                 //
                                               3, kHeight + 1, 15, kSelectedHeight,               //
                                               6, kHeight + 1 + kSelectedHeight + 1, 0, kHeight,  //
                                               6, kHeight + kSelectedHeight + kHeight + 3, 0, -1}));
  EXPECT_EQ(layout.GetMaxLineWidth(), 15);
  EXPECT_EQ(layout.GetTotalHeight(), kHeight + kSelectedHeight + kHeight + 3);
  // The end record at index 3 is still a valid index; the one after it and negative ones give
  // null.
  EXPECT_EQ(layout.GetLine(4), nullptr);
  EXPECT_EQ(layout.GetLine(-1), nullptr);

  // An empty text is one empty line and the end record.
  ASSERT_EQ(Lay(layout, ""), kTextLayoutDone);
  // Even without text there is a line to place a caret on: it has the normal font's height, and
  // the end record starts at the same offset 0.
  EXPECT_EQ(Records(layout), (std::vector<int>{0, 0, 0, kHeight, 0, kHeight + 1, 0, -1}));
  // Control bytes take no room.
  ASSERT_EQ(Lay(layout,
                "a\x01\x02"
                "b"),
            kTextLayoutDone);
  // The control bytes split the letters into two words, and kerning applies only within a word: 5
  // + 5 = 10, not the 11 of "ab". The literal above is split because 'b' would otherwise be read
  // as part of the hexadecimal escape.
  EXPECT_EQ(layout.GetMaxLineWidth(), 10);
}

// The cases drop a selection, setting both ends to -1, when start is after end, start is at the
// length, or end is negative. One that starts before the text but reaches into it is kept as
// given, -3 included, not moved to 0; an empty one is kept too.
TEST_F(TextLayoutTest, SelectionKeptOnlyWhenItLiesInTheText) {
  struct Case {
    const char* name;
    int start, end, keptStart, keptEnd;
  } cases[] = {
      {"inside", 1, 3, 1, 3},
      {"whole", 0, 5, 0, 5},
      {"empty", 2, 2, 2, 2},
      {"start before the text", -3, 2, -3, 2},
      {"start after end", 3, 1, -1, -1},
      {"start at the length", 5, 6, -1, -1},
      {"end negative", -4, -1, -1, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CTextLayout layout;
    ASSERT_EQ(Lay(layout, "ab cd", kPlain.Select(c.start, c.end)), kTextLayoutDone);
    int start = 0, end = 0;
    layout.GetSelection(&start, &end);
    EXPECT_EQ(start, c.keptStart);
    EXPECT_EQ(end, c.keptEnd);
  }
}

// With a wrap width of 50, a 'W' of 85 fits nowhere. It is placed on the empty line rather than
// moved on, since moving it would leave an empty line and solve nothing. Leading blanks do not
// count as content, so in "  W" the word stays on the first line.
TEST_F(TextLayoutTest, WordTooWideForAnEmptyLineStaysOnIt) {
  struct Case {
    const char* name;
    const char* text;
    std::vector<int> starts;
  } cases[] = {
      {"at the text's start", "WW", {0, 2}},
      {"after a line break", "ab\nW", {0, 3, 4}},
      {"after leading blanks", "  W", {0, 3}},
      {"between fitting words", "ab W cd", {0, 3, 5, 7}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CTextLayout layout;
    ASSERT_EQ(Lay(layout, c.text, kPlain.Wrap(50)), kTextLayoutDone);
    EXPECT_EQ(Starts(layout), c.starts);
    // Leaves out the end record, whose width is 0, and shows that no empty line was put before the
    // wide word.
    for (int i = 0; i + 1 < layout.GetLineCount(); i++) EXPECT_GT(layout.GetLine(i)->width, 0) << "line " << i;
  }
}

TEST_F(TextLayoutTest, QueriesNeverChangeALaterLayout) {
  // The first line is wider than the wrap width; aligning it must not widen
  // the lines after it.
  const char* text = "W ab cd ef gh ij kl";
  for (int alignment : {kTextAlignRight, kTextAlignCentre}) {
    SCOPED_TRACE(alignment);
    const LayoutSetup setup = kPlain.Align(alignment).Wrap(50);
    // One object is only laid out and serves as the reference; the other is queried and drawn
    // before its second layout.
    CTextLayout fresh, queried;
    ASSERT_EQ(Lay(fresh, text, setup), kTextLayoutDone);
    ASSERT_EQ(Lay(queried, text, setup), kTextLayoutDone);
    const std::vector<int> records = Records(fresh);
    // The line from offset 2 holds "ab cd ef", 3 * 11 + 2 * 4 = 41; a further blank and word would
    // make 56, over 50. If aligning the 85 wide first line raised the wrap width to 85, the second
    // layout would take in more words and these starts would change.
    ASSERT_EQ(Starts(fresh), (std::vector<int>{0, 2, 11, 19}));

    const char* ignored = queried.HitTest(10, 0);
    (void)ignored;
    (void)Position(queried, 0);
    const int clip[4] = {0, 0, 640, 480};
    EXPECT_EQ(queried.Draw(clip, 0, 0, 0, 1.0f), 1);
    EXPECT_EQ(queried.GetWrapWidth(), 50);
    // Lays out again without setting properties, so any change that the queries or Draw made to
    // the stored settings would show in the records.
    ASSERT_EQ(queried.Layout(), kTextLayoutDone);
    EXPECT_EQ(Records(queried), records);
    EXPECT_EQ(queried.GetLineOffset(1), fresh.GetLineOffset(1));
    EXPECT_EQ(Position(queried, 2), Position(fresh, 2));
  }
}

// The lines are 11 and 23 wide. Without a view the widest line is the reference, so the first is
// shifted by 23 - 11 = 12, or 6 when centred. Centring halves the free space and rounds down: (100
// - 11) / 2 = 44. A line wider than the view gets 0, never a negative offset.
TEST_F(TextLayoutTest, UnlimitedWidthAlignsAgainstTheViewOrTheWidestLine) {
  struct Case {
    const char* name;
    int alignment, view;
    int offset0, offset1;
  } cases[] = {
      {"right, no view: against the widest line", kTextAlignRight, 0, 12, 0},
      {"centred, no view", kTextAlignCentre, 0, 6, 0},
      {"right against the view", kTextAlignRight, 100, 89, 77},
      {"centred against the view", kTextAlignCentre, 100, 44, 38},
      {"a view narrower than the line: no offset", kTextAlignRight, 20, 9, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CTextLayout layout;
    ASSERT_EQ(Lay(layout, "ab\nabcd", kPlain.Align(c.alignment).View(c.view)), kTextLayoutDone);
    EXPECT_EQ(layout.GetLineOffset(0), c.offset0);
    EXPECT_EQ(layout.GetLineOffset(1), c.offset1);
    EXPECT_EQ(Position(layout, 0), (std::vector<int>{1, c.offset0, 0, kHeight}));
    // One pixel inside the second line's offset must hit its first letter, offset 3, so hits and
    // positions use the same shift.
    EXPECT_EQ(HitOffset(layout, c.offset1 + 1, kHeight + 1), 3);
  }
  // A wrap width and a view: the view wins.
  CTextLayout layout;
  ASSERT_EQ(Lay(layout, "ab", kPlain.Align(kTextAlignRight).Wrap(50).View(30)), kTextLayoutDone);
  // The view gives 30 - 11 = 19; the wrap width would have given 39.
  EXPECT_EQ(layout.GetLineOffset(0), 19);
}

// Three ways to have no lines: never given a text, refused for want of a font, and given a new
// text without a layout. The queries must answer alike in all three, with a result of its own for
// "not laid out" instead of "not found".
TEST_F(TextLayoutTest, NotLaidOutAnswersNothing) {
  CTextLayout empty;
  TextLayoutProps noFont = Props("ab", kPlain);
  noFont.font = -1;
  CTextLayout failed;
  EXPECT_EQ(failed.SetProperties(noFont, kTextLayoutSetAll, 1), kTextLayoutNoFont);
  // A text handed in without a layout drops the lines that point into the old one.
  CTextLayout changed;
  ASSERT_EQ(Lay(changed, "ab cd"), kTextLayoutDone);
  EXPECT_EQ(changed.SetProperties(Props("x", kPlain), kTextLayoutSetText, 0), kTextLayoutDone);

  for (const CTextLayout* layout : {&empty, &failed, &changed}) {
    EXPECT_EQ(layout->GetLineCount(), 0);
    EXPECT_EQ(layout->HitTest(0, 0), nullptr);
    EXPECT_EQ(Position(*layout, 0), (std::vector<int>{kTextPositionNotLaidOut, 0, 0, 0}));
    EXPECT_EQ(layout->Draw(nullptr, 0, 0, 0, 1.0f), 0);
    EXPECT_EQ(layout->GetLine(0), nullptr);
    EXPECT_EQ(layout->GetMaxLineWidth(), 0);
    EXPECT_EQ(layout->GetTotalHeight(), 0);
  }
  // Draw returned 0 for each of the three objects; this shows that it also sent nothing to the
  // driver.
  EXPECT_TRUE(Printed().empty());
  EXPECT_STREQ(empty.GetText(), "");
  // The new text was kept although its layout was put off, so Layout alone brings the object back
  // to use.
  ASSERT_EQ(changed.Layout(), kTextLayoutDone);
  EXPECT_EQ(Starts(changed), (std::vector<int>{0, 1}));
}

// Each measured text ends with one call of the glyph hook with character 0.
int measuredTexts = 0;
// Letters are ignored and only the closing character 0 counts, so "ab" adds one, as a longer word
// would. The counter is a global that each user must set to 0 before installing the hook.
int CountTexts(int character, const RECT*, void*) {
  if (character == 0) measuredTexts++;
  return 0;
}

// The selection's end is exclusive, which decides the counts: in "abcd efgh" with 2 to 7, "ab",
// "cd", "ef" and "gh" are four runs. In "ab cdef gh" with 3 to 9, "cdef" is one run, but "gh" is
// cut after 'g', so the total is again four.
TEST_F(TextLayoutTest, MeasuresOncePerWordOrSelectionRun) {
  struct Case {
    const char* name;
    const char* text;
    LayoutSetup setup;
    int measured;
  } cases[] = {
      {"one call per word", "ab cd\tef\ngh", kPlain, 4},
      {"two runs in each word across the selection", "abcd efgh", kPlain.Select(2, 7), 4},
      {"a word inside the selection is one run", "ab cdef gh", kPlain.Select(3, 9), 4},
      {"mask characters are not measured again", "abcd efgh", kPlain.Mask('*'), 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CTextLayout layout;
    // The 0 puts the layout off until the hook is installed, so exactly one layout is counted.
    ASSERT_EQ(layout.SetProperties(Props(c.text, c.setup), kTextLayoutSetAll, 0), kTextLayoutDone);
    measuredTexts = 0;
    SetGlyphDrawHook(CountTexts, nullptr);
    EXPECT_EQ(layout.Layout(), kTextLayoutDone);
    SetGlyphDrawHook(nullptr, nullptr);
    EXPECT_EQ(measuredTexts, c.measured);
  }
}

TEST_F(TextLayoutTest, LongTextGrowsTheLineArray) {
  std::string text;
  for (int i = 0; i < 100; i++) text += "ab\n";
  CTextLayout layout;
  ASSERT_EQ(Lay(layout, text.c_str()), kTextLayoutDone);
  ASSERT_EQ(layout.GetLineCount(), 102);
  EXPECT_EQ(layout.GetLine(100)->start - layout.GetText(), 300);
  EXPECT_EQ(layout.GetTotalHeight(), 101 * (kHeight + 1));
  EXPECT_EQ(HitOffset(layout, 6, 99 * (kHeight + 1)), 298);
  EXPECT_EQ(Position(layout, 297), (std::vector<int>{1, 0, 99 * (kHeight + 1), kHeight}));
}

// One print call as the driver got it, reduced to what the drawing cases compare.
struct Print {
  FontHandle font;
  int x, y;
  std::string text;
  // EXPECT_EQ on vectors of runs needs this comparison; the stream operator below makes gtest show
  // the runs readably when they differ.
  bool operator==(const Print&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Print& p) {
  return out << "{font " << p.font << " at " << p.x << "," << p.y << " \"" << p.text << "\"}";
}

std::vector<Print> PrintedRuns() {
  std::vector<Print> out;
  for (const RecordedCall& call : Printed()) {
    EXPECT_EQ(call.integers[3], 0);  // left-aligned at the pen
    out.push_back({FontHandle(call.integers[0]), int(call.integers[1]), int(call.integers[2]), call.printed});
  }
  return out;
}

// Random texts of letters, blanks, tabs, line breaks and control bytes, in
// random settings: the records chain, every query stays inside the text,
// a word's letter is hit where its position says, Draw prints every word
// byte, and a second layout after all that gives the same records.
TEST_F(TextLayoutTest, RandomTextsKeepRecordsAndQueriesConsistent) {
  // A fixed seed lets a failing round be repeated; the trace below adds the round and its text.
  // Adding or removing a pick changes all the random values after it.
  std::mt19937 random(20261219);
  // The blank is listed twice to get more words and thus more places to wrap.
  const char alphabet[] = {'a', 'b', 'M', 'W', '*', ' ', ' ', '\t', '\n', '\r', '\x01'};
  auto pick = [&](int below) { return int(random() % unsigned(below)); };
  for (int round = 0; round < 300; round++) {
    std::string text;
    for (int n = pick(60); n > 0; n--) text += alphabet[pick(sizeof alphabet)];
    // Two rounds in three wrap, at widths from -10 to 109, so zero, negative and too narrow widths
    // for a single letter are covered as well.
    LayoutSetup setup = kPlain.Align(pick(4)).Wrap(pick(3) ? pick(120) - 10 : kTextLayoutUnlimitedWidth);
    // The bounds run from -5 to 64 over texts of at most 59 bytes, so reversed selections and ones
    // outside the text occur too.
    if (pick(2)) setup = setup.Select(pick(70) - 5, pick(70) - 5);
    if (pick(3) == 0) setup = setup.Mask('*');
    if (pick(2)) setup = setup.Tabs({20 + pick(20), 60 + pick(20)});
    if (pick(3) == 0) setup = setup.View(pick(150));
    SCOPED_TRACE(::testing::Message() << "round " << round << " text \"" << text << "\"");
    CTextLayout layout;
    ASSERT_EQ(Lay(layout, text.c_str(), setup), kTextLayoutDone);
    const std::vector<int> records = Records(layout);
    const int count = layout.GetLineCount();
    // Holds for an empty text as well, which has one empty line and the end record.
    ASSERT_GE(count, 2);
    const TextLine* end = layout.GetLine(count - 1);
    EXPECT_EQ(end->start, layout.GetText() + text.size());
    EXPECT_EQ(end->height, -1);
    int widest = 0;
    for (int i = 0; i + 1 < count; i++) {
      const TextLine* line = layout.GetLine(i);
      // Not strictly less: an empty last line and the end record share the same offset.
      EXPECT_LE(line->start, layout.GetLine(i + 1)->start);
      EXPECT_EQ(layout.GetLine(i + 1)->y, line->y + line->height + 1);
      widest = std::max(widest, line->width);
    }
    EXPECT_EQ(layout.GetMaxLineWidth(), widest);

    // Includes the index at the length, where a caret can stand although there is no byte; the hit
    // check below leaves that index out.
    for (int index = 0; index <= int(text.size()); index++) {
      int x = 0, y = 0, height = 0;
      int found = layout.GetCharPosition(index, &x, &y, &height);
      ASSERT_TRUE(found == kTextPositionFound || found == kTextPositionNotFound) << index;
      if (found != kTextPositionFound || index == int(text.size())) continue;
      unsigned char c = uint8_t(text[size_t(index)]);
      // Only letters are checked for a matching hit; blanks, tabs, breaks and control bytes are
      // left out.
      if (c <= 32) continue;
      const char* hit = layout.HitTest(x, y);
      const char* at = layout.GetText() + index;
      if (hit != at) {
        // At the line's edge the hit is the line's start.
        const TextLine* line = nullptr;
        // Each line's y is greater than the one before, so at most one line matches; the end
        // record is not looked at.
        for (int i = 0; i + 1 < count; i++)
          if (layout.GetLine(i)->y == y) line = layout.GetLine(i);
        ASSERT_NE(line, nullptr) << index;
        EXPECT_EQ(hit, line->start) << "letter " << index << " at " << x << "," << y;
      }
    }
    // Samples a grid that begins above and left of the text and goes on below it. A null hit is
    // allowed; any other must lie in the text or exactly at its end.
    for (int y = -2; y < layout.GetTotalHeight() + 3; y += 3) {
      for (int x = -2; x < 200; x += 7) {
        const char* hit = layout.HitTest(x, y);
        if (hit == nullptr) continue;
        EXPECT_TRUE(hit >= layout.GetText() && hit <= layout.GetText() + text.size()) << x << "," << y;
      }
    }

    size_t wordBytes = 0;
    // Walks the text with the tokenizer to count the bytes in words. The end token has length 0,
    // so the loop must leave on its kind, not on the position.
    for (const char* p = text.c_str();;) {
      int length = 0;
      int kind = NextTextToken(p, &length);
      if (kind == kTextTokenEnd) break;
      if (kind == kTextTokenWord) wordBytes += size_t(length);
      p += length;
    }
    ClearRecordedCalls();
    // The null clip leaves no line out, so every word byte must be printed once. This holds with a
    // mask too, as one mask character replaces one byte.
    EXPECT_EQ(layout.Draw(nullptr, 3, 4, uint32_t(pick(2)), 1.0f), 1);
    size_t printed = 0;
    for (const Print& p : PrintedRuns()) printed += p.text.size();
    EXPECT_EQ(printed, wordBytes);

    ASSERT_EQ(layout.Layout(), kTextLayoutDone);
    EXPECT_EQ(Records(layout), records);
  }
}

// ---- drawing ----------------------------------------------------------------

TEST_F(TextLayoutTest, DrawsTheRunsInTheirFonts) {
  const int everything[4] = {0, 0, 640, 480};
  struct Case {
    const char* name;
    const char* text;
    LayoutSetup setup;
    uint32_t flags;
    std::vector<Print> expected;
  } cases[] = {
      {"selection runs with kerning between",
       "ab cd",
       kPlain.Select(1, 4),
       0,
       {{kNormal, 100, 50, "a"}, {kSelected, 106, 50, "b"}, {kSelected, 119, 50, "c"}, {kNormal, 127, 50, "d"}}},
      {"disabled: the unselected runs in the disabled font",
       "ab cd",
       kPlain.Select(1, 4),
       kTextDrawDisabled,
       {{kDisabled, 100, 50, "a"}, {kSelected, 106, 50, "b"}, {kSelected, 119, 50, "c"}, {kDisabled, 127, 50, "d"}}},
      {"tab stops from the line's left edge",
       "M\tb",
       kPlain.Align(kTextAlignRight).Wrap(100).Tabs({40}),
       0,
       {{kNormal, 100 + 55, 50, "M"}, {kNormal, 100 + 55 + 40, 50, "b"}}},
      {"lines at their records' y, the gap included (where the caret and hits put them)",
       "ab\ncd",
       kPlain,
       0,
       {{kNormal, 100, 50, "ab"}, {kNormal, 100, 50 + kHeight + 1, "cd"}}},
      {"mask characters in place of the letters",
       "ab c",
       kPlain.Mask('*'),
       0,
       {{kNormal, 100, 50, "**"}, {kNormal, 100 + 7 + 4, 50, "*"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CTextLayout layout;
    ASSERT_EQ(Lay(layout, c.text, c.setup), kTextLayoutDone);
    // Laying out comes first and drawing is recorded alone, so the runs compared come from Draw.
    ClearRecordedCalls();
    EXPECT_EQ(layout.Draw(everything, 100, 50, c.flags, 1.0f), 1);
    EXPECT_EQ(PrintedRuns(), c.expected);
  }
}

TEST_F(TextLayoutTest, DrawsLongMaskedWordsInChunks) {
  std::string text(200, 'a');
  text += " b";
  CTextLayout layout;
  ASSERT_EQ(Lay(layout, text.c_str(), kPlain.Mask('*')), kTextLayoutDone);
  ClearRecordedCalls();
  EXPECT_EQ(layout.Draw(nullptr, 0, 0, 0, 1.0f), 1);
  // Each mask character advances 3 plus a kerning of 1. The second chunk must therefore start at
  // 128 * 4 = 512, keeping the kerning across the cut. The word ends at 200 * 4 - 1 = 799, without
  // kerning after its last letter, and the blank of 4 puts the next word at 803.
  const int step = 3 + 1;
  EXPECT_EQ(PrintedRuns(), (std::vector<Print>{{kNormal, 0, 0, std::string(128, '*')},
                                               {kNormal, 128 * step, 0, std::string(72, '*')},
                                               {kNormal, 200 * step - 1 + 4, 0, "*"}}));
}

TEST_F(TextLayoutTest, DrawSkipsLinesAboveTheClipAndStopsAtItsBottom) {
  CTextLayout layout;
  ASSERT_EQ(Lay(layout, "a\nb\nc\nd\ne"), kTextLayoutDone);
  // Lines are drawn 9 apart from y 0 (8 high and the gap): a at 0 ends at
  // the clip's top, d at 27 starts below its bottom.
  const int clip[4] = {0, 8, 640, 24};
  measuredTexts = 0;
  SetGlyphDrawHook(CountTexts, nullptr);
  EXPECT_EQ(layout.Draw(clip, 0, 0, 0, 1.0f), 1);
  SetGlyphDrawHook(nullptr, nullptr);
  EXPECT_EQ(PrintedRuns(), (std::vector<Print>{{kNormal, 0, 9, "b"}, {kNormal, 0, 18, "c"}}));
  EXPECT_EQ(measuredTexts, 2);  // only the words of the lines drawn
}

// Draw sets the alpha in the font records and leaves it there. The selected font is set even with
// nothing selected, while of the normal and disabled fonts only the one in use is touched: after
// the second call the normal font still has the 0.5 of the first.
TEST_F(TextLayoutTest, DrawSetsTheAlphaOfTheFontsItDrawsWith) {
  CTextLayout layout;
  ASSERT_EQ(Lay(layout, "ab"), kTextLayoutDone);
  EXPECT_EQ(layout.Draw(nullptr, 0, 0, 0, 0.5f), 1);
  EXPECT_EQ(GetFontRecord(kNormal)->alpha, 0.5f);
  EXPECT_EQ(GetFontRecord(kSelected)->alpha, 0.5f);
  EXPECT_EQ(GetFontRecord(kDisabled)->alpha, 1.0f);
  EXPECT_EQ(layout.Draw(nullptr, 0, 0, kTextDrawDisabled, 0.25f), 1);
  EXPECT_EQ(GetFontRecord(kNormal)->alpha, 0.5f);
  EXPECT_EQ(GetFontRecord(kSelected)->alpha, 0.25f);
  EXPECT_EQ(GetFontRecord(kDisabled)->alpha, 0.25f);
}

}  // namespace
