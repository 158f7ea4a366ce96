// The toolkit's one state record, shared by the toolkit's modules (start and
// stop, skins, the widget tree, events and dispatch, drawing). Not for use
// outside engine/windowkit: programs ask the operations in the other headers.
//
// Lifetimes: a widget that DestroyWidget ends is unlinked and unregistered
// at once. Its memory is freed at once when nothing but destructions is
// running; inside any other toolkit call (a slot, a callback it raised) it
// waits until the outermost call returns (GUICallScope), so toolkit code
// still standing on it never touches freed memory.
#pragma once

#include <cstdint>

#include "engine/windowkit/gui_object.h"
#include "engine/windowkit/skin.h"

class CGUIMENU;

struct GUIEvent {
  int32_t kind;  // 1 toolkit event, 2 widget event
  void* object;
  int32_t code;
  intptr_t a, b;
};

struct GUIEventQueue {
  int32_t count, capacity;
  int32_t first;  // index of the oldest event
  GUIEvent* events;
};

struct WidgetBucket {
  int32_t count, capacity;
  CGUIObject** widgets;
};

struct MenuBucket {
  int32_t count, capacity;
  CGUIMENU** menus;
};

constexpr int kWidgetBuckets = 256;
constexpr int kMenuBuckets = 4;
constexpr int kOpenMenuPlaces = 6;

struct GUIStateRecord {
  int32_t started;
  int32_t reserved;
  int32_t lastError;
  uint32_t mouseButtons;
  int32_t mouseX, mouseY;
  CGUIObject* desktop;
  CGUIObject* activeWindow;
  CGUIObject* focus;
  CGUIObject* hovered;
  CGUIObject* capture;
  int32_t hoverInClient;
  CGUIMENU* menuUnderMouse;
  CGUIObject* menuBarHoverWindow;
  int32_t menuBarHoverItem;
  uint32_t menuBarHoverTick;
  CGUIMENU* openMenus[kOpenMenuPlaces];
  CGUIObject* menuBarPopupWindow;
  int32_t menuBarPopupItem;
  int32_t mouseUpdateRequested;
  GUIEventHandler defaultHandler;
  void* defaultUser;
  int32_t caretX, caretY, caretHeight, caretSkin;
  SkinRecord* skins;  // kSkinSlots records while started
  WidgetBucket widgets[kWidgetBuckets];
  MenuBucket menus[kMenuBuckets];
  GUIEventQueue events;
  // Depth of the toolkit calls now running, and the widgets waiting to be
  // freed when the outermost returns.
  int32_t callDepth;
  int32_t destroyDepth;  // of those, the DestroyWidget calls
  CGUIObject* doomed;
};

extern GUIStateRecord GUIState;

// Stores code as the last error and gives it back.
int SetGUIError(int code);

// Frees the widgets waiting in GUIState.doomed.
void FreeDoomedWidgets();

// Held by every toolkit operation that runs widget code.
class GUICallScope {
 public:
  GUICallScope() { ++GUIState.callDepth; }
  ~GUICallScope() {
    if (--GUIState.callDepth == 0 && GUIState.doomed) FreeDoomedWidgets();
  }
  GUICallScope(const GUICallScope&) = delete;
  GUICallScope& operator=(const GUICallScope&) = delete;
};

// Closes every open popup menu. The popup menus live in their own module;
// with none open this does nothing.
void CloseAllGUIMenus();

// Releases the four skin slots (their fonts and pictures only while
// graphics is open: closing graphics has freed them already).
void ReleaseAllSkins();

// The queue's side of destruction and shut-down (gui_events.cpp).
void PurgeWidgetEvents(const CGUIObject* widget);
void FreeGUIEventQueue();
