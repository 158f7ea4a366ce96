// The program's one window, its procedure, activation and the message pump
// that every screen loop calls once per pass.
#pragma once

#include <cstdint>

#include "platform/win32.h"

// 1 created; 0 failed, with ExitCode and ErrorText set.
[[nodiscard]] int CreateMainWindow();
void DestroyMainWindow();
LRESULT MainWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

[[nodiscard]] int IsAppActive();
void SetAppActive(int active, int minimised);

// 1 when WM_QUIT has been taken (now or earlier), else 0. Handles at most 100
// messages a call unless activation or size changes wait; freezes while the
// program is inactive when AppInfo.PauseWhenInactive is set.
int PumpMessages();
// PumpMessages, ending the process with ExitCode once WM_QUIT has come.
void PumpMessagesOrExit();
// Removes every pending message, dispatching only WM_PAINT.
void DrainPaintMessages();
// Waits ms milliseconds, pumping messages when pump is not 0; returns the
// last tick count read.
DWORD WaitMilliseconds(DWORD ms, int pump);
// The engine's work at each logic step of a game loop.
void UpdateEngineFrame();
// The console's drawing over a finished frame, before it is presented.
void DrawConsoleFrame();
// 1 when a line typed in the console was taken into the buffer.
[[nodiscard]] int GetConsoleLine(char* buffer, int size);
// Writes the next free "SCR%05ld.BMP" in the program folder; the graphics
// result, or 0 when no name is free.
int SaveScreenshot();
// The first free screenshot name, created empty so that no one else takes
// it; 1 found, 0 none.
[[nodiscard]] int ReserveScreenshotName(char* name, int size);
