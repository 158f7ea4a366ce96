// A window over the platform alone, in place of the program's main window
// for the tests of the libraries below the application layer. It is made as
// start-up makes the main window (0 x 0, a client edge, no style), and the
// tests hand it to graphics and input through their imports.
#pragma once

#include "platform/win32.h"

// A window of a class of its own whose procedure is the one given
// (DefWindowProcA when null); false when it was not created.
bool OpenTestWindow(WNDPROC procedure = nullptr);
// The window while it is open, else null; fits the GetWindow imports.
HWND GetTestWindow();
// The instance the window was made for; fits input's GetInstance import.
HINSTANCE GetTestInstance();
// Dispatches every pending message, as the program's pump does; a WM_QUIT
// is dropped.
void PumpTestMessages();
// Destroys the window and its class, removes every pending message
// (dispatching only WM_PAINT) and resets the display's test controls.
void CloseTestWindow();
