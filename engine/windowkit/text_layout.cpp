/*
 * Breaks a text into line records and measures them with the graphics fonts. SetProperties takes
 * the settings and refreshes the cached font measures; Layout then walks the text token by token
 * through NextTextToken, sums word widths over runs of one font and stores finished lines with
 * AddLine. The records point into the caller's text, so a new text drops them. lineCount_ is 0 as
 * long as there is no valid layout, and the getters at the end rely on that.
 */
#include "engine/windowkit/text_layout.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "engine/graphics/fonts.h"

namespace {

const char kEmptyText[] = "";

int ClampToInt(int64_t value) { return int(std::clamp<int64_t>(value, INT_MIN, INT_MAX)); }

// The parameter is unsigned so that bytes from 128 up count as word bytes; as signed chars they
// would be negative and fall among the control bytes.
bool IsWordByte(unsigned char c) { return c > 32; }

}  // namespace

int NextTextToken(const char* text, int* length) {
  const auto* p = reinterpret_cast<const unsigned char*>(text);
  int n = 0;
  int kind;
  if (p[0] == 0) {
    kind = kTextTokenEnd;
  } else if (IsWordByte(p[0])) {
    while (IsWordByte(p[n]) && n < INT_MAX) n++;
    kind = kTextTokenWord;
  } else if (p[0] == ' ') {
    n = 1;
    kind = kTextTokenBlank;
  } else if (p[0] == '\t') {
    n = 1;
    kind = kTextTokenTab;
  } else if (p[0] == '\n' || p[0] == '\r') {
    // Reading p[1] stays inside the text, since p[0] is not NUL. "\r\n" is one break of length 2,
    // while "\n\n" is two breaks and so leaves an empty line.
    n = (p[1] == '\n' || p[1] == '\r') && p[1] != p[0] ? 2 : 1;
    kind = kTextTokenLineBreak;
  } else {
    // A run of control bytes ends at the first byte of 32 or more, or at the
    // text's end, never past it.
    while (p[n] != 0 && p[n] < 32 && n < INT_MAX) n++;
    kind = kTextTokenControl;
  }
  *length = n;
  return kind;
}

CTextLayout::CTextLayout() : text_(kEmptyText) {}

// The records come from realloc, so they go back through free. The text is the caller's and is
// left alone.
CTextLayout::~CTextLayout() { std::free(lines_); }

int CTextLayout::SetProperties(const TextLayoutProps& props, uint32_t mask, int relayout) {
  // Taken first, because the selection check below compares against the length of the new text.
  if (mask & kTextLayoutSetText) {
    text_ = props.text ? props.text : kEmptyText;
    textLength_ = int(std::min<size_t>(std::strlen(text_), INT_MAX));
    // The records point into the text that was: none of them may be walked.
    lineCount_ = 0;
    maxLineWidth_ = 0;
  }
  if (mask & kTextLayoutSetFonts) {
    fonts_[0] = props.font;
    fonts_[1] = props.selectedFont < 0 ? props.font : props.selectedFont;
    fonts_[2] = props.disabledFont < 0 ? props.font : props.disabledFont;
  }
  if (mask & kTextLayoutSetSelection) {
    selStart_ = props.selStart;
    selEnd_ = props.selEnd;
    if (!(selStart_ <= selEnd_ && selEnd_ >= 0 && selStart_ < textLength_)) selStart_ = selEnd_ = -1;
  }
  if (mask & kTextLayoutSetAlignment) alignment_ = props.alignment;
  if (mask & kTextLayoutSetWrapWidth) wrapWidth_ = props.wrapWidth;
  if (mask & kTextLayoutSetTabStops) std::memcpy(tabStops_, props.tabStops, sizeof tabStops_);
  if (mask & kTextLayoutSetMaskChar) maskChar_ = props.maskChar;
  if (mask & kTextLayoutSetViewWidth) viewWidth_ = props.viewWidth;
  // The mask character's width depends on both the fonts and the character, so a change of either
  // measures again, before Layout uses the values.
  if (mask & (kTextLayoutSetFonts | kTextLayoutSetMaskChar)) MeasureFonts();
  return relayout ? Layout() : kTextLayoutDone;
}

void CTextLayout::MeasureFonts() {
  for (int i = 0; i < 3; i++) {
    blankWidths_[i] = MeasureTextWidth(fonts_[i], " ");
    heights_[i] = GetFontHeight(fonts_[i]);
    maskWidths_[i] = maskChar_ ? MeasureTextWidth(fonts_[i], "%c", maskChar_) : 0;
  }
}

void CTextLayout::GetSelection(int* start, int* end) const {
  if (start) *start = selStart_;
  if (end) *end = selEnd_;
}

// ---- measuring --------------------------------------------------------------

bool CTextLayout::IsSelected(const char* p) const {
  ptrdiff_t offset = p - text_;
  return selStart_ <= offset && offset < selEnd_;
}

// Cuts the word at the selection edges strictly inside it; an edge at its start or end would make
// an empty run. A word at offsets 3 to 8 with the selection 5 to 20 gives two runs, 3 to 5 normal
// and 5 to 8 selected.
int CTextLayout::SplitWord(const char* word, int length, Run runs[3]) const {
  ptrdiff_t begin = word - text_, end = begin + length;
  ptrdiff_t cuts[4] = {begin, begin, begin, end};
  int cutCount = 1;
  if (selStart_ < selEnd_) {
    for (int edge : {selStart_, selEnd_}) {
      if (edge > begin && edge < end) cuts[cutCount++] = edge;
    }
  }
  cuts[cutCount] = end;
  for (int i = 0; i < cutCount; i++) {
    runs[i] = {text_ + cuts[i], int(cuts[i + 1] - cuts[i]), IsSelected(text_ + cuts[i]) ? 1 : 0};
  }
  return cutCount;
}

// Disabled replaces only the normal font; selected text keeps its own font and metrics index 1.
CTextLayout::Fonts CTextLayout::FontsFor(uint32_t flags) const {
  bool disabled = (flags & kTextDrawDisabled) != 0;
  return {disabled ? fonts_[2] : fonts_[0], fonts_[1], disabled ? 2 : 0, 1};
}

FontHandle CTextLayout::RunFont(const Run& run, const Fonts& fonts) const {
  return run.selected ? fonts.selected : fonts.normal;
}

int CTextLayout::RunMetrics(const Run& run, const Fonts& fonts) const {
  return run.selected ? fonts.selectedMetrics : fonts.normalMetrics;
}

int CTextLayout::Kerning(FontHandle font, char previous, char next) const {
  return maskChar_ ? GetFontKerning(font, maskChar_, maskChar_) : GetFontKerning(font, previous, next);
}

int CTextLayout::CharWidth(FontHandle font, int metrics, char c) const {
  return maskChar_ ? maskWidths_[metrics] : MeasureTextWidth(font, "%c", c);
}

int64_t CTextLayout::RunAdvance(const Run& run, const Fonts& fonts) const {
  FontHandle font = RunFont(run, fonts);
  if (maskChar_) {
    int64_t kerning = Kerning(font, maskChar_, maskChar_);
    // Kerning lies between characters, so there is one less of it than characters. Five characters
    // of width 8 with kerning -1 give (8 - 1) * 5 + 1 = 36.
    return (maskWidths_[RunMetrics(run, fonts)] + kerning) * run.length - kerning;
  }
  return MeasureTextWidth(font, "%.*s", run.length, run.start);
}

int64_t CTextLayout::WordWidth(const char* word, int length, const Fonts& fonts, int* height) const {
  Run runs[3];
  int count = SplitWord(word, length, runs);
  int64_t width = 0;
  for (int i = 0; i < count; i++) {
    width += RunAdvance(runs[i], fonts);
    if (i + 1 < count) {
      // The pair across a cut is measured in the font of the left run, as neither run's own width
      // contains it.
      width += Kerning(RunFont(runs[i], fonts), runs[i].start[runs[i].length - 1], runs[i + 1].start[0]);
    }
    if (height) *height = std::max(*height, heights_[RunMetrics(runs[i], fonts)]);
  }
  return width;
}

// Returns a position, not a distance. With stops at 40 and 80, a pen at 40 goes on to 80, and a
// pen at 95 goes to 103.
int64_t CTextLayout::TabAdvance(int64_t pen) const {
  for (int stop : tabStops_) {
    if (stop == 0) break;
    if (stop > pen) return stop;
  }
  return pen + 8;
}

// ---- laying out -------------------------------------------------------------

bool CTextLayout::AddLine(const TextLine& line) {
  if (lineCount_ == lineCapacity_) {
    if (lineCapacity_ > INT_MAX - kTextLayoutLineGrowth) return false;
    int capacity = lineCapacity_ + kTextLayoutLineGrowth;
    auto* grown = static_cast<TextLine*>(std::realloc(lines_, size_t(capacity) * sizeof(TextLine)));
    // A failed realloc leaves the old block valid, so lines_ is replaced only after this check and
    // the destructor can still free it.
    if (!grown) return false;
    lines_ = grown;
    lineCapacity_ = capacity;
  }
  lines_[lineCount_++] = line;
  return true;
}

int CTextLayout::Layout() {
  lineCount_ = 0;
  maxLineWidth_ = 0;
  if (fonts_[0] < 0) return kTextLayoutNoFont;
  const Fonts fonts = FontsFor(0);

  // The open line; its record is added when the next one opens or the text
  // ends. Sums run in 64 bits and are clamped when stored.
  const char* start = text_;
  // pending holds the blanks and tabs since the last word. They join the width only when another
  // word follows on the line, so trailing ones never widen it.
  int64_t y = 0, width = 0, pending = 0;
  int height = 0;
  bool holdsWord = false;
  int widest = 0;
  auto close = [&]() {
    int stored = ClampToInt(width);
    widest = std::max(widest, stored);
    return AddLine({start, ClampToInt(y), stored, height});
  };
  // Drops the lines stored so far, so that a half-built layout counts as none.
  auto fail = [&]() {
    lineCount_ = 0;
    return kTextLayoutNoMemory;
  };

  for (const char* p = text_;;) {
    int length = 0;
    int kind = NextTextToken(p, &length);
    int metrics = IsSelected(p) ? 1 : 0;
    height = std::max(height, heights_[metrics]);
    switch (kind) {
      case kTextTokenEnd:
        // The end record's y is where a further line would start, 13 after a single line of height
        // 12. GetTotalHeight returns this value.
        if (!close() || !AddLine({p, ClampToInt(y + height + 1), 0, -1})) return fail();
        maxLineWidth_ = widest;
        return kTextLayoutDone;
      case kTextTokenWord: {
        int wordHeight = 0;
        int64_t w = WordWidth(p, length, fonts, &wordHeight);
        // A line that holds no word yet keeps even a word wider than the
        // wrap width: breaking there would leave an empty line behind.
        if (holdsWord && width + w + pending > wrapWidth_) {
          // With a wrap width of 100, a width of 60, 5 pending and a word of 40 make 105, so the
          // line closes at 60 and the word opens the next one at 0, without the 5.
          if (!close()) return fail();
          y += height + 1;
          start = p;
          width = 0;
          height = 0;
          pending = 0;
        }
        width += w + pending;
        pending = 0;
        holdsWord = true;
        height = std::max(height, wordHeight);
        break;
      }
      case kTextTokenBlank: pending += blankWidths_[metrics]; break;
      // Turns the stop back into a distance from the last word: width 10 and 4 pending with a stop
      // at 40 make 30 pending.
      case kTextTokenTab: pending = TabAdvance(width + pending) - width; break;
      case kTextTokenLineBreak:
        if (!close()) return fail();
        y += height + 1;
        start = p + length;
        width = 0;
        // Starts from the font's height instead of 0, so that an empty line still takes up room.
        height = heights_[metrics];
        pending = 0;
        holdsWord = false;
        break;
      default:  // control bytes take no room
        break;
    }
    // The length is 0 only for the end token, which has returned above, so each round moves on.
    p += length;
  }
}

int CTextLayout::GetMaxLineWidth() const { return lineCount_ ? maxLineWidth_ : 0; }

int CTextLayout::GetTotalHeight() const { return lineCount_ ? lines_[lineCount_ - 1].y : 0; }

const TextLine* CTextLayout::GetLine(int i) const { return i >= 0 && i < lineCount_ ? &lines_[i] : nullptr; }
