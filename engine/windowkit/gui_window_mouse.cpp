// CGUIWindow: minimise, maximise and restore with their animation, the
// title-bar buttons, dragging, resizing by the border, and client clicks.
#include <algorithm>

#include "engine/graphics/graphics.h"
#include "engine/windowkit/gui_events.h"
#include "engine/windowkit/gui_state.h"
#include "engine/windowkit/gui_window.h"
#include "engine/windowkit/widget_tree.h"
#include "platform/win32.h"

namespace {

// Turns mouse input on the frame and client area into window commands, moves and resizes.
// FrameMouseDown sorts a press by its HitTest code: it marks a button, starts a drag or resize,
// runs a double press on the title, or posts a menu-bar event. FrameMouseMove carries a drag or
// resize on, and FrameMouseUp ends it or runs the pressed button's command. The commands set
// showState at once and leave the movement to Animate. animStep is -1 when idle; while it is 0 or
// more, presses and moves are ignored.
constexpr int kAnimationStep = 5;

// Relies on the eight border codes being contiguous in WindowHit, 6 to 13.
bool IsBorderPart(int hit) { return hit >= kWindowHitLeft && hit <= kWindowHitBottomRight; }
// A corner passes two of these four tests: kWindowHitTopLeft moves both left and top, so one drag
// changes width and height.
bool MovesLeft(int part) { return part == kWindowHitLeft || part == kWindowHitTopLeft || part == kWindowHitBottomLeft; }
bool MovesRight(int part) {
  return part == kWindowHitRight || part == kWindowHitTopRight || part == kWindowHitBottomRight;
}
bool MovesTop(int part) { return part == kWindowHitTop || part == kWindowHitTopLeft || part == kWindowHitTopRight; }
bool MovesBottom(int part) {
  return part == kWindowHitBottom || part == kWindowHitBottomLeft || part == kWindowHitBottomRight;
}

// The WindowButton a hit code names, or -1.
int ButtonOfHit(int hit) {
  switch (hit) {
    case kWindowHitMinimise: return kButtonMinimise;
    case kWindowHitMaximise: return kButtonMaximise;
    case kWindowHitRestore: return kButtonRestore;
    case kWindowHitClose: return kButtonClose;
    default: return -1;
  }
}

// Fits one side: the dragged edge moves out by a shortfall or back in by an
// excess; an edge not dragged on that axis gives way at its far side.
void FitSide(int* low, int* high, bool lowDragged, int minimum, int maximum) {
  // With low 350, high 400, a minimum of 120 and the low edge dragged, low becomes 280 and high
  // stays put. If minimum exceeded maximum, the minimum would win, as it is tested first.
  const int size = *high - *low;
  const int target = size < minimum ? minimum : size > maximum ? maximum : size;
  if (target == size) return;
  if (lowDragged) {
    *low = *high - target;
  } else {
    *high = *low + target;
  }
}

}  // namespace

// ---- commands --------------------------------------------------------------------

void CGUIWindow::StartAnimation(int x, int y, int w, int h) {
  // Starts from the current rectangle, so a command given in mid-animation carries on from where
  // the window is now.
  animStart[0] = m_x;
  animStart[1] = m_y;
  animStart[2] = m_width;
  animStart[3] = m_height;
  animTarget[0] = x;
  animTarget[1] = y;
  animTarget[2] = w;
  animTarget[3] = h;
  animStep = 0;
}

void CGUIWindow::Minimise() {
  (void)ReleaseWidgetCapture();
  // Only a resting normal window is recorded. Saving in mid-animation, or when maximised, would
  // make Restore return to the wrong rectangle.
  if (showState == kWindowNormal && animStep < 0) {
    normalRect[0] = m_x;
    normalRect[1] = m_y;
    normalRect[2] = m_width;
    normalRect[3] = m_height;
  }
  int w = 0, h = 0;
  GetMinSize(&w, &h);
  // The target is the bottom left corner of the screen, at the window's minimum size.
  StartAnimation(0, GetScreenHeight() - h, w, h);
  if (GUIState.activeWindow == this) ActivateWindow(nullptr);
  showState = kWindowMinimised;
  // The hover handlers do nothing during the animation, so a button left lit here would stay lit
  // until it ends.
  UpdateButtonHover(kWindowHitOutside);
}

int CGUIWindow::Maximise() {
  (void)ReleaseWidgetCapture();
  WindowSizeLimits limits{};
  GetMinSize(&limits.minWidth, &limits.minHeight);
  limits.maxWidth = limits.width = GetScreenWidth();
  limits.maxHeight = limits.height = GetScreenHeight();
  // The handler sees the full screen as the proposal and may change it. A refusal returns before
  // normalRect, showState or the animation is touched.
  const int answer = DeliverWidgetEvent(this, kEventSizeLimits, reinterpret_cast<intptr_t>(&limits), 0);
  if (answer < 0) return answer;
  int minW = 0, minH = 0;
  GetMinSize(&minW, &minH);
  // The minimum is asked for again, so a handler cannot shrink the window below it by editing the
  // record.
  const int w = std::max(limits.width, minW), h = std::max(limits.height, minH);
  if (showState == kWindowNormal && animStep < 0) {
    normalRect[0] = m_x;
    normalRect[1] = m_y;
    normalRect[2] = m_width;
    normalRect[3] = m_height;
  }
  StartAnimation(limits.x, limits.y, w, h);
  showState = kWindowMaximised;
  return 1;
}

void CGUIWindow::Restore() {
  (void)ReleaseWidgetCapture();
  // normalRect was filled by the Minimise or Maximise that left the normal state; going from
  // minimised to maximised does not overwrite it.
  StartAnimation(normalRect[0], normalRect[1], normalRect[2], normalRect[3]);
  showState = kWindowNormal;
}

void CGUIWindow::Animate() {
  if (animStep < 0) return;
  animStep = std::min(animStep + kAnimationStep, 100);
  int r[4];
  // Interpolates from the fixed start, so rounding does not add up: from 100 to 300 the first pass
  // gives 100 + 200 * 5 / 100 = 110, and step 100 gives exactly 300.
  for (int i = 0; i < 4; ++i) r[i] = animStart[i] + (animTarget[i] - animStart[i]) * animStep / 100;
  SetRect(r[0], r[1], r[2], r[3]);
  // Back to idle before the mouse update is requested, because hover changes are ignored while
  // animStep is 0 or more.
  if (animStep == 100) animStep = -1;
  RequestMouseUpdate();
}

// ---- frame mouse -------------------------------------------------------------------

void CGUIWindow::UpdateButtonHover(int hit) {
  // A hit that is no button gives -1, which matches no index and so clears the over bit of all
  // four. The pressed bit is left alone.
  const int under = ButtonOfHit(hit);
  for (int i = 0; i < 4; ++i) {
    if (i == under) {
      buttonState[i] |= 1;
    } else {
      buttonState[i] &= ~1u;
    }
  }
}

void CGUIWindow::FrameMouseEnter(uint32_t, int x, int y) {
  if (animStep < 0) UpdateButtonHover(HitTest(x, y));
}

void CGUIWindow::FrameMouseLeave() {
  if (animStep < 0) UpdateButtonHover(kWindowHitOutside);
}

void CGUIWindow::FrameMouseDown(uint32_t button, int x, int y) {
  if (animStep >= 0) return;
  // The previous press decides before this one is stored: storing first
  // would make every press a double press.
  const uint32_t now = GetTickCount();
  // Unsigned subtraction survives the tick counter's wrap: a press at 0xFFFFFF00 and one at 0x40
  // are 320 ms apart. Presses of any button count here, as the tick is stored before the button is
  // checked.
  const bool twice = pressed && now - lastPressTick < uint32_t{kWindowDoublePressMs};
  lastPressTick = now;
  pressed = 1;
  if (button != 1) return;
  (void)SetWidgetCapture(this);
  const int hit = HitTest(x, y);
  // Drag points are kept in screen coordinates, since frame coordinates shift as the window itself
  // moves.
  const int screenX = m_x + x, screenY = m_y + y;
  auto startDrag = [&] {
    dragging = 1;
    dragPoint[0] = screenX;
    dragPoint[1] = screenY;
  };
  if (const int b = ButtonOfHit(hit); b >= 0) {
    buttonState[b] |= 2;
  } else if (IsBorderPart(hit)) {
    if (showState == kWindowNormal && (m_style & kWindowResizable)) {
      resizing = 1;
      dragPart = hit;
      dragPoint[0] = screenX;
      dragPoint[1] = screenY;
      // The starting edges are kept for the whole resize; ResizeStep works from them, not from the
      // last step.
      dragStartRect[0] = m_x;
      dragStartRect[1] = m_y;
      dragStartRect[2] = m_x + m_width;
      dragStartRect[3] = m_y + m_height;
    }
  } else if (hit == kWindowHitTitle) {
    const bool movable = (m_style & kWindowMovable) != 0;
    // A double press toggles by showState, preferring maximise over minimise, and falls back to a
    // drag only where neither button exists. The commands release the capture taken above.
    if (twice) {
      const bool canMax = (m_style & kWindowMaximiseButton) != 0, canMin = (m_style & kWindowMinimiseButton) != 0;
      if (showState == kWindowNormal) {
        if (canMax) {
          (void)Maximise();
        } else if (canMin) {
          Minimise();
        } else if (movable) {
          startDrag();
        }
      } else if (showState == kWindowMaximised) {
        if (canMax) {
          Restore();
        } else if (canMin) {
          Minimise();
        }
      } else {
        if (canMin) {
          Restore();
        } else if (canMax) {
          (void)Maximise();
        } else if (movable) {
          startDrag();
        }
      }
    } else if (movable && showState != kWindowMaximised) {
      // A maximised window is not dragged; a minimised one is.
      startDrag();
    }
  } else if (hit == kWindowHitMenuBar) {
    const int item = HandleMessage(kMessageMenuBarItemAt, x, y);
    if (item >= 0) {
      (void)ReleaseWidgetCapture();
      (void)PostWidgetEvent(this, kMessageOpenMenuBarItem, item, 0);
    }
  }
}

void CGUIWindow::ResizeStep(int x, int y) {
  // The offset is measured from the original press, so after a limit has stopped an edge it
  // follows the pointer again at the same distance.
  const int dx = m_x + x - dragPoint[0], dy = m_y + y - dragPoint[1];
  int left = dragStartRect[0], top = dragStartRect[1], right = dragStartRect[2], bottom = dragStartRect[3];
  if (MovesLeft(dragPart)) left += dx;
  if (MovesRight(dragPart)) right += dx;
  if (MovesTop(dragPart)) top += dy;
  if (MovesBottom(dragPart)) bottom += dy;
  int minW = 0, minH = 0;
  GetMinSize(&minW, &minH);
  WindowSizeLimits limits{minW, minH, GetScreenWidth(), GetScreenHeight(), 0, 0, GetScreenWidth(), GetScreenHeight()};
  if (DeliverWidgetEvent(this, kEventSizeLimits, reinterpret_cast<intptr_t>(&limits), 0) < 0) return;
  // Whatever the handler wrote, the minimum never drops below the window's own and the maximum
  // never below the minimum, so FitSide gets a usable range.
  limits.minWidth = std::max(limits.minWidth, minW);
  limits.minHeight = std::max(limits.minHeight, minH);
  limits.maxWidth = std::max(limits.maxWidth, limits.minWidth);
  limits.maxHeight = std::max(limits.maxHeight, limits.minHeight);
  FitSide(&left, &right, MovesLeft(dragPart), limits.minWidth, limits.maxWidth);
  FitSide(&top, &bottom, MovesTop(dragPart), limits.minHeight, limits.maxHeight);
  SetRect(left, top, right - left, bottom - top);
}

void CGUIWindow::FrameMouseMove(uint32_t, int x, int y) {
  if (animStep >= 0) return;
  if (dragging) {
    const int screenX = m_x + x, screenY = m_y + y;
    // Moves by the distance since the last event, then stores the new point. With the window at
    // 100 and the pointer going from 120 to 125, it moves to 105.
    Move(m_x + screenX - dragPoint[0], m_y + screenY - dragPoint[1]);
    dragPoint[0] = screenX;
    dragPoint[1] = screenY;
    return;
  }
  if (resizing) {
    ResizeStep(x, y);
    return;
  }
  UpdateButtonHover(HitTest(x, y));
}

void CGUIWindow::FrameMouseUp(uint32_t button, int x, int y) {
  if (button == 1) (void)ReleaseWidgetCapture();
  const int hit = HitTest(x, y);
  UpdateButtonHover(hit);
  if (button == 1 && animStep < 0) {
    const int b = ButtonOfHit(hit);
    // The command runs only if the release is over the button that was pressed; UpdateButtonHover
    // has kept the pressed bit for this test.
    if (b >= 0 && (buttonState[b] & 2)) {
      for (uint32_t& state : buttonState) state &= ~2u;
      dragging = resizing = 0;
      switch (b) {
        // Closing is left to whoever handles the event; the window itself stays as it is.
        case kButtonClose: (void)PostWidgetEvent(this, kEventCloseClicked, 0, 0); break;
        case kButtonMinimise: Minimise(); break;
        case kButtonMaximise: (void)Maximise(); break;
        default: Restore(); break;
      }
      return;
    }
  }
  for (uint32_t& state : buttonState) state &= ~2u;
  dragging = resizing = 0;
}

// ---- client mouse -------------------------------------------------------------------

int CGUIWindow::ClientPress(uint32_t* lastTick, int32_t* seen) {
  const uint32_t now = GetTickCount();
  const bool twice = *seen && now - *lastTick < uint32_t{kWindowDoublePressMs};
  *lastTick = now;
  *seen = 1;
  return twice ? 1 : 0;
}

void CGUIWindow::MouseDown(uint32_t button, int x, int y) {
  if (animStep >= 0) return;
  // Shares the tick and flag with FrameMouseDown.
  const bool twice = ClientPress(&lastPressTick, &pressed) != 0;
  if (button != 1) return;
  int c[4];
  GetClientRect(c);
  // HitTest takes frame coordinates, so the client origin is added; the posted event keeps the
  // client ones.
  const int fx = x + c[0], fy = y + c[1];
  if (twice && HitTest(fx, fy) == kWindowHitClient)
    (void)PostWidgetEvent(this, kEventDoubleClick, PackGUIPoint(x, y), 1);
  (void)SetWidgetCapture(this);
}

void CGUIWindow::MouseUp(uint32_t button, int x, int y) {
  if (button != 1) return;
  (void)ReleaseWidgetCapture();
  int c[4];
  GetClientRect(c);
  const int fx = x + c[0], fy = y + c[1];
  // A release that ends outside the client area, possible because of the capture, is no click.
  if (HitTest(fx, fy) == kWindowHitClient) (void)PostWidgetEvent(this, kEventClick, PackGUIPoint(x, y), 1);
}
