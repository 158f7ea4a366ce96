// The toolkit's events, their queue, the per-pass input processing and the
// routing of the mouse and the keyboard to the widgets.
//
// Rules of this interface:
// - Widget events (kind 2) go to the widget's own callback when it has one,
//   else to the toolkit-wide one; toolkit events (kind 1) to the toolkit-wide
//   one. Negative codes are widget messages: delivered to HandleMessage and
//   shown to no callback.
// - Events are queued and delivered by ProcessGUIInput, at most 32 a pass;
//   those the event table marks "at once" are delivered by the call that
//   raises them. A widget's queued events go with it when it is destroyed,
//   so a later widget at the same address never receives them.
// - Mouse points in a are packed (PackGUIPoint, gui_object.h): client
//   coordinates for client events, frame coordinates for frame events.
// - The toolkit reads input through a GUIInputSource: the input module's
//   state unless a program or a test hands in its own.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/input/input.h"
#include "engine/windowkit/gui_object.h"

enum GUIEventKind : int { kGUIEventToolkit = 1, kGUIEventWidget = 2 };

enum GUIEventCode : int {
  kEventClick = 1,
  kEventDoubleClick = 2,
  kEventMouseDown = 3,
  kEventMouseUp = 4,
  kEventMouseEnter = 5,
  kEventMouseLeave = 6,
  kEventMouseMove = 7,
  kEventFrameMouseDown = 8,
  kEventFrameMouseUp = 9,
  kEventFrameMouseEnter = 10,
  kEventFrameMouseLeave = 11,
  kEventFrameMouseMove = 12,
  kEventKeyDown = 13,
  kEventKeyUp = 14,
  kEventKeyTyped = 15,
  kEventGotFocus = 16,
  kEventLostFocus = 17,
  kEventResized = 18,
  kEventMoved = 19,
  kEventStyleChanged = 20,
  kEventSizeLimits = 101,
  kEventCloseClicked = 102,
  kEventActivation = 103,
};

// ProcessGUIInput flags.
enum : uint32_t { kGUIInputSkipDispatch = 1 };

struct GUIInputSource {
  int (*GetMouseButtons)();
  int (*GetMouseX)();
  int (*GetMouseY)();
  int (*IsKeyChanged)(KeyCode code);
  int (*IsKeyDown)(KeyCode code);
  uint16_t (*GetLastKeyChar)();
};

// Keeps a copy; null returns to the input module's state.
void SetGUIInputSource(const GUIInputSource* source);

// 0, or kGUINotStarted.
int ProcessGUIInput(uint32_t flags);

// 1 queued, or -1 (no memory, or the widget is not a live one).
int PostWidgetEvent(CGUIObject* widget, int code, intptr_t a, intptr_t b);
int PostDefaultEvent(void* object, int code, intptr_t a, intptr_t b);
int QueueGUIEvent(int kind, void* object, int code, intptr_t a, intptr_t b);
// 1 and the oldest event, or -1 when the queue is empty.
int PopGUIEvent(int* kind, void** object, int* code, intptr_t* a, intptr_t* b);
// The callback's answer (0 without one); a negative code goes to the
// widget's HandleMessage and answers 0.
int DeliverWidgetEvent(CGUIObject* widget, int code, intptr_t a, intptr_t b);
int CallDefaultEventHandler(void* object, int code, intptr_t a, intptr_t b);
// Events waiting in the queue.
[[nodiscard]] int GetQueuedGUIEventCount();

void DispatchMouse(uint32_t buttons, int x, int y);
void DispatchKeys();

// The widget under a screen point: the WINDOW or DESKTOP hit, or the
// deepest enabled child; null when the window hit or the child is disabled.
[[nodiscard]] CGUIObject* WidgetFromPoint(int x, int y);
[[nodiscard]] CGUIObject* ChildWidgetFromPoint(CGUIObject* first, int x, int y, int originX, int originY);

struct WindowListEntry {
  CGUIObject* window;
  uint32_t flags;  // bit 0: it or an enclosing window is disabled
};
// Every WINDOW, front to back (those with style 0x100 first), then the
// DESKTOP with flag 0.
void BuildWindowList(std::vector<WindowListEntry>* out);

void AnimateWidgetTree(CGUIObject* first);
