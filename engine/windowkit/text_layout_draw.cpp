// Drawing of a laid-out text through the driver table's PrintText, run by
// run in each run's font.
#include <algorithm>
#include <cstring>

#include "engine/graphics/driver_table.h"
#include "engine/graphics/fonts.h"
#include "engine/windowkit/text_layout.h"

namespace {

int ClampToInt(int64_t value) { return int(std::clamp<int64_t>(value, INT_MIN, INT_MAX)); }

}  // namespace

int CTextLayout::Draw(const int* clip, int x, int y, uint32_t flags, float alpha) const {
  if (lineCount_ == 0) return 0;
  const Fonts fonts = FontsFor(flags);
  const int last = lineCount_ - 1;  // the end record is never drawn
  // Each line is drawn at its record's y, gap included, where hit tests,
  // positions and the caret place it.
  const auto topOf = [&](int k) { return int64_t(y) + lines_[k].y; };
  int i = 0;
  if (clip) {
    while (i < last && topOf(i) + lines_[i].height <= clip[1]) ++i;
  }
  SetFontAlpha(fonts.normal, alpha);
  SetFontAlpha(fonts.selected, alpha);

  char masked[kTextLayoutMaskChunk];
  if (maskChar_) std::memset(masked, maskChar_, sizeof masked);

  for (; i < last && (!clip || topOf(i) < clip[3]); i++) {
    const TextLine& line = lines_[i];
    const char* next = lines_[i + 1].start;
    const int64_t left = int64_t(x) + AlignmentOffset(line);
    const int drawY = ClampToInt(topOf(i));
    int64_t pen = 0;  // from the line's left edge, as the tab stops are
    for (const char* p = line.start; p < next;) {
      int length = 0;
      int kind = NextTextToken(p, &length);
      if (kind == kTextTokenEnd || kind == kTextTokenLineBreak) break;
      if (kind == kTextTokenBlank) {
        pen += blankWidths_[IsSelected(p) ? fonts.selectedMetrics : fonts.normalMetrics];
      } else if (kind == kTextTokenTab) {
        pen = TabAdvance(pen);
      } else if (kind == kTextTokenWord) {
        Run runs[3];
        int count = SplitWord(p, length, runs);
        for (int r = 0; r < count; r++) {
          const Run& run = runs[r];
          FontHandle font = RunFont(run, fonts);
          if (maskChar_) {
            int64_t step = maskWidths_[RunMetrics(run, fonts)] + Kerning(font, maskChar_, maskChar_);
            for (int done = 0; done < run.length;) {
              int n = std::min(run.length - done, kTextLayoutMaskChunk);
              GraphicsDriverTable.PrintText(font, ClampToInt(left + pen), drawY, 0, "%.*s", n, masked);
              pen += step * n;
              done += n;
            }
            pen -= Kerning(font, maskChar_, maskChar_);
          } else {
            GraphicsDriverTable.PrintText(font, ClampToInt(left + pen), drawY, 0, "%.*s", run.length, run.start);
            pen += RunAdvance(run, fonts);
          }
          if (r + 1 < count) pen += Kerning(font, run.start[run.length - 1], runs[r + 1].start[0]);
        }
      }
      p += length;
    }
  }
  return 1;
}
