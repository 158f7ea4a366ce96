// A plain hidden window for the benchmarks that open a display, handed to
// graphics through its imports; made once a program. offscreen asks for
// SDL's off-screen video driver with the software OpenGL rasteriser (for the
// OpenGL benchmarks), else the dummy driver serves unless one is set.
#pragma once

#include "platform/win32.h"

HWND MakeBenchWindow(const char* className, bool offscreen);
// Graphics must be shut down first.
void CloseBenchWindow();
