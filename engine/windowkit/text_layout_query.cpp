// Alignment, hit testing and character positions of a laid-out text. None
// of them changes the layout: the width a line aligns against is worked out
// afresh for each line.
#include <algorithm>

#include "engine/windowkit/text_layout.h"

// A view width above 0 wins, then the wrap width, and with unlimited wrapping the widest line. The
// result is never below the line's own width, so AlignmentOffset gets no negative room. With no
// view, unlimited wrapping and a widest line of 120, a line of 80 has room 40 and is centred at
// 20.
int CTextLayout::AlignmentWidth(const TextLine& line) const {
  int against = viewWidth_ > 0 ? viewWidth_ : wrapWidth_ == kTextLayoutUnlimitedWidth ? maxLineWidth_ : wrapWidth_;
  return std::max(against, line.width);
}

int CTextLayout::AlignmentOffset(const TextLine& line) const {
  int room = AlignmentWidth(line) - line.width;
  if (alignment_ == kTextAlignRight) return room;
  if (alignment_ == kTextAlignCentre) return room / 2;
  return 0;
}

// The last record only closes the text, so its index answers 0 like one out of range.
int CTextLayout::GetLineOffset(int i) const { return i >= 0 && i < lineCount_ - 1 ? AlignmentOffset(lines_[i]) : 0; }

// Gives the character under a point, the text's start for a point above it, or its end for one
// below it or in a gap between lines. Null means no layout, or that the token walk met no
// character there.
const char* CTextLayout::HitTest(int x, int y) const {
  if (lineCount_ == 0) return nullptr;
  const char* end = text_ + textLength_;
  if (y < 0) return text_;
  const TextLine* last = &lines_[lineCount_ - 1];
  // The end record's y is the bottom of the text. Leaving that record out of the search means
  // line[1] exists for whatever line is found.
  if (y >= last->y) return end;
  // The last line starting at or above y (the first starts at 0); a y below
  // it lies in the gap.
  const TextLine* line = std::upper_bound(static_cast<const TextLine*>(lines_), last, y,
                                          [](int value, const TextLine& record) { return value < record.y; }) -
                         1;
  if (y >= int64_t(line->y) + line->height) return end;
  const char* next = line[1].start;

  int offset = AlignmentOffset(*line);
  int64_t px = x;
  if (alignment_ == kTextAlignRight || alignment_ == kTextAlignCentre) {
    // The right edge in the same coordinates as x. Centring a line of 61 in 100 gives offset 19
    // and right edge 81, the odd pixel falling on the right.
    int64_t right = alignment_ == kTextAlignRight ? AlignmentWidth(*line) : int64_t(AlignmentWidth(*line)) - offset;
    if (px <= offset) return line->start;
    if (px > right) return next;
    px -= offset;
  } else {
    if (px < 1) return line->start;
    if (px > line->width) return next;
  }

  const Fonts fonts = FontsFor(0);
  int64_t pen = 0;
  for (const char* p = line->start; p < next;) {
    int length = 0;
    int kind = NextTextToken(p, &length);
    int metrics = IsSelected(p) ? 1 : 0;
    switch (kind) {
      case kTextTokenWord: {
        // A word wholly left of the point is passed with one measuring call
        // per run, as the layout measured it.
        int64_t whole = WordWidth(p, length, fonts, nullptr);
        // Spans are half open: for a word over 10 to 30, a point at 30 belongs to the next token.
        if (px >= pen + whole) {
          pen += whole;
          break;
        }
        for (int i = 0; i < length; i++) {
          const char* c = p + i;
          int selected = IsSelected(c) ? 1 : 0;
          FontHandle font = selected ? fonts.selected : fonts.normal;
          int64_t w = CharWidth(font, selected, *c);
          // Kerning towards the next character counts as part of this one, so neighbouring spans
          // meet without a hole. The length test keeps c[1] inside the word.
          if (i + 1 < length) w += Kerning(font, c[0], c[1]);
          if (px >= pen && px < pen + w) return c;
          pen += w;
        }
        break;
      }
      case kTextTokenBlank:
        if (px >= pen && px < pen + blankWidths_[metrics]) return p;
        pen += blankWidths_[metrics];
        break;
      case kTextTokenTab: {
        // TabAdvance answers a position from the line's left edge, not a distance, so pen is set
        // to it instead of growing by it.
        int64_t stop = TabAdvance(pen);
        if (px >= pen && px < stop) return p;
        pen = stop;
        break;
      }
      case kTextTokenControl: break;
      default:  // a line break or the end
        return nullptr;
    }
    p += length;
  }
  return nullptr;
}

// Null outputs are pointed at a dummy and all three are zeroed before the checks, so a failed call
// leaves zeros.
int CTextLayout::GetCharPosition(int index, int* x, int* y, int* height) const {
  int dummy;
  if (!x) x = &dummy;
  if (!y) y = &dummy;
  if (!height) height = &dummy;
  *x = *y = *height = 0;
  if (lineCount_ == 0) return kTextPositionNotLaidOut;
  if (index < 0 || index > textLength_) return kTextPositionNotFound;
  const char* c = text_ + index;
  int metrics = IsSelected(c) ? 1 : 0;
  const TextLine* last = &lines_[lineCount_ - 1];
  if (index == textLength_) {
    // The position after the last character is the right edge of the last drawn line, the record
    // just before the end record.
    const TextLine& line = last[-1];
    *y = line.y;
    *x = int(std::min<int64_t>(int64_t(line.width) + AlignmentOffset(line), INT_MAX));
    *height = heights_[metrics];
    return kTextPositionFound;
  }
  // The last line starting at or before the character (the first starts
  // at the text's start).
  const TextLine* line =
      std::upper_bound(static_cast<const TextLine*>(lines_), last, c,
                       [](const char* value, const TextLine& record) { return value < record.start; }) -
      1;
  // The search leaves out the end record, so a character at or past that record's start lands on
  // the last line and is refused here.
  if (c >= line[1].start) return kTextPositionNotFound;
  const char* next = line[1].start;

  const Fonts fonts = FontsFor(0);
  int64_t offset = AlignmentOffset(*line);
  int64_t pen = 0;
  // Reads pen at the moment of the call, so it must be called before the character's own width is
  // added.
  auto found = [&](int fontMetrics) {
    *y = line->y;
    *x = int(std::min<int64_t>(offset + pen, INT_MAX));
    *height = heights_[fontMetrics];
    return kTextPositionFound;
  };
  for (const char* p = line->start; p < next;) {
    int length = 0;
    int kind = NextTextToken(p, &length);
    int tokenMetrics = IsSelected(p) ? 1 : 0;
    switch (kind) {
      case kTextTokenWord:
        // Words without the character are passed with one measurement; only the word that holds it
        // is walked character by character.
        if (c < p || c >= p + length) {
          pen += WordWidth(p, length, fonts, nullptr);
          break;
        }
        for (int i = 0; i < length; i++) {
          const char* q = p + i;
          int selected = IsSelected(q) ? 1 : 0;
          if (q == c) return found(selected);
          FontHandle font = selected ? fonts.selected : fonts.normal;
          pen += CharWidth(font, selected, *q);
          if (i + 1 < length) pen += Kerning(font, q[0], q[1]);
        }
        break;
      case kTextTokenBlank:
        if (p == c) return found(tokenMetrics);
        pen += blankWidths_[tokenMetrics];
        break;
      case kTextTokenTab:
        if (p == c) return found(tokenMetrics);
        pen = TabAdvance(pen);
        break;
      case kTextTokenLineBreak:
        if (p == c) return found(tokenMetrics);
        return kTextPositionNotFound;
      // A control token has no width, so it shares its x with whatever follows it.
      case kTextTokenControl:
        if (p == c) return found(tokenMetrics);
        break;
      default: return kTextPositionNotFound;
    }
    p += length;
  }
  return kTextPositionNotFound;
}
