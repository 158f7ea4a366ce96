// Text layout: a text broken into lines for a width, in up to three bitmap
// fonts (normal, selected, disabled), with a selected range in its own font,
// tab stops, left, right or centred alignment and an optional mask character
// shown for every character of a word (password entry). It answers which
// character lies under a point and where a character lies, and draws the
// laid-out text through the graphics driver table. The text box owns one.
//
// Rules of this interface:
// - The text belongs to the caller and must stay alive and unchanged while
//   the layout refers to it. Handing in a new text (kTextLayoutSetText)
//   drops the lines until the next Layout, so no query walks a text that may
//   be gone.
// - A word is measured in one call per selection run; a word that crosses
//   the selection's start or end is split into up to three runs, with the
//   font's kerning between them. With a mask character every character of a
//   word counts as that character; blanks and tabs keep their own widths.
// - A tab moves the pen, measured from the line's left edge, to the first
//   tab stop greater than it, or 8 pixels on when there is none.
// - A word that does not fit the rest of the line opens a new one, unless
//   the line holds no word yet: a word wider than the wrap width then stands
//   alone on that line, which is wider than the wrap width.
// - Alignment works against the view width when one is set (above 0), else
//   against the wrap width, or, when that is unlimited, against the widest
//   line; a line wider than that width is aligned against its own width.
//   Queries never change the layout's settings.
// - Lines follow each other at y + height + 1 in the records, hit testing
//   and positions; Draw puts them at their heights one after the other.
// - Coordinates of queries are relative to the text's top-left corner.
// - Main thread only, like the fonts.
#pragma once

#include <climits>
#include <cstdint>

#include "engine/graphics/driver_slots.h"

// The wrap width of a text that is never broken but at its line breaks.
constexpr int kTextLayoutUnlimitedWidth = INT_MAX;
constexpr int kTextLayoutTabStopCount = 16;
constexpr int kTextLayoutLineGrowth = 16;  // records added each time the array grows
constexpr int kTextLayoutMaskChunk = 128;  // most mask characters drawn in one call

// Results of CTextLayout::Layout (and of SetProperties when it lays out).
enum TextLayoutResult : int {
  kTextLayoutDone = 1,
  kTextLayoutNoMemory = -1,  // a line record could not be allocated; not laid out
  kTextLayoutNoFont = -2,    // the normal font is negative
};

// Results of CTextLayout::GetCharPosition.
enum TextLayoutPositionResult : int {
  kTextPositionFound = 1,
  kTextPositionNotFound = 0,
  kTextPositionNotLaidOut = -1,
};

// Token classes of NextTextToken.
enum TextTokenClass : int {
  kTextTokenControl = -1,   // bytes below 32 other than the classes below, with every byte below 32 after them
  kTextTokenEnd = 1,        // NUL, length 0
  kTextTokenWord = 2,       // bytes above 32
  kTextTokenBlank = 3,      // one space
  kTextTokenTab = 4,        // one tab
  kTextTokenLineBreak = 5,  // LF or CR; LF CR and CR LF count as one break of length 2
};

// Mask bits of CTextLayout::SetProperties.
enum TextLayoutPropertyBits : uint32_t {
  kTextLayoutSetText = 1,
  kTextLayoutSetFonts = 2,
  kTextLayoutSetSelection = 4,
  kTextLayoutSetAlignment = 8,
  kTextLayoutSetWrapWidth = 16,
  kTextLayoutSetTabStops = 32,
  kTextLayoutSetMaskChar = 64,
  kTextLayoutSetViewWidth = 128,
  kTextLayoutSetAll = 255,
};

// Alignments; any other value counts as left.
enum TextLayoutAlignment : int { kTextAlignLeft = 0, kTextAlignRight = 1, kTextAlignCentre = 2 };

// Draw flags.
enum TextLayoutDrawFlags : uint32_t { kTextDrawDisabled = 1 };

struct TextLine {
  const char* start;  // into the text
  int y;              // from the top of the text
  int width, height;  // pixels; the end record has width 0 and height -1
};

struct TextLayoutProps {
  const char* text = nullptr;  // null counts as an empty text
  FontHandle font = -1;
  FontHandle selectedFont = -1;  // negative: the normal font
  FontHandle disabledFont = -1;  // negative: the normal font
  int selStart = -1, selEnd = -1;
  int alignment = kTextAlignLeft;
  int wrapWidth = kTextLayoutUnlimitedWidth;
  int tabStops[kTextLayoutTabStopCount] = {};  // ascending pixels; a 0 ends the list
  char maskChar = 0;                           // 0: none
  int viewWidth = 0;                           // the width lines align against; 0 or less: none
};

// The class of the token at text and its length in *length.
[[nodiscard]] int NextTextToken(const char* text, int* length);

class CTextLayout {
 public:
  CTextLayout();
  ~CTextLayout();
  CTextLayout(const CTextLayout&) = delete;
  CTextLayout& operator=(const CTextLayout&) = delete;

  // Takes the properties the mask names; then, when relayout is not 0,
  // Layout. kTextLayoutDone, or Layout's result. A selection is kept only
  // when selStart <= selEnd, selEnd >= 0 and selStart < the text's length;
  // otherwise it becomes -1, -1.
  [[nodiscard]] int SetProperties(const TextLayoutProps& props, uint32_t mask, int relayout);
  // A TextLayoutResult.
  [[nodiscard]] int Layout();

  // The character under the point: the text's start above the text, its
  // end below it or in the one-pixel gap between lines, the next line's
  // start right of a line (left of it for right or centred alignment: the
  // line's start), null on a line break, the end or when not laid out.
  [[nodiscard]] const char* HitTest(int x, int y) const;
  // Where character index lies and the glyph height of its font; index =
  // the text's length gives the end of the last line. Outputs are zeroed
  // first. A TextLayoutPositionResult.
  [[nodiscard]] int GetCharPosition(int index, int* x, int* y, int* height) const;
  // clip {left, top, right, bottom}: the lines above the top are skipped
  // without measuring, drawing stops at the bottom; null draws every line.
  // 1, or 0 when not laid out.
  int Draw(const int* clip, int x, int y, uint32_t flags, float alpha) const;

  [[nodiscard]] int GetMaxLineWidth() const;
  [[nodiscard]] int GetTotalHeight() const;
  // Record i (the end record included), or null outside 0..count - 1.
  [[nodiscard]] const TextLine* GetLine(int i) const;
  // The records in use, the end record included; 0 when not laid out.
  [[nodiscard]] int GetLineCount() const { return lineCount_; }
  // Pixels line i starts right of the text's left edge; 0 outside the lines.
  [[nodiscard]] int GetLineOffset(int i) const;
  [[nodiscard]] const char* GetText() const { return text_; }
  [[nodiscard]] int GetTextLength() const { return textLength_; }
  void GetSelection(int* start, int* end) const;
  [[nodiscard]] int GetWrapWidth() const { return wrapWidth_; }

 private:
  // A piece of a word in one font: 0 normal, 1 selected.
  struct Run {
    const char* start;
    int length;
    int selected;
  };
  struct Fonts {
    FontHandle normal, selected;
    int normalMetrics, selectedMetrics;  // indices of blankWidths_ and heights_
  };

  [[nodiscard]] bool IsSelected(const char* p) const;
  [[nodiscard]] int SplitWord(const char* word, int length, Run runs[3]) const;
  [[nodiscard]] Fonts FontsFor(uint32_t flags) const;
  // The word's width; *height takes the heights of its runs' fonts.
  [[nodiscard]] int64_t WordWidth(const char* word, int length, const Fonts& fonts, int* height) const;
  [[nodiscard]] int64_t RunAdvance(const Run& run, const Fonts& fonts) const;
  [[nodiscard]] FontHandle RunFont(const Run& run, const Fonts& fonts) const;
  [[nodiscard]] int RunMetrics(const Run& run, const Fonts& fonts) const;
  [[nodiscard]] int CharWidth(FontHandle font, int metrics, char c) const;
  [[nodiscard]] int Kerning(FontHandle font, char previous, char next) const;
  [[nodiscard]] int64_t TabAdvance(int64_t pen) const;
  [[nodiscard]] int AlignmentOffset(const TextLine& line) const;
  [[nodiscard]] int AlignmentWidth(const TextLine& line) const;
  [[nodiscard]] bool AddLine(const TextLine& line);
  void MeasureFonts();

  TextLine* lines_ = nullptr;
  int lineCount_ = 0, lineCapacity_ = 0;
  const char* text_;
  int textLength_ = 0;
  FontHandle fonts_[3] = {-1, -1, -1};
  int selStart_ = -1, selEnd_ = -1;
  int alignment_ = kTextAlignLeft;
  int wrapWidth_ = kTextLayoutUnlimitedWidth;
  int viewWidth_ = 0;
  int tabStops_[kTextLayoutTabStopCount] = {};
  char maskChar_ = 0;
  int blankWidths_[3] = {}, heights_[3] = {};
  int maskWidths_[3] = {};  // the mask character's width in each font
  int maxLineWidth_ = 0;
};
