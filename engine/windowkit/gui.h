// The skinned window toolkit: its start and stop and its last error.
//
// A program that uses the toolkit opens graphics, calls InitGUI, loads a
// skin (skin.h), creates widgets (widget_tree.h), and then once per frame
// calls ProcessGUIInput (gui_events.h) and DrawGUI (gui_draw.h). The game
// never starts it: the engine's shut-down calls ShutdownGUI, which then
// only notes kGUINotStarted. Everything runs on the frame loop's thread.
#pragma once

#include "engine/windowkit/gui_errors.h"
#include "engine/windowkit/gui_object.h"

// 0, or kGUIAlreadyStarted, kGUIGraphicsNotOpen, kGUINoMemory or
// kGUIWidgetRefused; a failure leaves the toolkit stopped with nothing
// allocated.
[[nodiscard]] int InitGUI(int reserved);
// Destroys every widget, menu and skin; the outcome is the last error.
void ShutdownGUI();
[[nodiscard]] int GetGUIError();
// The DESKTOP root widget, or null while stopped.
[[nodiscard]] CGUIObject* GetDesktopWidget();
