// The event queue and delivery, the per-pass input processing, hit testing,
// the window list and the routing of the mouse and the keys.
#include "engine/windowkit/gui_events.h"

#include <cstdlib>
#include <cstring>

#include "engine/windowkit/gui_errors.h"
#include "engine/windowkit/gui_menu_internal.h"
#include "engine/windowkit/gui_menubar.h"
#include "engine/windowkit/gui_state.h"
#include "engine/windowkit/gui_window.h"
#include "engine/windowkit/widget_tree.h"
#include "platform/win32.h"

namespace {

// The step is counted in events, not bytes.
constexpr int kQueueGrowth = 128;
constexpr int kEventsPerPass = 32;
constexpr uint32_t kMenuBarHoverMs = 1000;
constexpr uint32_t kMouseButtonBits[3] = {1, 2, 4};

int InputMouseButtons() { return GetMouseButtons(); }
int InputMouseX() { return GetMouseX(); }
int InputMouseY() { return GetMouseY(); }
int InputKeyChanged(KeyCode code) { return IsKeyChanged(code); }
int InputKeyDown(KeyCode code) { return IsKeyDown(code); }
uint16_t InputLastKeyChar() { return GetLastKeyChar(); }

constexpr GUIInputSource kInputModule{InputMouseButtons, InputMouseX,  InputMouseY,
                                      InputKeyChanged,   InputKeyDown, InputLastKeyChar};

struct EventsModuleState {
  GUIInputSource input = kInputModule;
};

EventsModuleState module;

// The desktop is accepted by its pointer alone, without the registry. Slots and handlers can
// remove widgets, so the routing below asks again after such a call before it touches a widget.
bool IsLive(const CGUIObject* widget) {
  return widget && (widget == GUIState.desktop || IsWidgetRegistered(widget));
}

bool IsWindow(CGUIObject* widget) { return std::strcmp(widget->GetTypeName(), "WINDOW") == 0; }

bool AnyMenuOpen() {
  for (CGUIMENU* menu : GUIState.openMenus)
    if (menu) return true;
  return false;
}

// A screen point in the widget's frame coordinates, and (client) further in
// its client coordinates.
void ScreenToFrame(CGUIObject* widget, int* x, int* y) {
  // The walk ends at the nearest window, whose position is already in screen pixels. For a child
  // at x 10 in a window at x 100 with its client area starting at 4, screen x 150 becomes 150 - 10
  // - (4 + 100) = 36.
  for (CGUIObject* level = widget; level; level = level->m_parent) {
    int client[4] = {0, 0, 0, 0};
    // Only the ancestors' client offsets count here; the widget's own stays in, because the result
    // is a frame coordinate and FrameToClient takes that last step.
    if (level != widget) level->GetClientRect(client);
    *x -= client[0] + level->m_x;
    *y -= client[1] + level->m_y;
    if (IsWindow(level)) break;
  }
}

void FrameToClient(CGUIObject* widget, int* x, int* y) {
  int client[4];
  widget->GetClientRect(client);
  *x -= client[0];
  *y -= client[1];
}

// Callers treat 1 as the client area and other results as the frame; the hit walks below take 0 as
// a miss.
int HitAt(CGUIObject* widget, int x, int y) {
  ScreenToFrame(widget, &x, &y);
  return widget->HitTest(x, y);
}

// The mouse events of one widget at a screen point, each event posted right
// before its slot runs.
void SendFrameLeave(CGUIObject* w) {
  (void)PostWidgetEvent(w, kEventFrameMouseLeave, 0, 0);
  w->FrameMouseLeave();
}
void SendClientLeave(CGUIObject* w) {
  (void)PostWidgetEvent(w, kEventMouseLeave, 0, 0);
  w->MouseLeave();
}
void SendFrameEnter(CGUIObject* w, int x, int y) {
  ScreenToFrame(w, &x, &y);
  (void)PostWidgetEvent(w, kEventFrameMouseEnter, PackGUIPoint(x, y), GUIState.mouseButtons);
  w->FrameMouseEnter(GUIState.mouseButtons, x, y);
}
void SendClientEnter(CGUIObject* w, int x, int y) {
  ScreenToFrame(w, &x, &y);
  FrameToClient(w, &x, &y);
  (void)PostWidgetEvent(w, kEventMouseEnter, PackGUIPoint(x, y), GUIState.mouseButtons);
  w->MouseEnter(GUIState.mouseButtons, x, y);
}
void SendMove(CGUIObject* w, bool client, int x, int y) {
  ScreenToFrame(w, &x, &y);
  if (client) {
    FrameToClient(w, &x, &y);
    (void)PostWidgetEvent(w, kEventMouseMove, PackGUIPoint(x, y), GUIState.mouseButtons);
    w->MouseMove(GUIState.mouseButtons, x, y);
  } else {
    (void)PostWidgetEvent(w, kEventFrameMouseMove, PackGUIPoint(x, y), GUIState.mouseButtons);
    w->FrameMouseMove(GUIState.mouseButtons, x, y);
  }
}
// The event and the slot carry only the button that changed, whereas the move and enter events
// carry the whole mask of held buttons.
void SendButton(CGUIObject* w, bool client, bool down, uint32_t bit, int x, int y) {
  ScreenToFrame(w, &x, &y);
  if (client) {
    FrameToClient(w, &x, &y);
    (void)PostWidgetEvent(w, down ? kEventMouseDown : kEventMouseUp, PackGUIPoint(x, y), bit);
    if (down) {
      w->MouseDown(bit, x, y);
    } else {
      w->MouseUp(bit, x, y);
    }
  } else {
    (void)PostWidgetEvent(w, down ? kEventFrameMouseDown : kEventFrameMouseUp, PackGUIPoint(x, y), bit);
    if (down) {
      w->FrameMouseDown(bit, x, y);
    } else {
      w->FrameMouseUp(bit, x, y);
    }
  }
}

void MoveMouse(CGUIObject* target, int oldX, int oldY, int x, int y) {
  // A capture takes the move wherever the mouse is and leaves the hovered widget as it was, so no
  // enter or leave is sent meanwhile. The stored hoverInClient, not a hit test, picks frame or
  // client coordinates.
  if (CGUIObject* capture = GUIState.capture) {
    SendMove(capture, GUIState.hoverInClient == 1, x, y);
    return;
  }
  CGUIObject* hovered = GUIState.hovered;
  if (target == hovered) {
    if (!hovered) return;
    // Within one widget the old and new points are both tested, which shows a crossing between
    // frame and client area. The leave of one part goes out before the enter of the other, and the
    // move follows.
    const bool wasClient = HitAt(hovered, oldX, oldY) == 1;
    const bool isClient = HitAt(hovered, x, y) == 1;
    if (isClient && !wasClient) {
      SendFrameLeave(hovered);
      // The leave slot may have removed the widget, so it is tested again before each further
      // event.
      if (IsLive(hovered)) SendClientEnter(hovered, x, y);
    } else if (!isClient && wasClient) {
      SendClientLeave(hovered);
      if (IsLive(hovered)) SendFrameEnter(hovered, x, y);
    }
    if (IsLive(hovered)) SendMove(hovered, isClient, x, y);
    return;
  }
  if (hovered) {
    if (HitAt(hovered, oldX, oldY) == 1) {
      SendClientLeave(hovered);
    } else {
      SendFrameLeave(hovered);
    }
  }
  // The old widget's leave slot may have removed the target found before it ran.
  if (target && !IsLive(target)) target = nullptr;
  // Stored before the enter slot runs, so code called from that slot already finds the new widget
  // as the hovered one.
  GUIState.hovered = target;
  if (!target) return;
  if (HitAt(target, x, y) == 1) {
    SendClientEnter(target, x, y);
  } else {
    SendFrameEnter(target, x, y);
  }
}

void PressOrRelease(uint32_t bit, bool down, int x, int y) {
  if (CGUIObject* capture = GUIState.capture) {
    SendButton(capture, GUIState.hoverInClient == 1, down, bit, x, y);
    return;
  }
  CGUIObject* hovered = GUIState.hovered;
  // With no widget under the mouse the default handler gets the event at once instead of through
  // the queue, with the screen point and the whole button mask.
  if (!hovered) {
    (void)DeliverWidgetEvent(nullptr, down ? kEventMouseDown : kEventMouseUp, PackGUIPoint(x, y),
                             GUIState.mouseButtons);
    return;
  }
  // A press moves the focus before the button event is sent. The focus change can run other code,
  // hence the test that the widget still exists.
  if (down) {
    (void)SetWidgetFocus(hovered);
    if (!IsLive(hovered)) return;
  }
  SendButton(hovered, HitAt(hovered, x, y) == 1, down, bit, x, y);
}

// The enabled item of window's menu bar under the screen point.
bool MenuBarItemFromPoint(CGUIObject* window, int x, int y, CGUIObject** owner, int* item) {
  CGUIMenuBar* bar = window ? GetWindowMenuBar(window) : nullptr;
  if (!bar) return false;
  ScreenToFrame(window, &x, &y);
  const int index = window->HandleMessage(kMessageMenuBarItemAt, x, y);
  const GUIMenuBarItem* entry = index >= 0 ? bar->GetItem(index) : nullptr;
  // A disabled item counts as no item. The outputs are written only on success, so a failed search
  // leaves the caller's values alone.
  if (!entry || (entry->flags & kMenuBarItemDisabled)) return false;
  *owner = window;
  *item = index;
  return true;
}

// The menu bar's hover after a change: the highlight follows the item
// under the mouse, and the hover's clock starts when the item changes.
void UpdateMenuBarHover(CGUIObject* window, int item) {
  // The highlight bits of the previously hovered bar are cleared first, even when the hover stays
  // in the same window; HighlightItem then marks the current item again.
  if (CGUIObject* old = GUIState.menuBarHoverWindow)
    if (CGUIMenuBar* bar = GetWindowMenuBar(old))
      for (int i = 0; GUIMenuBarItem* entry = bar->GetItem(i); ++i) entry->flags &= ~uint32_t{kMenuBarItemHighlighted};
  if (window) {
    // Moving about within one item keeps its clock running; only another item or another window
    // starts it afresh.
    if (window != GUIState.menuBarHoverWindow || item != GUIState.menuBarHoverItem)
      GUIState.menuBarHoverTick = GetTickCount();
    GUIState.menuBarHoverWindow = window;
    GUIState.menuBarHoverItem = item;
    (void)GetWindowMenuBar(window)->HighlightItem(item);
    return;
  }
  // The item index is left as it is: without a hover window it is not compared.
  GUIState.menuBarHoverWindow = nullptr;
  if (CGUIObject* popup = GUIState.menuBarPopupWindow)
    if (CGUIMenuBar* bar = GetWindowMenuBar(popup)) (void)bar->HighlightItem(-1);
}

// The hovered menu-bar item opens its popup after 1000 ms, or at once when
// the mouse moves onto it while another item's popup is open.
void MenuBarTimer(bool moved) {
  CGUIObject* window = GUIState.menuBarHoverWindow;
  if (!window) return;
  const uint32_t now = GetTickCount();
  if (!AnyMenuOpen()) {
    // A tick below the stored one means the counter has wrapped, so the wait starts again from
    // now. Otherwise a hover begun at tick 5000 opens its menu on the first pass at 6000 or later.
    if (now < GUIState.menuBarHoverTick) {
      GUIState.menuBarHoverTick = now;
    } else if (now - GUIState.menuBarHoverTick >= kMenuBarHoverMs) {
      (void)OpenMenuBarMenu(window, GUIState.menuBarHoverItem, 0, -1, -1, -1);
    }
    return;
  }
  // While a popup is open the hover's clock waits, so that closing it does
  // not reopen it at once.
  GUIState.menuBarHoverTick = now;
  if (moved && GUIState.menuBarPopupWindow &&
      (window != GUIState.menuBarPopupWindow || GUIState.menuBarHoverItem != GUIState.menuBarPopupItem))
    (void)OpenMenuBarMenu(window, GUIState.menuBarHoverItem, 0, -1, -1, -1);
}

// Lists windows from front to back: a window's nested windows are added before the window itself.
// Pass 0 takes those with the always-in-front style, 1 those without it, and -1 takes both.
void GatherWindows(CGUIObject* first, int pass, uint32_t enclosingDisabled, std::vector<WindowListEntry>* out) {
  for (CGUIObject* c = first; c; c = c->m_next) {
    if (!IsWindow(c)) continue;
    if (pass >= 0 && ((c->m_style & kStyleAlwaysInFront) != 0) != (pass == 0)) continue;
    const uint32_t disabled = enclosingDisabled | (c->m_enabled ? 0u : 1u);
    // Nested windows are gathered with pass -1, so they stay next to their parent whatever their
    // own style, and they inherit its disabled state.
    GatherWindows(c->m_firstChild, -1, disabled, out);
    out->push_back({c, disabled});
  }
}

}  // namespace

// The source is copied, so the caller's structure need not outlive the call; null goes back to the
// real input module.
void SetGUIInputSource(const GUIInputSource* source) { module.input = source ? *source : kInputModule; }

// ---- queue --------------------------------------------------------------------

int QueueGUIEvent(int kind, void* object, int code, intptr_t a, intptr_t b) {
  GUIEventQueue& q = GUIState.events;
  // Live events lie in first..count-1. A full buffer first wins back the popped places: with
  // capacity 128 and first 40, the 88 live events move to the front and 40 places come free. It
  // grows only when nothing has been popped.
  if (q.count == q.capacity) {
    if (q.first > 0) {
      std::memmove(q.events, q.events + q.first, sizeof(GUIEvent) * size_t(q.count - q.first));
      q.count -= q.first;
      q.first = 0;
    } else {
      const int capacity = q.capacity + kQueueGrowth;
      auto* grown = static_cast<GUIEvent*>(std::realloc(q.events, sizeof(GUIEvent) * size_t(capacity)));
      // A failed realloc leaves the old block valid, so the queued events survive and only the new
      // one is refused.
      if (!grown) return -1;
      q.events = grown;
      q.capacity = capacity;
    }
  }
  q.events[q.count++] = GUIEvent{kind, object, code, a, b};
  return 1;
}

int PopGUIEvent(int* kind, void** object, int* code, intptr_t* a, intptr_t* b) {
  GUIEventQueue& q = GUIState.events;
  // On an empty queue the outputs stay unwritten.
  if (q.first >= q.count) return -1;
  const GUIEvent e = q.events[q.first++];
  // Once drained, both indices return to 0, so the next event starts at the front without a move
  // or growth.
  if (q.first == q.count) q.first = q.count = 0;
  *kind = e.kind;
  *object = e.object;
  *code = e.code;
  *a = e.a;
  *b = e.b;
  return 1;
}

int GetQueuedGUIEventCount() { return GUIState.events.count - GUIState.events.first; }

// Closes the gaps in place and keeps the order of the remaining events. With first 2, count 5 and
// a match at 3, event 4 moves to place 3 and count becomes 4. Only the object pointer is compared,
// so toolkit events about the same object go too.
void PurgeWidgetEvents(const CGUIObject* widget) {
  GUIEventQueue& q = GUIState.events;
  int kept = q.first;
  for (int i = q.first; i < q.count; ++i)
    if (q.events[i].object != widget) q.events[kept++] = q.events[i];
  q.count = kept;
  if (q.first == q.count) q.first = q.count = 0;
}

void FreeGUIEventQueue() {
  std::free(GUIState.events.events);
  // The reset makes the queue usable again: the next event finds capacity 0 and allocates.
  GUIState.events = GUIEventQueue{};
}

int PostWidgetEvent(CGUIObject* widget, int code, intptr_t a, intptr_t b) {
  // A widget on its way out takes no new events: they would outlive it.
  if (!IsLive(widget)) return -1;
  return QueueGUIEvent(kGUIEventWidget, widget, code, a, b);
}

// Unlike a widget event, the object is not checked against the live widgets, because it need not
// be a widget.
int PostDefaultEvent(void* object, int code, intptr_t a, intptr_t b) {
  return QueueGUIEvent(kGUIEventToolkit, object, code, a, b);
}

// Calls the receiver directly and returns its answer, which the queued route cannot do. A null
// widget is allowed and leads to the default handler; a widget that is no longer live gets nothing
// and the answer is 0.
int DeliverWidgetEvent(CGUIObject* widget, int code, intptr_t a, intptr_t b) {
  if (widget && !IsLive(widget)) return 0;
  GUICallScope scope;
  // Negative codes are messages for the widget itself and do not reach a program handler.
  if (code < 0) {
    if (widget) (void)widget->HandleMessage(code, a, b);
    return 0;
  }
  // A widget's own callback replaces the default handler; the two are not both called.
  if (widget && widget->m_callback) return widget->m_callback(kGUIEventWidget, code, a, b, widget, widget->m_user);
  if (GUIState.defaultHandler)
    return GUIState.defaultHandler(kGUIEventWidget, code, a, b, widget, GUIState.defaultUser);
  return 0;
}

int CallDefaultEventHandler(void* object, int code, intptr_t a, intptr_t b) {
  if (!GUIState.defaultHandler) return 0;
  GUICallScope scope;
  return GUIState.defaultHandler(kGUIEventToolkit, code, a, b, object, GUIState.defaultUser);
}

// ---- the pass -----------------------------------------------------------------

int ProcessGUIInput(uint32_t flags) {
  if (!GUIState.started) return SetGUIError(kGUINotStarted);
  GUICallScope scope;
  // The limit of 32 keeps a handler that posts a new event for each one it receives from holding
  // the pass forever. Events left over wait for the next pass.
  for (int i = 0; i < kEventsPerPass; ++i) {
    int kind = 0, code = 0;
    void* object = nullptr;
    intptr_t a = 0, b = 0;
    if (PopGUIEvent(&kind, &object, &code, &a, &b) < 0) break;
    if (kind == kGUIEventToolkit) {
      (void)CallDefaultEventHandler(object, code, a, b);
    } else if (kind == kGUIEventWidget) {
      (void)DeliverWidgetEvent(static_cast<CGUIObject*>(object), code, a, b);
    }
  }
  if (GUIState.mouseUpdateRequested) {
    // Cleared before the call, so a request made while rerouting is kept for the next pass.
    GUIState.mouseUpdateRequested = 0;
    RerouteMouse();
  }
  AnimateWidgetTree(GUIState.desktop);
  // Each place is read afresh on its turn, since handling one menu may close others.
  for (int place = 0; place < kOpenMenuPlaces; ++place)
    if (CGUIMENU* menu = GUIState.openMenus[place])
      MenuHandleInput(menu, menu == GUIState.menuUnderMouse ? kMenuPassUnderMouse : kMenuPass, 0);
  // The flag leaves out only the polling of mouse and keys; queued events, animation and open
  // menus have already been served.
  if ((flags & kGUIInputSkipDispatch) == 0) {
    DispatchMouse(static_cast<uint32_t>(module.input.GetMouseButtons()), module.input.GetMouseX(),
                  module.input.GetMouseY());
    DispatchKeys();
  }
  return SetGUIError(0);
}

// Visits a widget before its children. The links are read after Animate returns, so an Animate
// slot must leave its own widget in existence.
void AnimateWidgetTree(CGUIObject* first) {
  for (CGUIObject* w = first; w; w = w->m_next) {
    w->Animate();
    AnimateWidgetTree(w->m_firstChild);
  }
}

// ---- hit testing and the window list ------------------------------------------

void BuildWindowList(std::vector<WindowListEntry>* out) {
  out->clear();
  if (!GUIState.desktop) return;
  // Two passes put the always-in-front windows ahead of the others. The desktop comes last because
  // it lies behind them.
  GatherWindows(GUIState.desktop->m_firstChild, 0, 0, out);
  GatherWindows(GUIState.desktop->m_firstChild, 1, 0, out);
  out->push_back({GUIState.desktop, 0});
}

// The point stays in screen coordinates; the origin is where the parent's client area begins on
// the screen and grows with each level. The first sibling that is hit wins, so sibling order
// decides between overlapping widgets.
CGUIObject* ChildWidgetFromPoint(CGUIObject* first, int x, int y, int originX, int originY) {
  for (CGUIObject* c = first; c; c = c->m_next) {
    // Windows are left out because the window list covers them.
    if (!c->m_visible || IsWindow(c)) continue;
    const int left = originX + c->m_x, top = originY + c->m_y;
    if (x < left || x >= left + c->m_width || y < top || y >= top + c->m_height) continue;
    if (c->HitTest(x - left, y - top) == 0) continue;
    // A disabled child hides the siblings after it. The null makes the caller answer with the
    // container, so the mouse goes to the widget or window around the disabled one.
    if (!c->m_enabled) return nullptr;
    int client[4];
    c->GetClientRect(client);
    if (client[2] > 0 && client[3] > 0)
      if (CGUIObject* deeper = ChildWidgetFromPoint(c->m_firstChild, x, y, left + client[0], top + client[1]))
        return deeper;
    return c;
  }
  return nullptr;
}

CGUIObject* WidgetFromPoint(int x, int y) {
  std::vector<WindowListEntry> list;
  BuildWindowList(&list);
  // The desktop is the answer if no entry is hit, even for a point outside its rectangle.
  CGUIObject* hit = GUIState.desktop;
  for (const WindowListEntry& entry : list) {
    CGUIObject* w = entry.window;
    if (!w->m_visible) continue;
    if (x < w->m_x || x >= w->m_x + w->m_width || y < w->m_y || y >= w->m_y + w->m_height) continue;
    if (w->HitTest(x - w->m_x, y - w->m_y) == 0) continue;
    hit = w;
    break;
  }
  // A disabled window gives null rather than letting the point through to a window behind it.
  if (!hit || !hit->m_enabled) return nullptr;
  int client[4];
  hit->GetClientRect(client);
  // Without a client area there is no room for children, so the window itself is the answer.
  if (client[2] <= 0 || client[3] <= 0) return hit;
  CGUIObject* child = ChildWidgetFromPoint(hit->m_firstChild, x, y, hit->m_x + client[0], hit->m_y + client[1]);
  return child ? child : hit;
}

// ---- mouse and keys -------------------------------------------------------------

void DispatchMouse(uint32_t buttons, int x, int y) {
  if (!GUIState.desktop) return;
  GUICallScope scope;
  // An open popup menu takes the mouse before any widget.
  CGUIMENU* menu = MenuFromPoint(x, y);
  CGUIObject* target = nullptr;
  CGUIObject* barWindow = nullptr;
  int barItem = -1;
  if (!menu) {
    target = WidgetFromPoint(x, y);
    CGUIObject* level = target ? NearestWindowLevel(target) : nullptr;
    // When the level has a modal child, target stays null and no menu bar is searched. The widget
    // hovered so far then gets its leave event, unless a capture is set.
    if (level && FindModalChild(level)) {
      target = nullptr;
    } else {
      // A window's own bar answers only if the window is active and is itself the target, so a
      // child widget lying over the bar keeps the mouse.
      bool found =
          target && target == GUIState.activeWindow && MenuBarItemFromPoint(target, x, y, &barWindow, &barItem);
      // The DESKTOP's bar only where no window covers it.
      if (!found && (!level || level == GUIState.desktop))
        found = MenuBarItemFromPoint(GUIState.desktop, x, y, &barWindow, &barItem);
      if (!found) barWindow = nullptr;
    }
  }
  const bool moved = x != GUIState.mouseX || y != GUIState.mouseY;
  const bool barChanged =
      barWindow != GUIState.menuBarHoverWindow || (barWindow && barItem != GUIState.menuBarHoverItem);
  // A change does not need a movement: a widget or menu that appears or vanishes under a resting
  // mouse also counts.
  const bool change = moved || target != GUIState.hovered || menu != GUIState.menuUnderMouse || barChanged;
  if (change) {
    // The old point is saved because MoveMouse tests it to tell which part of the hovered widget
    // is being left. The new one is stored before any slot runs.
    const int oldX = GUIState.mouseX, oldY = GUIState.mouseY;
    GUIState.mouseX = x;
    GUIState.mouseY = y;
    UpdateMenuBarHover(barWindow, barItem);
    MoveMouse(target, oldX, oldY, x, y);
    if (menu == GUIState.menuUnderMouse) {
      MenuHandleInput(menu, kMenuMouseMoved, 0);
    } else {
      // The old menu hears of the leave before the new one hears of the enter, and the stored menu
      // changes only after both.
      MenuHandleInput(GUIState.menuUnderMouse, kMenuMouseLeft, 0);
      MenuHandleInput(menu, kMenuMouseEntered, 0);
      GUIState.menuUnderMouse = menu;
    }
  }
  MenuBarTimer(change && moved);
  for (uint32_t bit : kMouseButtonBits) {
    // Each button is compared with its stored state, which is updated before the event goes out.
    // From mask 1 to mask 2, button 1 is released with the mask at 0, then button 2 is pressed
    // with it at 2.
    const bool held = (GUIState.mouseButtons & bit) != 0, now = (buttons & bit) != 0;
    if (held && !now) {
      GUIState.mouseButtons &= ~bit;
      PressOrRelease(bit, false, x, y);
      if (bit == 1) MenuHandleInput(GUIState.menuUnderMouse, kMenuButtonReleased, 0);
    } else if (!held && now) {
      GUIState.mouseButtons |= bit;
      PressOrRelease(bit, true, x, y);
      // A press away from the popups closes them, but only after the press has been routed to its
      // widget.
      if (!GUIState.menuUnderMouse) CloseAllGUIMenus();
    }
  }
}

void DispatchKeys() {
  if (!GUIState.desktop) return;
  GUICallScope scope;
  const bool menuOpen = AnyMenuOpen();
  // While a popup is open, key changes do not reach the focus widget.
  if (!menuOpen && GUIState.focus) {
    for (int code = 0; code < kKeyCodeCount; ++code) {
      const KeyCode key = static_cast<KeyCode>(code);
      if (!module.input.IsKeyChanged(key)) continue;
      // Read again for each key, since the slot of an earlier key may have moved or cleared the
      // focus.
      CGUIObject* focus = GUIState.focus;
      if (!focus) break;
      if (module.input.IsKeyDown(key)) {
        (void)PostWidgetEvent(focus, kEventKeyDown, code, 0);
        focus->KeyDown(key);
      } else {
        (void)PostWidgetEvent(focus, kEventKeyUp, code, 0);
        focus->KeyUp(key);
      }
    }
  }
  const int c = module.input.GetLastKeyChar();
  // Zero means no character came; at most one is handled in a pass.
  if (c == 0) return;
  // With a popup menu open its keys go to the deepest menu; others drop.
  if (menuOpen) {
    if (c == 13 || c == 27 || (c >= kKeyLeft && c <= kKeyDown)) MenuHandleInput(DeepestOpenMenu(), kMenuKey, c);
    return;
  }
  if (c == '\t') {
    // Without a focus, Tab starts from the active window's first focusable widget.
    CGUIObject* start = GUIState.focus ? GUIState.focus : FindFirstFocusable(GUIState.activeWindow);
    if (start) {
      // A start without siblings (the DESKTOP) comes back to itself.
      const bool backward = module.input.IsKeyDown(kKeyLeftShift) || module.input.IsKeyDown(kKeyRightShift);
      CGUIObject* s = start;
      // Walks the siblings as a ring until one is visible, enabled and a tab stop, or until it is
      // back at the start. With siblings A, B and C, Shift+Tab on A finds no previous one and runs
      // along m_next to C.
      while (start->m_parent) {
        if (backward) {
          if (s->m_prev) {
            s = s->m_prev;
          } else {
            while (s->m_next) s = s->m_next;
          }
        } else {
          s = s->m_next ? s->m_next : start->m_parent->m_firstChild;
        }
        if (s == start) break;
        if (s->m_visible && s->m_enabled && (s->m_style & kStyleTabStop)) break;
      }
      (void)SetWidgetFocus(s);
      // Tab ends here, so the focus widget does not get it as a typed character.
      return;
    }
  }
  // The focus is read again because the key slots above may have changed it.
  if (CGUIObject* focus = GUIState.focus) {
    (void)PostWidgetEvent(focus, kEventKeyTyped, c, 0);
    focus->KeyPress(c);
  }
}
