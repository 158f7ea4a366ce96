/*
 * Makes one zero-size window with default message handling and hands it to graphics through a
 * callback that reads the shared benchWindow. Later calls return the same window, whatever their
 * arguments, until closing clears the pointer.
 */
#include "bench/bench_window.h"

#include <cstdlib>

#include "engine/graphics/graphics.h"

namespace {

LRESULT PlainProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  return DefWindowProcA(window, message, wParam, lParam);
}

HWND benchWindow = nullptr;
HWND GetBenchWindow() { return benchWindow; }

}  // namespace

HWND MakeBenchWindow(const char* className, bool offscreen) {
  if (benchWindow) return benchWindow;
  if (offscreen) {
    setenv("SDL_VIDEODRIVER", "offscreen", 1);
    setenv("LIBGL_ALWAYS_SOFTWARE", "1", 1);
  } else {
    setenv("SDL_VIDEODRIVER", "dummy", 0);
  }
  WNDCLASSEXA wc{};
  wc.cbSize = sizeof wc;
  wc.lpfnWndProc = PlainProc;
  wc.lpszClassName = className;
  RegisterClassExA(&wc);
  benchWindow = CreateWindowExA(0, className, "bench", 0, 0, 0, 0, 0, nullptr, nullptr, nullptr, nullptr);
  const GraphicsImports imports{GetBenchWindow, nullptr, nullptr};
  SetGraphicsImports(&imports);
  return benchWindow;
}

void CloseBenchWindow() {
  // The imports are withdrawn first, so graphics has no callback left that could hand out a
  // destroyed window.
  SetGraphicsImports(nullptr);
  if (benchWindow) DestroyWindow(benchWindow);
  benchWindow = nullptr;
}
