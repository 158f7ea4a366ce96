// The widget tree: registry, factory, creation and destruction, coordinate
// conversion, focus, activation and stacking, capture, setters and getters.
#include "engine/windowkit/widget_tree.h"

#include <cstdlib>
#include <cstring>

#include "engine/windowkit/gui_button.h"
#include "engine/windowkit/gui_button_check.h"
#include "engine/windowkit/gui_edit.h"
#include "engine/windowkit/gui_errors.h"
#include "engine/windowkit/gui_events.h"
#include "engine/windowkit/gui_frame.h"
#include "engine/windowkit/gui_grid.h"
#include "engine/windowkit/gui_label.h"
#include "engine/windowkit/gui_scrollbar.h"
#include "engine/windowkit/gui_state.h"
#include "engine/windowkit/gui_window.h"


namespace {

// Slots added whenever a bucket is full: the 17th widget in a bucket takes it from 16 to 32.
constexpr int kBucketGrowth = 16;

// The classes the factory makes by name, in the order they are tried. A
// class not yet part of the toolkit has no maker: its name answers
// kGUINoSuchType.
struct WidgetType {
  // Matched without regard to case when a widget is made, whereas TypeIs later compares the
  // widget's own type name exactly.
  const char* name;
  CGUIObject* (*make)();
};

// One entry a line, so that each class joins the table on its own line.
// clang-format off
const WidgetType kWidgetTypes[] = {
    {"WINDOW", MakeGUIWindow},
    {"BUTTON", MakeGUIButton},
    {"LABEL", MakeGUILabel},
    {"CHECKBOX", MakeGUICheckBox},
    {"RADIOBUTTON", MakeGUIRadioButton},
    {"FRAME", MakeGUIFrame},
    {"EDIT", MakeEditWidget},
    {"PICBUTTON", MakeGUIPicButton},
    {"SCROLLBAR", MakeGUIScrollBar},
    {"GRID", MakeGridWidget},
};
// clang-format on

bool SameNoCase(const char* a, const char* b) {
  // Folds only a to z, so the locale plays no part. The end test comes after the comparison, so
  // reaching zero in one string means that both have ended.
  for (;; ++a, ++b) {
    const unsigned char ca = static_cast<unsigned char>(*a), cb = static_cast<unsigned char>(*b);
    if ((ca >= 'a' && ca <= 'z' ? ca - 32 : ca) != (cb >= 'a' && cb <= 'z' ? cb - 32 : cb)) return false;
    if (ca == 0) return true;
  }
}

bool TypeIs(CGUIObject* widget, const char* name) { return std::strcmp(widget->GetTypeName(), name) == 0; }

// The null test matters while there is no DESKTOP: without it null would equal null and pass.
bool IsDesktop(const CGUIObject* widget) { return widget && widget == GUIState.desktop; }

bool IsLiveOrDesktop(const CGUIObject* widget) { return IsDesktop(widget) || IsWidgetRegistered(widget); }

WidgetBucket& BucketOf(const CGUIObject* widget) {
  // The low four address bits are dropped because allocations tend to share them: 0x5040 and
  // 0x5050 become 0x504 and 0x505 before masking. The mask picks a bucket evenly only if
  // kWidgetBuckets is a power of two.
  return GUIState.widgets[(reinterpret_cast<uintptr_t>(widget) >> 4) & (kWidgetBuckets - 1)];
}

// A widget counts as part of its own subtree. A null root matches nothing.
bool InSubtree(const CGUIObject* widget, const CGUIObject* root) {
  for (const CGUIObject* w = widget; w; w = w->m_parent)
    if (w == root) return true;
  return false;
}

// The widget and every level up to (and including) top are shown and enabled.
bool ShownAndEnabledUpTo(CGUIObject* widget, CGUIObject* top) {
  for (CGUIObject* w = widget; w; w = w->m_parent) {
    if (!w->m_visible || !w->m_enabled) return false;
    if (w == top) return true;
  }
  // With a null top the whole chain has passed. With a real top, getting here means that it is not
  // an ancestor, which counts as a failure.
  return top == nullptr;
}

// Out of its sibling list. The widget keeps its next link, so a walk that
// stands on it goes on among its former siblings.
void Unlink(CGUIObject* widget) {
  // No parent means already out of the tree, so a second call does nothing.
  CGUIObject* parent = widget->m_parent;
  if (!parent) return;
  if (parent->m_firstChild == widget) parent->m_firstChild = widget->m_next;
  if (widget->m_prev) widget->m_prev->m_next = widget->m_next;
  if (widget->m_next) widget->m_next->m_prev = widget->m_prev;
  widget->m_parent = nullptr;
  widget->m_prev = nullptr;
}

// Adds at the end of the list, which is the back, as MoveToFront puts the front widget at the
// head. The child list is reset too, so the widget must arrive without children.
void AppendChild(CGUIObject* parent, CGUIObject* widget) {
  widget->m_parent = parent;
  widget->m_firstChild = nullptr;
  widget->m_next = nullptr;
  widget->m_prev = nullptr;
  if (!parent->m_firstChild) {
    parent->m_firstChild = widget;
    return;
  }
  CGUIObject* last = parent->m_firstChild;
  while (last->m_next) last = last->m_next;
  last->m_next = widget;
  widget->m_prev = last;
}

void MoveToFront(CGUIObject* widget) {
  CGUIObject* parent = widget->m_parent;
  // Past this test the parent has at least one other child, so m_firstChild is still set after
  // Unlink and can be written through below.
  if (!parent || parent->m_firstChild == widget) return;
  Unlink(widget);
  // Unlink cleared the parent, so it is put back from the saved pointer.
  widget->m_parent = parent;
  widget->m_next = parent->m_firstChild;
  widget->m_prev = nullptr;
  parent->m_firstChild->m_prev = widget;
  parent->m_firstChild = widget;
}

// Screen (the nearest WINDOW's parent level) to the widget's frame, for any
// widget the DESKTOP included.
void ToFrame(CGUIObject* widget, int* x, int* y) {
  // Each level takes off its position, and each ancestor its client origin as well. For a button
  // at (10,20) in a window at (100,50) whose client area starts at (2,18), the point (200,100)
  // becomes (190,80) and then (88,12).
  for (CGUIObject* level = widget; level; level = level->m_parent) {
    int client[4] = {0, 0, 0, 0};
    // The widget's own client origin stays in, since the result is a frame point; FrameToClient
    // takes it off where needed.
    if (level != widget) level->GetClientRect(client);
    *x -= client[0] + level->m_x;
    *y -= client[1] + level->m_y;
    if (TypeIs(level, "WINDOW")) break;
  }
}

void FrameToClient(CGUIObject* widget, int* x, int* y) {
  int client[4];
  widget->GetClientRect(client);
  *x -= client[0];
  *y -= client[1];
}

// Passes on the widget's HitTest code, in which the callers here take 1 to mean the client area.
int HitAtMouse(CGUIObject* widget) {
  int x = GUIState.mouseX, y = GUIState.mouseY;
  ToFrame(widget, &x, &y);
  return widget->HitTest(x, y);
}

// The caller says which area is being left, because the mouse may have moved on since
// hoverInClient was set. The event is queued before the slot runs, so it comes ahead of anything
// the slot posts.
void Leave(CGUIObject* widget, bool client) {
  if (client) {
    (void)PostWidgetEvent(widget, kEventMouseLeave, 0, 0);
    widget->MouseLeave();
  } else {
    (void)PostWidgetEvent(widget, kEventFrameMouseLeave, 0, 0);
    widget->FrameMouseLeave();
  }
}

// Sets hoverInClient to match the area entered, then reports the point in client coordinates for
// the client area and in frame coordinates otherwise.
void Enter(CGUIObject* widget) {
  int x = GUIState.mouseX, y = GUIState.mouseY;
  ToFrame(widget, &x, &y);
  if (widget->HitTest(x, y) == 1) {
    GUIState.hoverInClient = 1;
    FrameToClient(widget, &x, &y);
    (void)PostWidgetEvent(widget, kEventMouseEnter, PackGUIPoint(x, y), GUIState.mouseButtons);
    widget->MouseEnter(GUIState.mouseButtons, x, y);
  } else {
    GUIState.hoverInClient = 0;
    (void)PostWidgetEvent(widget, kEventFrameMouseEnter, PackGUIPoint(x, y), GUIState.mouseButtons);
    widget->FrameMouseEnter(GUIState.mouseButtons, x, y);
  }
}

void LoseFocus() {
  CGUIObject* old = GUIState.focus;
  if (!old) return;
  (void)PostWidgetEvent(old, kEventLostFocus, 0, 0);
  // Cleared before the slot runs, so LostFocus sees no focus and a focus it sets itself is not
  // wiped afterwards.
  GUIState.focus = nullptr;
  old->LostFocus();
}

// Focus on widget, remembered by its window level before its slot runs (the
// slot may destroy it).
void GiveFocus(CGUIObject* widget) {
  GUIState.focus = widget;
  (void)PostWidgetEvent(widget, kEventGotFocus, 0, 0);
  if (CGUIObject* level = NearestWindowLevel(widget)) level->m_rememberedFocus = widget;
  widget->GotFocus();
}

// After EnableWidget or ShowWidget switched a widget off.
void ApplyHideRules(CGUIObject* widget) {
  // Each rule reads the state afresh, because releasing the capture or moving the focus runs
  // callbacks that may change what the next rule has to look at.
  if (GUIState.capture && InSubtree(GUIState.capture, widget)) (void)ReleaseWidgetCapture();
  if (GUIState.focus && InSubtree(GUIState.focus, widget)) (void)SetWidgetFocus(nullptr);
  if (GUIState.activeWindow && InSubtree(GUIState.activeWindow, widget)) ActivateWindow(GUIState.desktop);
}

// All arguments are checked before anything is made. The widget is then registered and linked
// before its skin, text, rectangle and style are set, so those calls already find it live and in
// the tree. The created message comes last and may refuse the widget.
CGUIObject* CreateWidgetImpl(const char* typeName, int skin, const char* text, GUIWidgetFactory factory, int x,
                             int y, int width, int height, uint32_t style, CGUIObject* parent) {
  if (!GUIState.started) return SetGUIError(kGUINotStarted), nullptr;
  if (skin < 0 || skin >= kSkinSlots) return SetGUIError(kGUIBadSkin), nullptr;
  if (!typeName) return SetGUIError(kGUINoSuchType), nullptr;
  const bool fromFactory = SameNoCase(typeName, kFactoryTypeName);
  if (!parent) {
    parent = GUIState.desktop;
  } else {
    // A stale parent would be written into: only live widgets are parents.
    if (!IsWidgetRegistered(parent) && !IsDesktop(parent)) return SetGUIError(kGUINotRegistered), nullptr;
    // The limits on parents bind only the named types; a widget from a factory may sit under any
    // live widget.
    if (!fromFactory) {
      if (!TypeIs(parent, "WINDOW") && !TypeIs(parent, "FRAME")) return SetGUIError(kGUIBadParent), nullptr;
      // Any spelling: a WINDOW inside a FRAME would never be drawn or hit.
      if (SameNoCase(typeName, "WINDOW") && !TypeIs(parent, "WINDOW"))
        return SetGUIError(kGUIBadParent), nullptr;
    }
  }
  GUICallScope scope;
  CGUIObject* widget = nullptr;
  if (fromFactory) {
    // A missing factory, or one that leaves the pointer null, ends in kGUINoMemory below.
    if (factory) factory(&widget);
  } else {
    const WidgetType* type = nullptr;
    for (const WidgetType& t : kWidgetTypes)
      if (SameNoCase(typeName, t.name)) {
        type = &t;
        break;
      }
    if (!type || !type->make) return SetGUIError(kGUINoSuchType), nullptr;
    widget = type->make();
  }
  if (!widget) return SetGUIError(kGUINoMemory), nullptr;
  if (!RegisterWidget(widget)) {
    // Not linked or announced yet, so a plain delete is enough; from here on it has to go through
    // DestroyWidget.
    delete widget;
    return SetGUIError(kGUINoMemory), nullptr;
  }
  AppendChild(parent, widget);
  widget->m_skin = skin;
  widget->ApplySkin();
  if (!fromFactory) widget->SetText(text);
  widget->SetRect(x, y, width, height);
  widget->SetStyle(style);
  // A negative answer refuses the creation, and the widget then goes through the full teardown,
  // destroying message included.
  if (widget->HandleMessage(kMessageCreated, 0, 0) < 0) {
    (void)DestroyWidget(widget);
    return SetGUIError(kGUIWidgetRefused), nullptr;
  }
  // The handler may have destroyed the widget without refusing it, and the caller must not be
  // handed that pointer.
  if (!IsWidgetRegistered(widget)) return SetGUIError(kGUIWidgetRefused), nullptr;
  // The new widget may lie under a resting mouse, so hovering is worked out again, unless a
  // capture holds the mouse.
  if (!GUIState.capture) RerouteMouse();
  return widget;
}

}  // namespace

// ---- registry ---------------------------------------------------------------

int IsWidgetRegistered(const CGUIObject* widget) {
  // Compares addresses and never reads through the pointer, so it can be asked about a widget that
  // is already gone.
  if (!widget) return 0;
  const WidgetBucket& bucket = BucketOf(widget);
  for (int i = 0; i < bucket.count; ++i)
    if (bucket.widgets[i] == widget) return 1;
  return 0;
}

bool RegisterWidget(CGUIObject* widget) {
  if (IsWidgetRegistered(widget)) return true;
  WidgetBucket& bucket = BucketOf(widget);
  if (bucket.count == bucket.capacity) {
    const int capacity = bucket.capacity + kBucketGrowth;
    auto* grown = static_cast<CGUIObject**>(std::realloc(bucket.widgets, sizeof(CGUIObject*) * size_t(capacity)));
    // A failed realloc leaves the old array in place, and the bucket's fields are still unchanged,
    // so the registry keeps working.
    if (!grown) return false;
    bucket.widgets = grown;
    bucket.capacity = capacity;
  }
  bucket.widgets[bucket.count++] = widget;
  return true;
}

void UnregisterWidget(CGUIObject* widget) {
  WidgetBucket& bucket = BucketOf(widget);
  for (int i = 0; i < bucket.count; ++i)
    if (bucket.widgets[i] == widget) {
      // Closes the gap and keeps the order: removing index 1 of 5 moves three pointers, removing
      // the last moves none.
      std::memmove(&bucket.widgets[i], &bucket.widgets[i + 1], sizeof(CGUIObject*) * size_t(bucket.count - i - 1));
      --bucket.count;
      return;
    }
}

// Frees the bucket arrays, not the widgets in them. The emptied buckets can be filled again, since
// realloc accepts a null array.
void FreeWidgetRegistry() {
  for (WidgetBucket& bucket : GUIState.widgets) {
    std::free(bucket.widgets);
    bucket = WidgetBucket{};
  }
}

void FreeDoomedWidgets() {
  // In the order they were destroyed.
  CGUIObject* reversed = nullptr;
  // DestroyWidget pushes at the head, so the list runs newest first: C, B, A is turned into A, B,
  // C. Children finish before their parent and are therefore freed before it.
  while (CGUIObject* widget = GUIState.doomed) {
    GUIState.doomed = widget->m_nextDoomed;
    widget->m_nextDoomed = reversed;
    reversed = widget;
  }
  GUIState.doomed = reversed;
  while (CGUIObject* widget = GUIState.doomed) {
    // Taken off the list before the delete, so a destructor that comes back here does not meet the
    // same widget again.
    GUIState.doomed = widget->m_nextDoomed;
    delete widget;
  }
}

// ---- creation and destruction -------------------------------------------------

CGUIObject* CreateWidget(const char* typeName, int skin, const char* text, int x, int y, int width, int height,
                         uint32_t style, CGUIObject* parent) {
  // There is no factory to pass on, so the factory type name given here ends in kGUINoMemory.
  return CreateWidgetImpl(typeName, skin, text, nullptr, x, y, width, height, style, parent);
}

CGUIObject* CreateWidget(const char* typeName, int skin, GUIWidgetFactory factory, int x, int y, int width,
                         int height, uint32_t style, CGUIObject* parent) {
  // Under any other type name the factory is dropped, and the widget is made from the table with a
  // null text.
  if (!typeName || !SameNoCase(typeName, kFactoryTypeName))
    return CreateWidgetImpl(typeName, skin, nullptr, nullptr, x, y, width, height, style, parent);
  return CreateWidgetImpl(typeName, skin, nullptr, factory, x, y, width, height, style, parent);
}

// The widget stays registered while its message, children, capture, focus and activation are dealt
// with, so those steps can still use it as a live one. Only then is it unregistered, and freed or
// put on the doomed list.
int DestroyWidget(CGUIObject* widget) {
  // The DESKTOP and null are not registered; a widget already going is left
  // to the call that ends it.
  if (!IsWidgetRegistered(widget) || widget->m_dying) return SetGUIError(kGUINotRegistered);
  // Freed at once when only destructions are running (the program's own
  // call and the subtree it takes); otherwise toolkit code may still stand
  // on the widget, and its memory waits for the outermost call.
  const bool freeNow = GUIState.callDepth == GUIState.destroyDepth;
  // Goes up along with the call scope below, so the children destroyed inside find the two depths
  // in the same relation as their parent did.
  ++GUIState.destroyDepth;
  {
    GUICallScope scope;
    // Set before the message, so a handler that destroys the same widget again is turned away
    // instead of recursing.
    widget->m_dying = 1;
    (void)widget->HandleMessage(kMessageDestroying, 0, 0);
    // The first child is read anew each time, since callbacks may change the list. Every pass
    // takes one child out, destroyed or merely unlinked, so the loop ends.
    while (CGUIObject* child = widget->m_firstChild) {
      if (DestroyWidget(child) != 0) Unlink(child);  // a child already going
    }
    // Must come before Unlink, which cuts the parent link that this walk climbs.
    for (CGUIObject* level = widget; level; level = level->m_parent)
      if (level->m_rememberedFocus == widget) level->m_rememberedFocus = nullptr;
    if (GUIState.menuBarHoverWindow == widget) GUIState.menuBarHoverWindow = nullptr;
    if (GUIState.menuBarPopupWindow == widget) {
      CloseAllGUIMenus();
      GUIState.menuBarPopupWindow = nullptr;
    }
    if (GUIState.capture == widget) (void)ReleaseWidgetCapture();
    // The release runs slots and events that may capture the widget again, so the pointer is
    // cleared by force.
    if (GUIState.capture == widget) GUIState.capture = nullptr;
    // Out of the tree before the focus moves, so no search finds it again.
    Unlink(widget);
    // The focus moves to the frontmost child of the DESKTOP. SetWidgetFocus still sends the old
    // widget its lost focus event and slot on the way.
    if (GUIState.focus == widget) {
      (void)SetWidgetFocus(GUIState.desktop ? GUIState.desktop->m_firstChild : nullptr);
      if (GUIState.focus == widget) GUIState.focus = nullptr;
    }
    if (GUIState.activeWindow == widget) {
      // Cleared first, so ActivateWindow finds no previous window and sends this one no
      // deactivation event.
      GUIState.activeWindow = nullptr;
      if (GUIState.desktop) ActivateWindow(GUIState.desktop);
      // Activation may have stopped early or been turned back by a callback; the DESKTOP is then
      // set directly, without events.
      if (!GUIState.activeWindow || GUIState.activeWindow == widget) GUIState.activeWindow = GUIState.desktop;
    }
    if (GUIState.focus == widget) GUIState.focus = nullptr;
    if (GUIState.hovered == widget) GUIState.hovered = nullptr;
    // Comes after the steps that may still post to this widget, so no queued event keeps its
    // pointer.
    PurgeWidgetEvents(widget);
    UnregisterWidget(widget);
    if (GUIState.started && GUIState.desktop) RerouteMouse();
  }
  --GUIState.destroyDepth;
  if (freeNow) {
    delete widget;
  } else {
    // An outer call is still running and may hold the pointer, so the memory is only queued here.
    widget->m_nextDoomed = GUIState.doomed;
    GUIState.doomed = widget;
  }
  return SetGUIError(0);
}

int SetDefaultEventHandler(GUIEventHandler handler, void* user) {
  GUIState.defaultHandler = handler;
  GUIState.defaultUser = user;
  return SetGUIError(0);
}

int SetWidgetEventHandler(CGUIObject* widget, GUIEventHandler handler, void* user) {
  if (!IsLiveOrDesktop(widget)) return SetGUIError(kGUINotRegistered);
  widget->SetEventHandler(handler, user);
  return SetGUIError(0);
}

// ---- coordinates ----------------------------------------------------------------

int WidgetPointToClient(int* x, int* y, CGUIObject* widget) {
  if (!IsWidgetRegistered(widget)) return SetGUIError(kGUINotRegistered);
  ToFrame(widget, x, y);
  FrameToClient(widget, x, y);
  return SetGUIError(0);
}

int WidgetPointFromClient(int* x, int* y, CGUIObject* widget) {
  if (!IsWidgetRegistered(widget)) return SetGUIError(kGUINotRegistered);
  // The conversion is a pure shift, so sending (0,0) through it yields the negated offset. With
  // the client area at (112,88) that is (-112,-88), and subtracting it adds the offset to the
  // point.
  int dx = 0, dy = 0;
  (void)WidgetPointToClient(&dx, &dy, widget);
  *x -= dx;
  *y -= dy;
  return SetGUIError(0);
}

int WidgetPointToFrame(int* x, int* y, CGUIObject* widget) {
  if (!IsWidgetRegistered(widget)) return SetGUIError(kGUINotRegistered);
  ToFrame(widget, x, y);
  return SetGUIError(0);
}

int WidgetPointFromFrame(int* x, int* y, CGUIObject* widget) {
  if (!IsWidgetRegistered(widget)) return SetGUIError(kGUINotRegistered);
  // The same shift by the image of (0,0), here without the client origin.
  int dx = 0, dy = 0;
  ToFrame(widget, &dx, &dy);
  *x -= dx;
  *y -= dy;
  return SetGUIError(0);
}

int FramePointToClient(int* x, int* y, CGUIObject* widget) {
  if (!IsWidgetRegistered(widget)) return SetGUIError(kGUINotRegistered);
  FrameToClient(widget, x, y);
  return SetGUIError(0);
}

int ClientPointToFrame(int* x, int* y, CGUIObject* widget) {
  if (!IsWidgetRegistered(widget)) return SetGUIError(kGUINotRegistered);
  int client[4];
  widget->GetClientRect(client);
  *x += client[0];
  *y += client[1];
  return SetGUIError(0);
}

// ---- focus, activation, capture -------------------------------------------------

bool IsWindowLevel(CGUIObject* widget) {
  return widget && (TypeIs(widget, "WINDOW") || TypeIs(widget, "DESKTOP"));
}

CGUIObject* NearestWindowLevel(CGUIObject* widget) {
  // The search starts at the widget itself, so a WINDOW or the DESKTOP is its own level.
  for (CGUIObject* w = widget; w; w = w->m_parent)
    if (IsWindowLevel(w)) return w;
  return nullptr;
}

CGUIObject* FindModalChild(CGUIObject* widget) {
  // Looks at direct children only, front to back. Whether the window is shown is left to the
  // callers, which test it afterwards.
  for (CGUIObject* c = widget ? widget->m_firstChild : nullptr; c; c = c->m_next)
    if ((c->m_style & kStyleModal) && TypeIs(c, "WINDOW")) return c;
  return nullptr;
}

int SetWidgetFocus(CGUIObject* widget) {
  int error = 0;
  if (widget && !IsLiveOrDesktop(widget)) {
    // A stale widget is handled as a request for no focus: the old focus is still taken away and
    // the error reported at the end.
    error = kGUINotRegistered;
    widget = nullptr;
  }
  if (widget == GUIState.focus) return SetGUIError(error);
  GUICallScope scope;
  CloseAllGUIMenus();
  LoseFocus();
  if (!widget) return SetGUIError(error);
  for (;;) {
    CGUIObject* level = NearestWindowLevel(widget);
    ActivateWindow(level);
    // ActivateWindow may settle on a modal child or stop early, and its callbacks may destroy the
    // widget. The focus is then left as the activation set it.
    if (GUIState.activeWindow != level || !IsLiveOrDesktop(widget)) return SetGUIError(error);
    if (!ShownAndEnabledUpTo(widget, nullptr)) return SetGUIError(error);
    // A modal window directly under the widget takes the focus in its place. It is a window level
    // of its own, so another round activates it first.
    CGUIObject* modal = FindModalChild(widget);
    if (!modal) break;
    widget = modal;
  }
  // Activation may already have focused this very widget as the remembered one; a second loss and
  // gain would send needless events.
  if (GUIState.focus != widget) {
    LoseFocus();
    GiveFocus(widget);
  }
  return SetGUIError(error);
}

CGUIObject* GetWidgetFocus() {
  SetGUIError(0);
  return GUIState.focus;
}

// Goes down to the innermost modal child, tells the old and new windows, restores the focus and
// brings the window and its ancestors to the front. Callbacks run in between, so the state is
// tested again after each activation event.
void ActivateWindow(CGUIObject* window) {
  int error = 0;
  if (window && !IsLiveOrDesktop(window)) {
    error = kGUINotRegistered;
    window = nullptr;
  }
  // The active window is always a WINDOW or the DESKTOP, never none.
  if (!window) window = GUIState.desktop;
  if (!window) return (void)SetGUIError(error);
  GUICallScope scope;
  CloseAllGUIMenus();
  if (!IsWindowLevel(window)) return (void)SetGUIError(0);
  while (CGUIObject* modal = FindModalChild(window)) window = modal;
  if (!ShownAndEnabledUpTo(window, nullptr)) return (void)SetGUIError(error);
  if (window == GUIState.activeWindow) return (void)SetGUIError(error);
  CGUIObject* previous = GUIState.activeWindow;
  // Recorded before any event goes out, so a callback sees the new state, and a nested activation
  // shows up as a difference in the tests below.
  GUIState.activeWindow = window;
  if (previous && IsLiveOrDesktop(previous)) (void)DeliverWidgetEvent(previous, kEventActivation, 0, 0);
  // A callback may have destroyed the window or activated another.
  if (!IsLiveOrDesktop(window) || GUIState.activeWindow != window) return (void)SetGUIError(error);
  (void)DeliverWidgetEvent(window, kEventActivation, 1, 0);
  if (!IsLiveOrDesktop(window) || GUIState.activeWindow != window) return (void)SetGUIError(error);
  LoseFocus();
  CGUIObject* focus = window->m_rememberedFocus;
  // The remembered widget counts only if it is still live, inside this window, and shown and
  // enabled up to it; otherwise the first tab stop is used, or none.
  if (!focus || !IsWidgetRegistered(focus) || !ShownAndEnabledUpTo(focus, window)) focus = FindFirstFocusable(window);
  window->m_rememberedFocus = focus;
  if (focus) GiveFocus(focus);
  // Each level moves to the head of its own sibling list. If the focus slot destroyed the window,
  // Unlink has cleared its parent and nothing moves.
  for (CGUIObject* w = window; w; w = w->m_parent) MoveToFront(w);
  if (!GUIState.capture) RerouteMouse();
  SetGUIError(error);
}

CGUIObject* GetActiveGUIWindow() {
  SetGUIError(0);
  return GUIState.activeWindow;
}

CGUIObject* GetDesktopWidget() { return GUIState.desktop; }

// Moves the mouse between widgets as if the pointer had left one and entered the other. The
// capture is switched before the leave and enter calls, so their slots see the new owner.
int SetWidgetCapture(CGUIObject* widget) {
  if (widget && !IsLiveOrDesktop(widget)) return SetGUIError(kGUINotRegistered);
  if (widget == GUIState.capture) return SetGUIError(0);
  GUICallScope scope;
  CloseAllGUIMenus();
  CGUIObject* old = GUIState.capture;
  GUIState.capture = widget;
  if (widget) {
    if (old) {
      // While a capture is held, hoverInClient describes the captured widget, so it tells which
      // area is being left.
      Leave(old, GUIState.hoverInClient == 1);
    } else if (widget == GUIState.hovered) {
      // The mouse is already on this widget, so only the area is brought up to date and no leave
      // or enter is sent.
      GUIState.hoverInClient = HitAtMouse(widget) == 1;
      return SetGUIError(0);
    } else if (GUIState.hovered) {
      Leave(GUIState.hovered, HitAtMouse(GUIState.hovered) == 1);
    }
    Enter(widget);
  } else {
    // A null request without a capture returned above, so old is set here. If the mouse rests on
    // it, nothing is left or entered.
    if (old == GUIState.hovered) return SetGUIError(0);
    Leave(old, HitAtMouse(old) == 1);
    if (GUIState.hovered) Enter(GUIState.hovered);
  }
  return SetGUIError(0);
}

int ReleaseWidgetCapture() { return SetWidgetCapture(nullptr); }

CGUIObject* GetWidgetCapture() {
  SetGUIError(0);
  return GUIState.capture;
}

// Searches depth first in sibling order, testing a child before its own children. Hidden or
// disabled children are not searched any deeper.
CGUIObject* FindFirstFocusable(CGUIObject* widget) {
  for (CGUIObject* c = widget ? widget->m_firstChild : nullptr; c; c = c->m_next) {
    if (c->m_style & kStyleTabStop) return c;
    if (c->m_visible && c->m_enabled)
      if (CGUIObject* found = FindFirstFocusable(c)) return found;
  }
  return nullptr;
}

// Treats the siblings as a ring. With A, B and C where only B is no tab stop, forward from C gives
// A and backward from A wraps to C. With no other tab stop the walk comes back to the widget and
// the focus stays.
void FocusSibling(CGUIObject* widget, int direction) {
  if (!widget || widget != GUIState.focus || !widget->m_parent) return;
  CGUIObject* s = widget;
  do {
    if (direction < 0) {
      if (s->m_prev) {
        s = s->m_prev;
      } else {
        while (s->m_next) s = s->m_next;
      }
    } else {
      s = s->m_next ? s->m_next : widget->m_parent->m_firstChild;
    }
  } while (s != widget && !(s->m_style & kStyleTabStop));
  (void)SetWidgetFocus(s);
}

// ---- setters and getters -------------------------------------------------------

int EnableWidget(CGUIObject* widget, int on) {
  if (!IsWidgetRegistered(widget)) return SetGUIError(kGUINotRegistered);
  GUICallScope scope;
  // Brought to 0 or 1 before the comparison: 5 becomes 1 and matches a flag that is already on.
  on = on != 0;
  if (widget->m_enabled != on) widget->SetEnabled(on);
  // Applied even when the widget was off already, so capture, focus and activation found inside it
  // are still moved away.
  if (!on) ApplyHideRules(widget);
  if (!GUIState.capture) RerouteMouse();
  return SetGUIError(0);
}

// Answers the widget's own flag; a disabled parent does not show here.
int IsWidgetEnabled(CGUIObject* widget) { return IsWidgetRegistered(widget) ? widget->m_enabled : 0; }

int ShowWidget(CGUIObject* widget, int on) {
  if (!IsWidgetRegistered(widget)) return SetGUIError(kGUINotRegistered);
  GUICallScope scope;
  on = on != 0;
  if (widget->m_visible != on) widget->SetVisible(on);
  if (!on) ApplyHideRules(widget);
  // Showing or hiding changes what lies under a resting mouse, so hovering is worked out again
  // without waiting for a movement.
  if (!GUIState.capture) RerouteMouse();
  return SetGUIError(0);
}

int IsWidgetVisible(CGUIObject* widget) { return IsWidgetRegistered(widget) ? widget->m_visible : 0; }

int SetWidgetStyle(CGUIObject* widget, uint32_t style) {
  if (!IsWidgetRegistered(widget)) return SetGUIError(kGUINotRegistered);
  GUICallScope scope;
  if (widget->m_style != style) {
    // Menus close only when the style really changes; setting the same style again leaves them
    // open.
    CloseAllGUIMenus();
    widget->SetStyle(style);
  }
  return SetGUIError(0);
}

int SetWidgetOpacity(CGUIObject* widget, float opacity) {
  if (!IsWidgetRegistered(widget)) return SetGUIError(kGUINotRegistered);
  GUICallScope scope;
  if (widget->m_opacity != opacity) widget->SetOpacity(opacity);
  return SetGUIError(0);
}

float GetWidgetOpacity(CGUIObject* widget) { return IsWidgetRegistered(widget) ? widget->GetOpacity() : 0.0f; }

int SetWidgetText(CGUIObject* widget, const char* text) {
  if (!IsWidgetRegistered(widget)) return SetGUIError(kGUINotRegistered);
  GUICallScope scope;
  widget->SetText(text);
  return SetGUIError(0);
}

// A widget that is gone answers an empty string, not null, so the result can be read without a
// test.
const char* GetWidgetText(CGUIObject* widget) { return IsWidgetRegistered(widget) ? widget->GetText() : ""; }

int GetWidgetTextLength(CGUIObject* widget) { return IsWidgetRegistered(widget) ? widget->GetTextLength() : 0; }

int SetWidgetColours(CGUIObject* widget, const uint32_t colours[16]) {
  if (!IsWidgetRegistered(widget)) return SetGUIError(kGUINotRegistered);
  GUICallScope scope;
  widget->SetColours(colours);
  return SetGUIError(0);
}

const uint32_t* GetWidgetColours(CGUIObject* widget) {
  // Static, so the pointer handed out for a widget that is gone stays valid after the return.
  static const uint32_t kNone[16] = {};
  return IsWidgetRegistered(widget) ? widget->GetColours() : kNone;
}

int MoveWidget(CGUIObject* widget, int x, int y, int width, int height) {
  if (!IsWidgetRegistered(widget)) return SetGUIError(kGUINotRegistered);
  GUICallScope scope;
  CloseAllGUIMenus();
  widget->SetRect(x, y, width, height);
  if (!GUIState.capture) RerouteMouse();
  return SetGUIError(0);
}

int* GetWidgetRect(int out[4], CGUIObject* widget) {
  // Liveness is tested once, before any field is read; a widget that is gone gives four zeros.
  const bool live = IsWidgetRegistered(widget);
  out[0] = live ? widget->m_x : 0;
  out[1] = live ? widget->m_y : 0;
  out[2] = live ? widget->m_width : 0;
  out[3] = live ? widget->m_height : 0;
  return out;
}

int SendWidgetMessage(CGUIObject* widget, int32_t code, intptr_t a, intptr_t b) {
  if (!IsLiveOrDesktop(widget)) return SetGUIError(kGUINotRegistered);
  GUICallScope scope;
  // The widget's own answer is returned as it is, and no error is set here for a live widget.
  return widget->HandleMessage(code, a, b);
}

void RequestMouseUpdate() { GUIState.mouseUpdateRequested = 1; }

// Counts the steps up to the ancestor: a button in a frame in a window is 2 from the window. The
// same widget, a null widget and an unrelated ancestor all give 0.
int GetAncestorDepth(CGUIObject* ancestor, CGUIObject* widget) {
  if (!widget || widget == ancestor) return 0;
  int depth = 0;
  CGUIObject* w = widget;
  while (w && w != ancestor) {
    w = w->m_parent;
    ++depth;
  }
  return w ? depth : 0;
}

void RerouteMouse() {
  if (!GUIState.started && !GUIState.desktop) return;
  const int y = GUIState.mouseY;
  // The stored position is put one pixel off, so the dispatch of the real one differs from it
  // although the mouse rests: with y at 40, 39 is stored and 40 is sent.
  GUIState.mouseY = y - 1;
  DispatchMouse(GUIState.mouseButtons, GUIState.mouseX, y);
}
