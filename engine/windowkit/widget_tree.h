// The widget tree and the window-manager operations: creation through the
// factory, destruction, coordinate conversion, focus, activation and
// stacking, mouse capture, and the setters and getters of widgets.
//
// Rules of this interface:
// - Sibling lists run front to back: the first child is drawn last and hit
//   first. CreateWidget appends at the back; activation moves a window and
//   its ancestors to the front.
// - A WINDOW's x and y are screen coordinates; every other widget's are
//   relative to its parent's client corner.
// - Every operation that takes a widget checks that it is live (registered;
//   the DESKTOP is not registered and is tested for by pointer) and answers
//   kGUINotRegistered, or a neutral value for getters, when it is not.
//   SetWidgetFocus and ActivateWindow treat such a widget as null and then
//   report the error; ActivateWindow (null) activates the DESKTOP.
// - DestroyWidget takes the widget's subtree with it and moves every piece
//   of toolkit state off it first: its queued events, the focus, the
//   active window, the capture, the hovered widget, the menu-bar places and
//   every ancestor's remembered focus. Called from a callback while toolkit
//   code for the widget still runs, the widget is gone from the tree at once
//   and its memory is freed when the outermost toolkit call returns.
#pragma once

#include <cstdint>

#include "engine/windowkit/gui_object.h"

// A program's own widget class: the factory stores a new widget of it in
// the slot it receives (which starts empty), or leaves the slot empty.
typedef void (*GUIWidgetFactory)(CGUIObject** slot);

constexpr const char* kFactoryTypeName = "QZINTERNALNEWWINDOW";

// The new widget, or null with the last error set (kGUINotStarted,
// kGUIBadSkin, kGUINotRegistered for a parent that is not a live widget,
// kGUIBadParent, kGUINoSuchType, kGUINoMemory, kGUIWidgetRefused). Null as
// parent means the DESKTOP. The last error is unchanged on success.
[[nodiscard]] CGUIObject* CreateWidget(const char* typeName, int skin, const char* text, int x, int y, int width,
                                       int height, uint32_t style, CGUIObject* parent);
// typeName kFactoryTypeName with the program's factory.
[[nodiscard]] CGUIObject* CreateWidget(const char* typeName, int skin, GUIWidgetFactory factory, int x, int y,
                                       int width, int height, uint32_t style, CGUIObject* parent);
int DestroyWidget(CGUIObject* widget);
[[nodiscard]] int IsWidgetRegistered(const CGUIObject* widget);

int SetDefaultEventHandler(GUIEventHandler handler, void* user);
int SetWidgetEventHandler(CGUIObject* widget, GUIEventHandler handler, void* user);

// Each: 0, or kGUINotRegistered with the point unchanged.
int WidgetPointToClient(int* x, int* y, CGUIObject* widget);
int WidgetPointFromClient(int* x, int* y, CGUIObject* widget);
int WidgetPointToFrame(int* x, int* y, CGUIObject* widget);
int WidgetPointFromFrame(int* x, int* y, CGUIObject* widget);
int FramePointToClient(int* x, int* y, CGUIObject* widget);
int ClientPointToFrame(int* x, int* y, CGUIObject* widget);

int SetWidgetFocus(CGUIObject* widget);
[[nodiscard]] CGUIObject* GetWidgetFocus();
void ActivateWindow(CGUIObject* window);
[[nodiscard]] CGUIObject* GetActiveGUIWindow();
int SetWidgetCapture(CGUIObject* widget);
int ReleaseWidgetCapture();
[[nodiscard]] CGUIObject* GetWidgetCapture();
void FocusSibling(CGUIObject* widget, int direction);
[[nodiscard]] CGUIObject* FindFirstFocusable(CGUIObject* widget);

int EnableWidget(CGUIObject* widget, int on);
[[nodiscard]] int IsWidgetEnabled(CGUIObject* widget);
int ShowWidget(CGUIObject* widget, int on);
[[nodiscard]] int IsWidgetVisible(CGUIObject* widget);
int SetWidgetStyle(CGUIObject* widget, uint32_t style);
int SetWidgetOpacity(CGUIObject* widget, float opacity);
[[nodiscard]] float GetWidgetOpacity(CGUIObject* widget);
int SetWidgetText(CGUIObject* widget, const char* text);
[[nodiscard]] const char* GetWidgetText(CGUIObject* widget);
[[nodiscard]] int GetWidgetTextLength(CGUIObject* widget);
int SetWidgetColours(CGUIObject* widget, const uint32_t colours[16]);
[[nodiscard]] const uint32_t* GetWidgetColours(CGUIObject* widget);
int MoveWidget(CGUIObject* widget, int x, int y, int width, int height);
int* GetWidgetRect(int out[4], CGUIObject* widget);
// HandleMessage's answer (widget or the DESKTOP); kGUINotRegistered.
int SendWidgetMessage(CGUIObject* widget, int32_t code, intptr_t a, intptr_t b);

// The next ProcessGUIInput routes the mouse again.
void RequestMouseUpdate();
// Parent steps from widget up to ancestor; 0 when it is null, the ancestor
// itself or not below it.
[[nodiscard]] int GetAncestorDepth(CGUIObject* ancestor, CGUIObject* widget);

// ---- used by the toolkit's own modules ----

// Routes the mouse as if it had moved, so the widget under it is found again.
void RerouteMouse();
// "WINDOW" or "DESKTOP".
[[nodiscard]] bool IsWindowLevel(CGUIObject* widget);
// The nearest WINDOW or DESKTOP from widget upward, or null.
[[nodiscard]] CGUIObject* NearestWindowLevel(CGUIObject* widget);
// The first child WINDOW with the modal style, or null.
[[nodiscard]] CGUIObject* FindModalChild(CGUIObject* widget);
// Registry of live widgets; false when memory runs out.
[[nodiscard]] bool RegisterWidget(CGUIObject* widget);
void UnregisterWidget(CGUIObject* widget);
void FreeWidgetRegistry();
