// A plain hidden window for the benchmarks that open a display, handed to
// graphics through its imports. offscreen asks for SDL's off-screen video
// driver with the software OpenGL rasteriser (for the OpenGL benchmarks).
#pragma once

void MakeBenchWindow(const char* className, bool offscreen);
