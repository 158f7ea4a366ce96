/*
 * Shows a position between min and max as a thumb on a track and turns mouse and keys back into
 * positions, reported as kEventScrolled. GetGeometry works out the layout on demand, and hit
 * tests, dragging and drawing all use it, so they agree. MouseDown captures the mouse, records the
 * pressed part and acts once; Animate repeats the action until MouseUp or LostFocus ends the
 * press. Steps and keys go through MoveTo, while a thumb drag sets the position itself. The
 * borderless and grid kinds choose other skin elements through GetSkinElement.
 */
#include "engine/windowkit/gui_scrollbar.h"

#include <algorithm>
#include <new>

#include "engine/windowkit/gui_draw.h"
#include "engine/windowkit/gui_events.h"
#include "engine/windowkit/skin.h"
#include "engine/windowkit/widget_tree.h"
#include "platform/win32.h"

namespace {

// Skin elements: the scrollbar's own and the grid's.
constexpr int kBarBorderFirst = 151;
constexpr int kBarTrack = 167;
constexpr int kBarButtonBorderFirst = 168;
constexpr int kBarButtonBackground = 176;
constexpr int kBarUp = 159, kBarDown = 160, kBarRight = 161, kBarLeft = 162;
// Added to an arrow's element to get its disabled picture: 159 becomes 163, and in the grid's set
// 243 becomes 247.
constexpr int kBarArrowDisabled = 4;
constexpr int kGridTrack = 251;
constexpr int kGridButtonBorderFirst = 252;
constexpr int kGridButtonBackground = 260;
constexpr int kGridUp = 243, kGridDown = 244, kGridRight = 245, kGridLeft = 246;
// Steps between the normal, over, click and disabled sets of button pieces.
constexpr int kLookStep = 9;

// Bits that add up to a box state. 3, pressed with the pointer on the part, gets the click look;
// 2, pressed with the pointer elsewhere, keeps the normal one.
enum DrawState : int { kDrawOver = 1, kDrawPressed = 2 };

// The element numbers in which the two families differ, so that ElementOf can serve both.
struct ElementSet {
  int buttonBorderFirst, buttonBackground, track, up, down, right, left;
};
constexpr ElementSet kBarElements{kBarButtonBorderFirst, kBarButtonBackground, kBarTrack, kBarUp,
                                  kBarDown,              kBarRight,            kBarLeft};
constexpr ElementSet kGridElements{kGridButtonBorderFirst, kGridButtonBackground, kGridTrack, kGridUp,
                                   kGridDown,              kGridRight,            kGridLeft};

// Over for state 1, click for state 3, and the disabled look above both.
int LookOffset(uint32_t flags, int state) {
  // Disabled wins over any state. The bar's button background 176 becomes 185 for over, 194 for
  // click and 203 for disabled.
  if (flags & kDrawDisabled) return 3 * kLookStep;
  if (state == 1) return kLookStep;
  if (state == 3) return 2 * kLookStep;
  return 0;
}

int ElementOf(const ElementSet& set, int part, uint32_t flags, int state) {
  const int piece = BorderPieceOfPart(part);
  if (piece >= 0) return set.buttonBorderFirst + piece + LookOffset(flags, state);
  // Arrows have only a normal and a disabled picture, so the state does not matter to them.
  const int disabled = (flags & kDrawDisabled) ? kBarArrowDisabled : 0;
  switch (part) {
    case kScrollSkinButtonBackground:
      return set.buttonBackground + LookOffset(flags, state);
    case kScrollSkinTrack:
      return set.track;
    case kScrollSkinUpArrow:
      return set.up + disabled;
    case kScrollSkinDownArrow:
      return set.down + disabled;
    case kScrollSkinRightArrow:
      return set.right + disabled;
    case kScrollSkinLeftArrow:
      return set.left + disabled;
    default:
      return -1;
  }
}

// Callers compute in 64 bits, so a position plus a large step lands on the bound instead of
// overflowing. lo must not exceed hi.
int Clamp64(int64_t value, int lo, int hi) {
  return static_cast<int>(std::clamp<int64_t>(value, lo, hi));
}

int IntAt(intptr_t a) { return static_cast<int>(a); }

}  // namespace

// ---- geometry -------------------------------------------------------------------

CGUIScrollBar::Geometry CGUIScrollBar::GetGeometry() {
  int c[4];
  GetClientRect(c);
  Geometry g{};
  const bool vertical = Vertical();
  g.length = vertical ? c[3] : c[2];
  // The arrow buttons are square until the bar is too short for two of them. A vertical client of
  // 16x132 gives arrows of 16 and a track of 100; one of 16x20 gives arrows of 10 and no track.
  g.arrow = vertical ? std::min(c[3] / 2, c[2]) : std::min(c[2] / 2, c[3]);
  if (g.arrow < 0) g.arrow = 0;
  g.track = g.length - 2 * g.arrow;
  // A length of 0 is the sign for no thumb, and callers test it before they use the start.
  g.thumbStart = -1;
  g.thumbLength = 0;
  // The thumb keeps at least the thickness of four button borders, so its own two borders fit with
  // some room between them.
  const int minimum = 4 * (vertical ? buttonBorderH : buttonBorderW);
  // A track without length has no thumb: nothing to place and nothing for
  // a drag to divide by.
  if (g.track <= 0 || g.track < minimum) return g;
  // Taken in 64 bits, since the full int range would overflow. span + 1 is the number of positions
  // and at least 1: range 0 to 9 on a track of 100 gives a thumb of 10. The return above ensures
  // that the lower clamp bound does not pass the upper.
  const int64_t span = int64_t{max} - min;
  const int64_t t = std::clamp<int64_t>(g.track / (span + 1), minimum, g.track);
  // A thumb of no pixels (no skin, a range wider than the track) is none.
  if (t < 1) return g;
  g.thumbLength = static_cast<int>(t);
  g.thumbStart = g.arrow;
  if (span > 0) {
    // The ratio first: it stays within 0..1, so the start never passes the track.
    const double ratio = static_cast<double>(int64_t{pos} - min) / static_cast<double>(span);
    // With arrow 16, track 100, thumb 10 and range 0 to 9, position 3 gives 90 / 3 + 0.5, cut to
    // 30, so the thumb starts at 46. Position 9 would give 90.5 and is held to 90, which ends the
    // thumb exactly at the track's end.
    g.thumbStart += static_cast<int>(std::clamp(ratio * static_cast<double>(g.track - t) + 0.5, 0.0,
                                                static_cast<double>(g.track - t)));
  }
  return g;
}

int CGUIScrollBar::HitPart(int x, int y) {
  int c[4];
  GetClientRect(c);
  // Points are relative to the client corner, not to the frame.
  if (x < 0 || y < 0 || x >= c[2] || y >= c[3]) return kScrollPartNone;
  const Geometry g = GetGeometry();
  const int along = Vertical() ? y : x;
  if (along < g.arrow) return kScrollPartDecrement;
  if (along >= g.length - g.arrow) return kScrollPartIncrement;
  // Without a thumb the track has no before and after, so a click on it does nothing.
  if (g.thumbLength <= 0) return kScrollPartNone;
  if (along < g.thumbStart) return kScrollPartTrackBefore;
  if (along < g.thumbStart + g.thumbLength) return kScrollPartThumb;
  return kScrollPartTrackAfter;
}

int* CGUIScrollBar::GetClientRect(int out[4]) { return BorderedClientRect(*this, borderW, borderH, out); }

int CGUIScrollBar::HitTest(int x, int y) { return BorderedHitTest(*this, borderW, borderH, x, y); }

void CGUIScrollBar::GetMinSize(int* width, int* height) {
  const bool bordered = (m_style & kStyleBorder) != 0;
  *width = bordered ? 2 * borderW : 0;
  *height = bordered ? 2 * borderH : 0;
  // Along the bar there must be room for a button's two borders; across it only the outer border
  // counts.
  if (Vertical()) {
    *height += 2 * buttonBorderH;
  } else {
    *width += 2 * buttonBorderW;
  }
}

// ---- commands -------------------------------------------------------------------

int CGUIScrollBar::HandleMessage(int32_t code, intptr_t a, intptr_t b) {
  switch (code) {
    case kScrollSetPos:
      // No event is posted here, whereas kScrollSetRange posts one when the new range forces the
      // position to move.
      pos = Clamp64(a, min, max);
      return 1;
    case kScrollGetPos:
      // The argument may carry a pointer to an int for the result. Null is allowed, and the answer
      // holds the position either way.
      if (a) *reinterpret_cast<int*>(a) = pos;
      return pos;
    case kScrollSetRange: {
      // Ends given in the wrong order are swapped. The rest of the class relies on min not
      // exceeding max, above all the clamps and the span in GetGeometry.
      min = std::min(IntAt(a), IntAt(b));
      max = std::max(IntAt(a), IntAt(b));
      const int old = pos;
      pos = std::clamp(pos, min, max);
      if (pos != old) (void)PostWidgetEvent(this, kEventScrolled, pos, 0);
      return 1;
    }
    case kScrollGetRange:
      if (a) *reinterpret_cast<int*>(a) = min;
      if (b) *reinterpret_cast<int*>(b) = max;
      return 1;
    case kScrollSetStep:
      // A step below 1 becomes 1, so a click on the track still moves the position, and in the
      // right direction.
      step = a < 1 ? 1 : Clamp64(a, 1, INT32_MAX);
      return 1;
    case kScrollGetStep:
      if (a) *reinterpret_cast<int*>(a) = step;
      return step;
    default:
      break;
  }
  if (code >= kScrollFirstPicture && code <= kScrollLastPicture) {
    SetGUIPicture(&picture[code - kScrollFirstPicture], a, b);
    return 1;
  }
  // Lets the created message be answered with 0; a negative answer would refuse the widget.
  return DefaultMessageResult(code, a, b);
}

// ---- mouse and keys -------------------------------------------------------------

void CGUIScrollBar::MoveTo(int64_t value, bool atOnce) {
  const int next = Clamp64(value, min, max);
  // A move that ends where it began, such as a key at the end of the range, raises no event.
  if (next == pos) return;
  // Stored before the event goes out, so a handler that asks for the position gets the new one.
  pos = next;
  if (atOnce) {
    (void)DeliverWidgetEvent(this, kEventScrolled, pos, 0);
  } else {
    (void)PostWidgetEvent(this, kEventScrolled, pos, 0);
  }
}

// Runs once for a press and again for each repeat. The thumb and the empty part fall through to
// nothing, as dragging is MouseMove's work. With position 95, max 100 and step 10 a click after
// the thumb ends at 100.
void CGUIScrollBar::Act(int part) {
  switch (part) {
    case kScrollPartDecrement:
      if (pos > min) MoveTo(int64_t{pos} - 1, false);
      break;
    case kScrollPartIncrement:
      if (pos < max) MoveTo(int64_t{pos} + 1, false);
      break;
    case kScrollPartTrackBefore:
      if (pos > min) MoveTo(int64_t{pos} - step, false);
      break;
    case kScrollPartTrackAfter:
      if (pos < max) MoveTo(int64_t{pos} + step, false);
      break;
    default:
      break;
  }
}

// The mouse handlers call this with each point, because a captured mouse also reports points
// outside the client.
void CGUIScrollBar::UpdateHot(int x, int y) {
  int c[4];
  GetClientRect(c);
  if (x >= 0 && y >= 0 && x < c[2] && y < c[3]) {
    state |= kStateHot;
  } else {
    state &= ~uint32_t{kStateHot};
  }
}

void CGUIScrollBar::MouseEnter(uint32_t buttons, int x, int y) { MouseMove(buttons, x, y); }

void CGUIScrollBar::MouseLeave() {
  state &= ~uint32_t{kStateHot};
  hoverPart = kScrollPartNone;
}

void CGUIScrollBar::MouseMove(uint32_t, int x, int y) {
  UpdateHot(x, y);
  hoverPart = HitPart(x, y);
  // Everything below is the drag, which needs a press that began on the thumb.
  if (!(state & kStatePressed) || pressedPart != kScrollPartThumb) return;
  const Geometry g = GetGeometry();
  // The bar can shrink during a drag, and the division below needs a track.
  if (g.track <= 0) return;
  const int along = Vertical() ? y : x;
  int64_t value;
  // Over an arrow button or beyond it the drag goes to that end of the range, so both ends can be
  // reached exactly.
  if (along < g.arrow) {
    value = min;
  } else if (along >= g.arrow + g.track) {
    value = max;
  } else {
    // The pointer's place on the whole track decides, not the point where the thumb was grabbed.
    // With arrow 16, track 100 and range 0 to 9, a pointer at 66 gives 9 * 50 / 100 + 0.5, which
    // is 5.
    const double span = static_cast<double>(int64_t{max} - min);
    value = int64_t{min} + static_cast<int64_t>(span * (along - g.arrow) / g.track + 0.5);
  }
  pos = Clamp64(value, min, max);
  // A drag reports every step of the mouse, moved or not.
  (void)PostWidgetEvent(this, kEventScrolled, pos, 0);
  pressPoint[0] = x;
  pressPoint[1] = y;
}

void CGUIScrollBar::MouseDown(uint32_t button, int x, int y) {
  UpdateHot(x, y);
  if (button != 1) return;
  (void)SetWidgetCapture(this);
  // The capture is already taken when the press lies outside the client. MouseUp releases it
  // before its own test of the press, so the two stay paired.
  if (!(state & kStateHot)) return;
  state |= kStatePressed;
  pressedPart = hoverPart = HitPart(x, y);
  pressPoint[0] = x;
  pressPoint[1] = y;
  // Set before the first action, so the first repeat comes a full interval after the press.
  repeatTick = GetTickCount();
  Act(pressedPart);
}

void CGUIScrollBar::MouseUp(uint32_t button, int x, int y) {
  if (button != 1) return;
  (void)ReleaseWidgetCapture();
  UpdateHot(x, y);
  // A press that LostFocus has ended, or that began outside the client, gives no click.
  if (!(state & kStatePressed)) return;
  state &= ~uint32_t{kStatePressed};
  pressedPart = kScrollPartNone;
  (void)PostWidgetEvent(this, kEventClick, PackGUIPoint(x, y), 1);
}

void CGUIScrollBar::Animate() {
  if (!(state & kStatePressed)) return;
  const uint32_t now = GetTickCount();
  if (now < repeatTick) {
    // The tick counter wrapped.
    repeatTick = now;
    return;
  }
  if (now - repeatTick < kScrollRepeatMs) return;
  repeatTick = now;
  // The repeat pauses while the pointer is off the pressed part. The tick is renewed all the same,
  // so coming back does not release a burst of steps.
  if (hoverPart == pressedPart) Act(pressedPart);
}

void CGUIScrollBar::KeyPress(int character) {
  // Keys are ignored during a press, so they do not work against a drag or a repeat.
  if (state & kStatePressed) return;
  switch (character) {
    case kKeyHome:
      // Keys deliver their event at once, where the mouse and its repeats post theirs.
      MoveTo(min, true);
      break;
    case kKeyEnd:
      MoveTo(max, true);
      break;
    case kKeyPageUp:
      MoveTo(int64_t{pos} - step, true);
      break;
    case kKeyPageDown:
      MoveTo(int64_t{pos} + step, true);
      break;
    case kKeyLeft:
    case kKeyUp:
      MoveTo(int64_t{pos} - 1, true);
      break;
    case kKeyRight:
    case kKeyDown:
      MoveTo(int64_t{pos} + 1, true);
      break;
    default:
      break;
  }
}

void CGUIScrollBar::LostFocus() {
  // Ends the press without a click, which also stops the repeats in Animate.
  state &= ~uint32_t{kStatePressed};
  pressedPart = kScrollPartNone;
}

const char* CGUIScrollBar::GetTypeName() { return "SCROLLBAR"; }

// ---- skin and drawing -----------------------------------------------------------

void CGUIScrollBar::ApplySkin() {
  // Cleared first, so a skin that is not loaded leaves no borders from the one before.
  borderW = borderH = buttonBorderW = buttonBorderH = 0;
  if (!IsSkinLoaded(m_skin)) return;
  GetSkinElementSize(m_skin, GetSkinElement(kScrollSkinOuterBorder + 1, 0, 0), &borderW, &borderH);
  // The lookup is virtual, so the grid kind measures its own button pieces here.
  GetSkinElementSize(m_skin, GetSkinElement(1, 0, 0), &buttonBorderW, &buttonBorderH);
}

int CGUIScrollBar::GetSkinElement(int part, uint32_t flags, int state) {
  // The outer border's parts are the button border's parts moved up by kScrollSkinOuterBorder, so
  // taking that off lets one table serve both.
  const int outer = BorderPieceOfPart(part - kScrollSkinOuterBorder);
  if (part > kScrollSkinOuterBorder && outer >= 0) return kBarBorderFirst + outer;
  return ElementOf(kBarElements, part, flags, state);
}

int CGUIBorderlessScrollBar::GetSkinElement(int part, uint32_t flags, int state) {
  // The parts in between belong to the outer border, which this kind does not have.
  if (part > kScrollSkinOuterBorder && part < kScrollSkinTrack) return -1;
  return ElementOf(kBarElements, part, flags, state);
}

int CGUIGridScrollBar::GetSkinElement(int part, uint32_t flags, int state) {
  if (part > kScrollSkinOuterBorder && part < kScrollSkinTrack) return -1;
  return ElementOf(kGridElements, part, flags, state);
}

void CGUIScrollBar::DrawFrame(int x, int y, const WidgetDrawInfo& info) {
  if (!(m_style & kStyleBorder)) return;
  int elements[kBorderPieces];
  for (int i = 0; i < kBorderPieces; ++i)
    elements[i] = GetSkinElement(kScrollSkinOuterBorder + kBorderPieceParts[i], info.flags, 0);
  DrawNinePieceBorder(m_skin, elements, x, y, m_width, m_height, info.opacity);
}

void CGUIScrollBar::DrawButtonBox(int x, int y, int w, int h, int boxState, const WidgetDrawInfo& d) {
  // A clicked box shifts its background pattern by one border thickness, the distance by which
  // DrawClient moves a pressed arrow.
  const bool click = boxState == 3 || boxState == 5 || boxState == 7;
  const int offsetX = click ? -buttonBorderW : 0, offsetY = click ? -buttonBorderH : 0;
  const int background = GetSkinElement(kScrollSkinButtonBackground, d.flags, boxState);
  // A flat button is background alone and fills the whole box, with no border to leave room for.
  if (m_style & kScrollBarFlatButtons) {
    if (background >= 0)
      (void)DrawSkinImageTiled(GetSkinImage(m_skin, background), x, y, w, h, offsetX, offsetY,
                               GetSkinImageRect(m_skin, background), d.opacity);
    return;
  }
  int elements[kBorderPieces];
  for (int i = 0; i < kBorderPieces; ++i) elements[i] = GetSkinElement(kBorderPieceParts[i], d.flags, boxState);
  DrawNinePieceBorder(m_skin, elements, x, y, w, h, d.opacity);
  if (background >= 0)
    (void)DrawSkinImageTiled(GetSkinImage(m_skin, background), x + buttonBorderW, y + buttonBorderH,
                             w - 2 * buttonBorderW, h - 2 * buttonBorderH, offsetX, offsetY,
                             GetSkinImageRect(m_skin, background), d.opacity);
}

void CGUIScrollBar::DrawClient(int x, int y, const WidgetDrawInfo& d) {
  int c[4];
  GetClientRect(c);
  // The layout is relative to the client corner, so the client's offset in the frame is added to
  // the screen position once, here.
  const int cx = x + c[0], cy = y + c[1];
  const bool vertical = Vertical();
  const Geometry g = GetGeometry();
  const bool pressed = (state & kStatePressed) != 0;
  const bool threeD = (d.flags & kDraw3DPass) != 0;
  const int clip[4] = {d.clipX, d.clipY, d.clipWidth, d.clipHeight};
  // 1. The arrow buttons.
  for (int button = kScrollPartDecrement; button <= kScrollPartIncrement; ++button) {
    int bx = cx, by = cy, bw = c[2], bh = c[3];
    // The second button is placed from the far end, so it meets the client's edge whatever the
    // track's length.
    const int start = button == kScrollPartDecrement ? 0 : g.length - g.arrow;
    if (vertical) {
      by += start;
      bh = g.arrow;
    } else {
      bx += start;
      bw = g.arrow;
    }
    int boxState = 0;
    // While a part is held no other button lights up under the pointer.
    if (hoverPart == button && (pressedPart == 0 || pressedPart == button)) boxState |= kDrawOver;
    if (pressed && pressedPart == button) boxState |= kDrawPressed;
    // The plain pass draws the box first, under the arrow. The 3D pass draws it after the arrow.
    if (!threeD) DrawButtonBox(bx, by, bw, bh, boxState, d);
    const bool flat = (m_style & kScrollBarFlatButtons) != 0;
    // The arrow is clipped to the inside of the button's border; a flat button has none, so there
    // the whole box counts.
    const int gx = bx + (flat ? 0 : buttonBorderW), gy = by + (flat ? 0 : buttonBorderH);
    const int gw = bw - (flat ? 0 : 2 * buttonBorderW), gh = bh - (flat ? 0 : 2 * buttonBorderH);
    const int part = vertical ? (button == kScrollPartDecrement ? kScrollSkinUpArrow : kScrollSkinDownArrow)
                              : (button == kScrollPartDecrement ? kScrollSkinLeftArrow : kScrollSkinRightArrow);
    const int element = GetSkinElement(part, d.flags, boxState);
    if (element >= 0 && SetClipIntersection(gx, gy, gw, gh, clip) == 0) {
      const int* r = GetSkinImageRect(m_skin, element);
      // Halved toward minus infinity, so a glyph wider than its button
      // stays centred the same way on both sides.
      int ox = (bw - r[2]) >> 1, oy = (bh - r[3]) >> 1;
      if (boxState & kDrawPressed) {
        ox += buttonBorderW;
        oy += buttonBorderH;
      }
      (void)DrawSkinImage(GetSkinImage(m_skin, element), bx + ox, by + oy, r, d.opacity);
      (void)SetClipFromRect(clip);
    }
    if (threeD) DrawButtonBox(bx, by, bw, bh, boxState, d);
  }
  // 2. The thumb.
  if (g.thumbLength > 0) {
    // During a press the thumb shows the click look only while the pointer is on it. Otherwise it
    // also lights up when the bar has the focus, unless the pointer is on an arrow button.
    int thumbState = 0;
    if (pressed) {
      if (pressedPart == kScrollPartThumb) thumbState |= kDrawPressed;
      if (hoverPart == kScrollPartThumb) thumbState |= kDrawOver;
    } else if (hoverPart == kScrollPartThumb ||
               (GetWidgetFocus() == this && hoverPart != kScrollPartDecrement && hoverPart != kScrollPartIncrement)) {
      thumbState = kDrawOver;
    }
    if (vertical) {
      DrawButtonBox(cx, cy + g.thumbStart, c[2], g.thumbLength, thumbState, d);
    } else {
      DrawButtonBox(cx + g.thumbStart, cy, g.thumbLength, c[3], thumbState, d);
    }
  }
  // 3. The track, before and after the thumb in one pattern.
  const int track = GetSkinElement(kScrollSkinTrack, d.flags, 0);
  if (track < 0 || g.track <= 0) return;
  const ImageHandle image = GetSkinImage(m_skin, track);
  const int* r = GetSkinImageRect(m_skin, track);
  auto piece = [&](int from, int to) {
    if (to <= from) return;
    // Counted from the track's start, so the pattern goes on behind the thumb. With arrow 16 and a
    // thumb from 46 to 56 the second piece starts 40 into it.
    const int offset = from - g.arrow;
    if (vertical) {
      (void)DrawSkinImageTiled(image, cx, cy + from, c[2], to - from, 0, offset, r, d.opacity);
    } else {
      (void)DrawSkinImageTiled(image, cx + from, cy, to - from, c[3], offset, 0, r, d.opacity);
    }
  };
  // The thumb's own stretch is left out, because the track is drawn after the thumb and would
  // cover it.
  if (g.thumbLength > 0) {
    piece(g.arrow, g.thumbStart);
    piece(g.thumbStart + g.thumbLength, g.arrow + g.track);
  } else {
    piece(g.arrow, g.arrow + g.track);
  }
}

// ---- makers ---------------------------------------------------------------------

CGUIObject* MakeGUIScrollBar() { return new (std::nothrow) CGUIScrollBar(); }
// When memory runs out the slot receives null and nothing is thrown, so the caller has to test it.
void MakeBorderlessScrollBar(CGUIObject** slot) { *slot = new (std::nothrow) CGUIBorderlessScrollBar(); }
void MakeGridScrollBar(CGUIObject** slot) { *slot = new (std::nothrow) CGUIGridScrollBar(); }
