/*
 * Implements a text box with one or more lines, a selection, a caret and two scroll bars. Text,
 * style, size, skin and selection changes end in one layout pass, which clamps the offsets,
 * measures the text, decides on the bars, scrolls to the caret and places it. A key is first tried
 * as navigation and only then as an edit; an edit builds the new text in a work buffer, offers it
 * to the event handler and stores it if the handler does not refuse. Caret and selection are byte
 * offsets into the text. The scroll position is kept in the bars, also while they are hidden.
 */
#include "engine/windowkit/gui_edit.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>

#include "engine/windowkit/gui_button_skin.h"
#include "engine/windowkit/gui_draw.h"
#include "engine/windowkit/gui_edit_bars.h"
#include "engine/windowkit/gui_events.h"
#include "engine/windowkit/gui_scrollbar.h"
#include "engine/windowkit/skin.h"
#include "engine/windowkit/widget_tree.h"

namespace {

// The eight border pieces take 99 to 106, directly before the background.
enum EditSkinElement : int {
  kEditBorderFirst = 99,  // "EDIT_BORDER_LEFTTOP" .. "EDIT_BORDER_RIGHTBOTTOM"
  kEditBackground = 107,
  kEditBackgroundSelected = 108,
};
// LayOut adds 1 for the selected and 2 for the disabled font, so the three must stay next to each
// other.
enum EditSkinFont : int {
  kEditFont = 8,              // normal, selected, disabled
  kEditFontTransparent = 11,  // the same three without a background
};

bool IsLineBreak(char c) { return c == '\r' || c == '\n'; }

// The bars hand the navigation keys back to the box; a scroll moves the
// text under the caret, so the caret is placed again.
int EditBarHandler(int kind, int code, intptr_t a, intptr_t, void*, void* user) {
  if (kind != kGUIEventWidget) return 0;
  auto* edit = static_cast<CGUIEdit*>(user);
  // The focus goes back to the box before the key is handled, because PlaceCaret does nothing
  // while another widget has the focus.
  if (code == kEventKeyTyped && IsBarNavigationKey(a)) {
    (void)SetWidgetFocus(edit);
    edit->KeyPress(static_cast<int>(a));
  } else if (code == kEventScrolled) {
    // Only the caret is placed, with no full LayOut: that would scroll back to the caret and undo
    // the user's scrolling.
    edit->PlaceCaret();
  }
  return 0;
}

}  // namespace

CGUIObject* MakeEditWidget() { return new (std::nothrow) CGUIEdit; }

CGUIEdit::~CGUIEdit() { std::free(work_); }

void CGUIEdit::CutAtLineBreak() {
  // Creation hands the text in before the style: the cut waits for it.
  if (!created_ || (m_style & kEditMultiLine) || !m_text) return;
  // Cuts the stored text in place, so what follows the first break is lost: "ab\r\ncd" becomes
  // "ab".
  for (char* p = m_text; *p; ++p) {
    if (IsLineBreak(*p)) {
      *p = 0;
      break;
    }
  }
}

// The cut must come before LayOut, which clamps caret and selection to the length that remains.
void CGUIEdit::SetText(const char* text) {
  CGUIObject::SetText(text);
  CutAtLineBreak();
  LayOut();
}

void CGUIEdit::SetRect(int x, int y, int width, int height) {
  CGUIObject::SetRect(x, y, width, height);
  LayOut();
}
// The caret is held in screen coordinates, so a move alone already makes it necessary to place it
// again.
void CGUIEdit::Move(int x, int y) {
  CGUIObject::Move(x, y);
  LayOut();
}
void CGUIEdit::Resize(int width, int height) {
  CGUIObject::Resize(width, height);
  LayOut();
}
// Taking the multi-line style away cuts the text for good; setting it again does not bring the
// other lines back.
void CGUIEdit::SetStyle(uint32_t style) {
  CGUIObject::SetStyle(style);
  CutAtLineBreak();
  LayOut();
}

// Returns 0, or -1 when a bar cannot be made, which becomes the answer to the created message.
// Both bars start hidden, and LayOut then decides which of them to show.
int CGUIEdit::CreateBars() {
  hBar_ = CreateChildScrollBar(this, 0, EditBarHandler);
  if (!hBar_) return -1;
  vBar_ = CreateChildScrollBar(this, kBarVertical, EditBarHandler);
  if (!vBar_) return -1;
  PlaceBar(hBar_, false, 0, 0, 0, 0);
  PlaceBar(vBar_, false, 0, 0, 0, 0);
  LayOut();
  return 0;
}

int CGUIEdit::HandleMessage(int32_t code, intptr_t a, intptr_t b) {
  const int length = GetTextLength();
  switch (code) {
    case kEditSetCaret:
      caret_ = static_cast<int>(std::clamp<intptr_t>(a, 0, length));
      LayOut();
      return 1;
    case kEditGetCaret:
      if (a) *reinterpret_cast<int*>(a) = caret_;
      return caret_;
    // An end of -1 means the end of the text. The end is never before the start: with 10
    // characters, 4 and 2 give the empty selection 4 to 4. The caret stays where it is.
    case kEditSetSelection:
      selStart_ = static_cast<int>(std::clamp<intptr_t>(a, 0, length));
      selEnd_ = static_cast<int>(b == -1 ? length : std::clamp<intptr_t>(b, selStart_, length));
      LayOut();
      return 1;
    case kEditGetSelection:
      if (a) *reinterpret_cast<int*>(a) = selStart_;
      if (b) *reinterpret_cast<int*>(b) = selEnd_;
      return 1;
    case kEditSetPasswordChar:
      passwordChar_ = static_cast<char>(a & 0xFF);
      if (m_style & kEditPassword) LayOut();
      return 1;
    case kEditSetReadOnly: readOnly_ = a != 0; return 1;
    // The limit is at least 1, and a text that is already longer is cut at once. If there is no
    // memory for the cut copy, the text stays whole although the new limit has been stored.
    case kEditSetMaxLength:
      maxLength_ = static_cast<int>(std::clamp<intptr_t>(a, 1, INT32_MAX));
      if (length > maxLength_) {
        char* cut = Work(int64_t{maxLength_} + 1);
        if (!cut) return 1;
        std::memcpy(cut, GetText(), static_cast<size_t>(maxLength_));
        cut[maxLength_] = 0;
        SetText(cut);
      }
      return 1;
    case kEditGetFont: return GetSkinFont(m_skin, kEditFont);
    case kEditSetHBarMode:
    case kEditSetVBarMode:
      if (a < kBarNever || a > kBarAlways) return DefaultMessageResult(code, a, b);
      (code == kEditSetHBarMode ? hBarMode_ : vBarMode_) = static_cast<int>(a);
      LayOut();
      return 1;
    case kMessageCreated:
      // Must be set before the cut, which does nothing until the widget is created.
      created_ = 1;
      CutAtLineBreak();
      return CreateBars();
    default: return DefaultMessageResult(code, a, b);
  }
}

int* CGUIEdit::GetClientRect(int out[4]) {
  BorderedClientRect(*this, borderW_, borderH_, out);
  return out;
}

void CGUIEdit::GetMinSize(int* width, int* height) {
  const bool border = (m_style & kStyleBorder) != 0;
  *width = border ? 2 * borderW_ : 0;
  *height = border ? 2 * borderH_ : 0;
}

int CGUIEdit::HitTest(int x, int y) { return BorderedHitTest(*this, borderW_, borderH_, x, y); }

void CGUIEdit::ApplySkin() {
  // The first border piece, the left top corner, gives the thickness of the border on all sides.
  const int* r = GetSkinImageRect(m_skin, kEditBorderFirst);
  borderW_ = r[2];
  borderH_ = r[3];
  for (CGUIObject* bar : {hBar_, vBar_}) {
    // The skin can be applied before the bars have been made.
    if (!bar) continue;
    bar->m_skin = m_skin;
    bar->ApplySkin();
  }
  LayOut();
}

bool CGUIEdit::BarShown(CGUIObject* bar) const { return bar && bar->m_visible; }

// The area left for text: a margin of 2 at each side and 1 at top and bottom, less the bars shown.
// A client of 200 by 100 without bars gives 196 by 98.
void CGUIEdit::ViewSize(int* vw, int* vh) {
  int c[4];
  GetClientRect(c);
  *vw = c[2] - 4 - (BarShown(vBar_) ? kChildBarSize : 0);
  *vh = c[3] - 2 - (BarShown(hBar_) ? kChildBarSize : 0);
}

// Brings everything that depends on text, style, size or skin up to date. The order matters:
// offsets are clamped before the layout uses them, bars are chosen from the measured text, ranges
// are set before the scrolling, and the caret is placed last because its position depends on the
// scroll positions.
void CGUIEdit::LayOut() {
  const int length = GetTextLength();
  selStart_ = std::clamp(selStart_, 0, length);
  selEnd_ = std::clamp(selEnd_, 0, length);
  caret_ = std::clamp(caret_, 0, length);

  TextLayoutProps p;
  p.text = GetText();
  const int fontBase = (m_style & kEditTransparent) ? kEditFontTransparent : kEditFont;
  p.font = GetSkinFont(m_skin, fontBase);
  p.selectedFont = GetSkinFont(m_skin, fontBase + 1);
  p.disabledFont = GetSkinFont(m_skin, fontBase + 2);
  // An empty selection is not handed over, so the layout keeps its default values for it.
  if (selEnd_ > selStart_) {
    p.selStart = selStart_;
    p.selEnd = selEnd_;
  }
  p.alignment = (m_style & kEditCentre) ? kTextAlignCentre : (m_style & kEditRight) ? kTextAlignRight : kTextAlignLeft;
  p.maskChar = (m_style & kEditPassword) ? passwordChar_ : 0;

  int c[4];
  GetClientRect(c);
  const int cw = c[2], ch = c[3];
  int vbarW = 0, hbarH = 0, hRange = 0, vRange = 0, tw = 0, th = 0;
  // Lays the text out and measures it into tw and th. It may run twice, since a bar makes the view
  // narrower and wrapped text then needs more lines.
  auto run = [&](int wrapWidth, int viewWidth) {
    // A box narrower than its margins would give a width of 0 or less, so a wrap width is at least
    // 1.
    p.wrapWidth = wrapWidth == kTextLayoutUnlimitedWidth ? wrapWidth : std::max(1, wrapWidth);
    p.viewWidth = viewWidth;
    (void)layout_.SetProperties(p, kTextLayoutSetAll, 1);
    tw = layout_.GetMaxLineWidth();
    th = layout_.GetTotalHeight();
  };
  const bool multi = (m_style & kEditMultiLine) != 0;
  if (!multi) {
    // A single line never shows a bar, but the hidden horizontal one still gets a range so that
    // ScrollToCaret can move the text. A text 250 wide in a client of 100 gives 250 + 4 - 100 =
    // 154.
    run(kTextLayoutUnlimitedWidth, cw - 4);
    hRange = std::max(0, tw + 4 - cw);
  } else if (m_style & kEditWordWrap) {
    run(cw - 4, cw - 4);
    hRange = std::max(0, tw + 4 - cw);
    vRange = std::max(0, th + 2 - ch);
    if (vBarMode_ == kBarAlways) {
      if (cw + 4 > kChildBarSize) {
        vbarW = kChildBarSize;
        run(cw - 20, cw - 20);
        hRange = std::max(0, tw + 4 - cw);
        vRange = std::max(0, th + 2 - ch);
      }
    } else if (vBarMode_ == kBarWhenNeeded && vRange >= 1 && ch + 2 >= 17) {
      // The bar takes room from the lines, so the text is wrapped again and the vertical range
      // comes from the new height.
      vbarW = kChildBarSize;
      run(cw - 20, cw - 20);
      vRange = std::max(0, th + 2 - ch);
    }
  } else {
    run(kTextLayoutUnlimitedWidth, cw - 4);
    const int w0 = std::max(0, tw + 4 - cw), h0 = std::max(0, th + 2 - ch);
    if (vBarMode_ == kBarAlways && cw + 4 > 16) vbarW = kChildBarSize;
    if (hBarMode_ == kBarAlways && ch + 2 > 16) hbarH = kChildBarSize;
    // With one mode fixed, its bar is already settled and only the other one has to be decided, in
    // the room which the first leaves.
    if (vBarMode_ != kBarWhenNeeded && hBarMode_ == kBarWhenNeeded) {
      if (tw > cw - vbarW - 4 && ch + 2 > 16) hbarH = kChildBarSize;
    } else if (vBarMode_ == kBarWhenNeeded && hBarMode_ != kBarWhenNeeded) {
      if (th > ch - hbarH - 2 && cw + 4 > 16) vbarW = kChildBarSize;
    } else if (vBarMode_ == kBarWhenNeeded && hBarMode_ == kBarWhenNeeded) {
      bool wide = tw > cw - 20;
      const bool tall = th > ch - 18;
      if (tw > cw - (tall ? 16 : 0) - 4 && ch + 2 > 16) {
        hbarH = kChildBarSize;
        wide = true;
      }
      if (th > ch - (wide ? 16 : 0) - 2 && cw + 4 > 16) vbarW = kChildBarSize;
    }
    // A bar covers part of the view, so the range across it grows by the bar's thickness.
    hRange = w0 + vbarW;
    vRange = h0 + hbarH;
    // Lines that are not wrapped keep their breaks, so only the view width has to be changed once
    // the bar is known.
    if (vbarW) {
      p.viewWidth = cw - 4 - vbarW;
      (void)layout_.SetProperties(p, kTextLayoutSetViewWidth, 0);
    }
  }
  // The vertical bar stops above the horizontal one and the horizontal one stops beside the
  // vertical, which keeps the corner between them free.
  PlaceBar(vBar_, vbarW > 0, cw - kChildBarSize, 0, kChildBarSize, ch - hbarH);
  SetBarRange(vBar_, 0, vRange);
  PlaceBar(hBar_, hbarH > 0, 0, ch - kChildBarSize, cw - vbarW, kChildBarSize);
  SetBarRange(hBar_, 0, hRange);
  ScrollToCaret();
  PlaceCaret();
}

// Scrolls only as far as needed. With a view 100 wide at position 0, a caret at x 130 moves the
// position to 30; a caret at x 10 with position 30 moves it to 10. A caret that is already in view
// changes nothing.
void CGUIEdit::ScrollToCaret() {
  int x = 0, y = 0, h = 0;
  if (layout_.GetCharPosition(caret_, &x, &y, &h) != kTextPositionFound) return;
  int vw = 0, vh = 0;
  ViewSize(&vw, &vh);
  int p = GetBarPos(hBar_);
  if (x - p >= vw) {
    p = x - vw;
  } else if (x < p) {
    p = x;
  }
  SetBarPos(hBar_, p);
  // The caret's whole height comes into view, not only its top.
  int q = GetBarPos(vBar_);
  // A line at y 90 with height 15 in a view 98 high gives 90 + 15 - 98 = 7. In a view lower than
  // the line the bottom of the caret wins.
  if (y + h - q > vh) {
    q = y + h - vh;
  } else if (y < q) {
    q = y;
  }
  SetBarPos(vBar_, q);
}

void CGUIEdit::PlaceCaret() {
  // There is a single caret for the whole interface, so a box without the focus must neither move
  // it nor hide it.
  if (GetWidgetFocus() != this) return;
  int x = 0, y = 0, h = 0;
  if (layout_.GetCharPosition(caret_, &x, &y, &h) != kTextPositionFound) {
    HideCaret();
    return;
  }
  int c[4];
  GetClientRect(c);
  const int cw = c[2], ch = c[3];
  int xs = x - GetBarPos(hBar_), ys = y - GetBarPos(vBar_);
  if (xs >= -1 && xs < cw + 1 && ys >= -h && ys < ch) {
    // A caret that is partly scrolled out is shortened: with ys -3 and height 15 it starts at 0
    // and is 12 high.
    if (ys < 0) {
      h += ys;
      ys = 0;
    }
    if (ys + h > ch) h = ch - ys;
    if (h >= 1) {
      // Adds the text margins, then turns the point into the coordinates in which the caret is
      // drawn.
      int sx = xs + 2, sy = ys + 1;
      (void)WidgetPointFromClient(&sx, &sy, this);
      SetCaret(sx, sy, h, m_skin);
      return;
    }
  }
  HideCaret();
}

// Turns a client point into a text offset, or -1. Strict refuses points outside the text area and
// is used for a press; a drag is not strict, so it can go on beyond the edges.
int CGUIEdit::HitOffset(int x, int y, bool strict) {
  if (strict) {
    int vw = 0, vh = 0;
    ViewSize(&vw, &vh);
    if (x < 2 || x >= vw || y < 1 || y >= vh) return -1;
  }
  const char* p = layout_.HitTest(x - 2 + GetBarPos(hBar_), y - 1 + GetBarPos(vBar_));
  if (!p || !layout_.GetText()) return -1;
  return std::clamp(static_cast<int>(p - layout_.GetText()), 0, GetTextLength());
}

void CGUIEdit::UpdateHover(int x, int y) {
  int c[4];
  GetClientRect(c);
  hover_ = x >= 0 && y >= 0 && x < c[2] && y < c[3] ? 1 : 0;
}

void CGUIEdit::MouseEnter(uint32_t, int x, int y) {
  UpdateHover(x, y);
  CGUIObject* focus = GetWidgetFocus();
  // The test for a focus comes first because a missing bar is null too and would otherwise equal
  // no focus.
  if (focus && (focus == vBar_ || focus == hBar_)) (void)SetWidgetFocus(this);
}

void CGUIEdit::MouseLeave() { hover_ = 0; }

void CGUIEdit::MouseDown(uint32_t button, int x, int y) {
  UpdateHover(x, y);
  if (button == 1) (void)SetWidgetCapture(this);
  // An anchor of -1, from a press outside the text, makes MouseMove ignore the drag. The caret
  // then stays in place, but the selection still collapses to it.
  dragAnchor_ = HitOffset(x, y, true);
  if (dragAnchor_ != -1) caret_ = dragAnchor_;
  selStart_ = selEnd_ = caret_;
  (void)DeliverWidgetEvent(this, kEditEventSelection, caret_, caret_);
  LayOut();
}

void CGUIEdit::MouseMove(uint32_t buttons, int x, int y) {
  UpdateHover(x, y);
  // The mask must be exactly 1, so a drag with a second button held does not select.
  if (buttons != 1 || dragAnchor_ < 0) return;
  // A point over no character keeps the selection as it is.
  const int o = HitOffset(x, y, false);
  if (o < 0) return;
  const int length = GetTextLength();
  // The character under the pointer is included when dragging forward: from anchor 3 to offset 7
  // selects 3 to 8 with the caret at 8. Dragging back to offset 1 selects 1 to 3 with the caret at
  // 1.
  if (o < dragAnchor_) {
    selStart_ = o;
    selEnd_ = dragAnchor_;
    caret_ = o;
  } else {
    selStart_ = dragAnchor_;
    selEnd_ = std::min(o + 1, length);
    caret_ = selEnd_;
  }
  (void)DeliverWidgetEvent(this, kEditEventSelection, selStart_, selEnd_);
  LayOut();
}

void CGUIEdit::MouseUp(uint32_t button, int x, int y) {
  if (button == 1) (void)ReleaseWidgetCapture();
  UpdateHover(x, y);
  // A click counts only if the button is released over the client; the hover state was updated
  // just before for this test.
  if (button == 1 && hover_) (void)PostWidgetEvent(this, kEventClick, PackGUIPoint(x, y), 1);
}

void CGUIEdit::KeyDown(KeyCode code) {
  if (code == kKeyLeftShift || code == kKeyRightShift) shiftHeld_ = 1;
  if (code == kKeyLeftControl || code == kKeyRightControl) ctrlHeld_ = 1;
}

void CGUIEdit::KeyUp(KeyCode code) {
  if (code == kKeyLeftShift || code == kKeyRightShift) shiftHeld_ = 0;
  if (code == kKeyLeftControl || code == kKeyRightControl) ctrlHeld_ = 0;
}

// Selects the whole text and puts the caret at its end.
void CGUIEdit::GotFocus() {
  selStart_ = 0;
  selEnd_ = caret_ = GetTextLength();
  LayOut();
}

void CGUIEdit::LostFocus() {
  HideCaret();
  // The modifiers are cleared because their release may go to another widget, which would leave
  // them held here.
  shiftHeld_ = ctrlHeld_ = hover_ = 0;
}

int CGUIEdit::LineOf(int offset) const {
  const int lines = layout_.GetLineCount() - 1;  // without the end record
  int i = 0;
  while (i + 1 < lines && LineStart(i + 1) <= offset) ++i;
  return i;
}

// A line number past the last record gives the text length, so callers can ask for line + 1 to
// find where a line ends.
int CGUIEdit::LineStart(int line) const {
  const TextLine* l = layout_.GetLine(line);
  return l && layout_.GetText() ? static_cast<int>(l->start - layout_.GetText()) : GetTextLength();
}

int CGUIEdit::CharX(int offset) const {
  int x = 0, y = 0, h = 0;
  (void)layout_.GetCharPosition(offset, &x, &y, &h);
  return x;
}

void CGUIEdit::SelectionChanged() {
  (void)DeliverWidgetEvent(this, kEditEventSelection, selStart_, selEnd_);
  LayOut();
}

// Moves the selection end lying at the caret to target (first tries the
// one named first), or collapses the selection there without Shift.
static void MoveSelection(int* selStart, int* selEnd, int caret, int target, bool shift, bool startFirst) {
  // Without Shift nothing is extended, and both ends go to the target.
  if (!shift) {
    *selStart = *selEnd = target;
    return;
  }
  // The order decides when both ends lie at the caret: from 5 to 5, a step left moves the start
  // and gives 4 to 5, a step right moves the end and gives 5 to 6.
  int* first = startFirst ? selStart : selEnd;
  int* second = startFirst ? selEnd : selStart;
  if (*first == caret) {
    *first = target;
  } else if (*second == caret) {
    *second = target;
  }
  // An end can pass the other one: with 3 to 5, the caret at 5 and target 1, the pair becomes 3 to
  // 1 and is swapped to 1 to 3.
  if (*selStart > *selEnd) std::swap(*selStart, *selEnd);
}

// True means that the key has been dealt with; false hands it on to Edit. Cases that leave the
// switch by break have changed the caret or selection and share the event and LayOut at the end.
bool CGUIEdit::Navigate(int c) {
  const bool multi = (m_style & kEditMultiLine) != 0;
  const int length = GetTextLength();
  const char* text = GetText();
  const bool shift = shiftHeld_ != 0, ctrl = ctrlHeld_ != 0;
  switch (c) {
    case '\r':
      if (multi && ctrl && !shift) return false;  // a line break: an edit
      (void)DeliverWidgetEvent(this, kEditEventEnter, 0, 0);
      return true;
    case 27: (void)DeliverWidgetEvent(this, kEditEventEscape, 0, 0); return true;
    case kKeyHome: {
      // Home goes to the start of the line in a multi-line box, and with Ctrl or in a single line
      // to the start of the text.
      const int target = multi && !ctrl ? LineStart(LineOf(caret_)) : 0;
      if (shift) {
        if (caret_ <= selStart_) selEnd_ = selStart_;
        selStart_ = target;
      } else {
        selStart_ = selEnd_ = target;
      }
      caret_ = target;
      break;
    }
    case kKeyEnd: {
      int target = length;
      if (multi && !ctrl) {
        const int line = LineOf(caret_);
        target = line + 2 < layout_.GetLineCount() ? LineStart(line + 1) : length;
      }
      if (shift) {
        if (caret_ >= selEnd_) selStart_ = selEnd_;
        selEnd_ = target;
      } else {
        selStart_ = selEnd_ = target;
      }
      caret_ = target;
      break;
    }
    case kKeyLeft:
    case kKeyRight: {
      const bool left = c == kKeyLeft;
      if (left ? caret_ == 0 : caret_ == length) break;
      int target = caret_;
      // Moves at least one character, and with Ctrl on to the next space or the end of the text.
      // In "one two" Ctrl and Right go from 0 to 3 and then to 7; Ctrl and Left go from 7 back to
      // 3.
      do {
        target += left ? -1 : 1;
      } while (ctrl && target > 0 && target < length && text[target] != ' ');
      MoveSelection(&selStart_, &selEnd_, caret_, target, shift, left);
      caret_ = target;
      break;
    }
    case kKeyUp:
    case kKeyDown: {
      if (!multi) {
        // A single line has nothing above or below, so the key moves the focus to a neighbouring
        // widget and the selection is left alone.
        FocusSibling(this, c == kKeyUp ? -1 : 1);
        return true;
      }
      const int line = LineOf(caret_), lines = layout_.GetLineCount() - 1;
      // Lines are matched by pixel position and not by character count, since characters can
      // differ in width.
      const int cx = CharX(caret_);
      int target;
      if (c == kKeyUp) {
        if (line == 0) {
          target = 0;
        } else {
          const int from = LineStart(line - 1);
          int to = LineStart(line);
          while (to > from && IsLineBreak(text[to - 1])) --to;
          target = from;
          // Searches backwards for the last character that starts at or before the caret's x. With
          // starts at 0, 8, 16 and 24 and the caret at 18, the third one is taken.
          for (int k = to - 1; k >= from; --k) {
            if (CharX(k) <= cx) {
              target = k;
              break;
            }
          }
        }
      } else if (line + 1 >= lines) {
        target = length;
      } else {
        const int from = LineStart(line + 1), to = LineStart(line + 2);
        int end = to;
        while (end > from && IsLineBreak(text[end - 1])) --end;
        // Used when the caret's x lies beyond the last character of a shorter line; the target is
        // then in front of its line break.
        target = end;
        for (int k = from; k < end; ++k) {
          if (CharX(k) <= cx && cx < CharX(k + 1)) {
            target = k;
            break;
          }
        }
      }
      MoveSelection(&selStart_, &selEnd_, caret_, target, shift, c == kKeyUp);
      caret_ = target;
      break;
    }
    default: return false;
  }
  SelectionChanged();
  return true;
}

// Returns a buffer of at least size bytes, or null without memory. Growing frees the old block, so
// earlier contents and pointers are lost. The capacity is set to 0 before the allocation, so a
// failure leaves no stale size behind.
char* CGUIEdit::Work(int64_t size) {
  if (size <= workCapacity_) return work_;
  std::free(work_);
  workCapacity_ = 0;
  work_ = static_cast<char*>(std::malloc(static_cast<size_t>(size)));
  if (work_) workCapacity_ = size;
  return work_;
}

// Describes the change as the bytes from cutFrom to cutTo replaced by insert, then builds the
// result beside the current text, which stays untouched until the change is accepted.
void CGUIEdit::Edit(int c) {
  const char* text = GetText();
  const int length = GetTextLength();
  const bool selection = selEnd_ > selStart_;
  int cutFrom = caret_, cutTo = caret_;  // removed bytes
  const char* insert = "";
  char one[2] = {0, 0};
  if (c == 8 || c == kKeyDelete) {
    if (selection) {
      cutFrom = selStart_;
      cutTo = selEnd_;
    } else if (c == 8) {
      // At the start of the text Backspace ends here, without an event.
      if (caret_ == 0) return;
      cutFrom = caret_ - 1;
    } else if (caret_ < length) {
      cutTo = caret_ + 1;
    }
  } else if (c == '\r') {
    // Only Ctrl and Enter in a multi-line box gets this far; Navigate has taken the other cases.
    if (selection) cutFrom = selStart_, cutTo = selEnd_;
    insert = "\r\n";
  } else if (c >= 32 && c <= 255) {
    if (selection) cutFrom = selStart_, cutTo = selEnd_;
    one[0] = static_cast<char>(c);
    insert = one;
  } else {
    return;
  }
  const int insertLength = static_cast<int>(std::strlen(insert));
  // Room for the new text and its zero: 5 characters, 2 of them removed and 1 inserted, need 5 - 2
  // + 1 + 1 = 5 bytes.
  char* work = Work(int64_t{length} - (cutTo - cutFrom) + insertLength + 1);
  if (!work) return;
  std::memcpy(work, text, static_cast<size_t>(cutFrom));
  std::memcpy(work + cutFrom, insert, static_cast<size_t>(insertLength));
  // The extra byte copies the terminating zero along with the rest.
  std::memcpy(work + cutFrom + insertLength, text + cutTo, static_cast<size_t>(length - cutTo) + 1);

  const int oldCaret = caret_, oldStart = selStart_, oldEnd = selEnd_;
  // Set before the event, so a handler that asks for the caret gets the position after the change.
  caret_ = selStart_ = selEnd_ = cutFrom + insertLength;
  // A negative answer refuses the edit, and the old caret and selection come back; the stored text
  // was never changed.
  if (DeliverWidgetEvent(this, kEditEventChanging, reinterpret_cast<intptr_t>(work), 0) < 0) {
    caret_ = oldCaret;
    selStart_ = oldStart;
    selEnd_ = oldEnd;
    LayOut();
    return;
  }
  SetText(work);
}

void CGUIEdit::KeyPress(int c) {
  if (Navigate(c)) return;
  // Read-only blocks changes alone: moving, selecting and the Enter and Escape events have been
  // handled above.
  if (readOnly_) return;
  Edit(c);
}

void CGUIEdit::DrawFrame(int x, int y, const WidgetDrawInfo& info) {
  if (m_style & kStyleBorder) DrawSkinBorder(m_skin, kEditBorderFirst, x, y, m_width, m_height, info.opacity);
}

void CGUIEdit::DrawSelection(int cx, int cy, int cw, int ch, const WidgetDrawInfo& info) {
  const int hpos = GetBarPos(hBar_), vpos = GetBarPos(vBar_);
  const int clip[4] = {cx, cy, cw, ch};
  const ImageHandle image = GetSkinImage(m_skin, kEditBackgroundSelected);
  const int* rect = GetSkinImageRect(m_skin, kEditBackgroundSelected);
  const int lines = layout_.GetLineCount() - 1;
  for (int i = 0; i < lines; ++i) {
    // Cuts the selection into one run for each line. With line starts 0, 5 and 9, a selection of 3
    // to 12 gives 3 to 5, 5 to 9 and 9 to 12.
    const int from = std::max(selStart_, LineStart(i)), to = std::min(selEnd_, LineStart(i + 1));
    if (from >= to) continue;
    int x0 = 0, y0 = 0, h = 0, x1 = 0, y1 = 0, h1 = 0;
    (void)layout_.GetCharPosition(from, &x0, &y0, &h);
    (void)layout_.GetCharPosition(to, &x1, &y1, &h1);
    // A run that ends at the next line's start reaches its own line's end.
    if (y1 != y0) x1 = layout_.GetLineOffset(i) + layout_.GetLine(i)->width;
    // Uses the same margins and scroll positions as the text, so that the bar lies exactly behind
    // the characters.
    int rx = cx + 2 - hpos + x0, ry = cy + 1 - vpos + y0, rw = x1 - x0, rh = h;
    if (rw <= 0 || ClipRectToRect(&rx, &ry, &rw, &rh, clip) < 0) continue;
    (void)DrawSkinImageTiled(image, rx, ry, rw, rh, rx - cx, ry - cy, rect, info.opacity);
  }
}

void CGUIEdit::DrawClient(int x, int y, const WidgetDrawInfo& info) {
  int c[4];
  GetClientRect(c);
  const int cx = x + c[0], cy = y + c[1], cw = c[2], ch = c[3];
  const bool threeD = (info.flags & kDraw3DPass) != 0;
  auto background = [&] {
    if (!(m_style & kEditTransparent))
      (void)DrawSkinImageTiled(GetSkinImage(m_skin, kEditBackground), cx, cy, cw, ch, 0, 0,
                               GetSkinImageRect(m_skin, kEditBackground), info.opacity);
  };
  auto selection = [&] {
    // The selection stays stored while the box lacks the focus, but its background is not drawn.
    if (selEnd_ > selStart_ && !(m_style & kEditNoSelectionLook) && GetWidgetFocus() == this)
      DrawSelection(cx, cy, cw, ch, info);
  };
  auto text = [&] {
    if (GetTextLength() == 0) return;
    // The clip is narrowed for the text and put back afterwards, because in the 3D pass selection
    // and background come later and need the whole client.
    int sx = 0, sy = 0, sw = 0, sh = 0;
    (void)GetClipRect(&sx, &sy, &sw, &sh);
    const int area[4] = {info.clipX, info.clipY, info.clipWidth, info.clipHeight};
    if (SetClipIntersection(cx + 2, cy + 1, cw - 4, ch - 2, area) == 0) {
      // The bounds are left, top, right and bottom edges, unlike the clip rectangles, which hold a
      // width and a height.
      const int bounds[4] = {cx + 2, cy + 1, cx + cw - 2, cy + ch - 1};
      (void)layout_.Draw(bounds, cx + 2 - GetBarPos(hBar_), cy + 1 - GetBarPos(vBar_),
                         (info.flags & kDrawDisabled) ? kTextDrawDisabled : 0u, info.opacity);
    }
    (void)SetClipRect(sx, sy, sw, sh);
  };
  // The 3D pass draws front to back: what lies in front comes first.
  if (threeD) {
    // The depth test is "less", so the background drawn afterwards at the same depth does not
    // cover the text.
    text();
    selection();
    background();
  } else {
    background();
    selection();
    text();
  }
}
