/*
 * Keeps one test window in shared state that opening fills, the getters read and closing undoes.
 * The class is registered before the window is created and unregistered after it is destroyed. If
 * creation fails the class stays registered until CloseTestWindow runs.
 */
#include "tests/support/test_window.h"

#include "platform/hostctl.h"

namespace {

constexpr char kClassName[] = "RukaldoTestWindow";

struct TestWindowState {
  HWND window = nullptr;
  HINSTANCE instance = nullptr;
  bool classRegistered = false;
};

TestWindowState testWindow;

}  // namespace

bool OpenTestWindow(WNDPROC procedure) {
  TestWindowState& t = testWindow;
  t.instance = GetModuleHandleA(nullptr);
  WNDCLASSEXA wc{};
  wc.cbSize = sizeof wc;
  wc.lpfnWndProc = procedure ? procedure : DefWindowProcA;
  wc.hInstance = t.instance;
  wc.lpszClassName = kClassName;
  if (!RegisterClassExA(&wc)) return false;
  t.classRegistered = true;
  t.window = CreateWindowExA(WS_EX_CLIENTEDGE, kClassName, "Rukaldo test", 0, 0, 0, 0, 0, nullptr, nullptr,
                             t.instance, nullptr);
  return t.window != nullptr;
}

HWND GetTestWindow() { return testWindow.window; }

HINSTANCE GetTestInstance() { return testWindow.instance; }

void PumpTestMessages() {
  MSG msg;
  while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
    // Skipping rather than stopping lets messages queued behind it still be dispatched.
    if (msg.message == WM_QUIT) continue;
    TranslateMessage(&msg);
    DispatchMessageA(&msg);
  }
}

void CloseTestWindow() {
  TestWindowState& t = testWindow;
  if (t.window) {
    HWND window = t.window;
    // Cleared first, because DestroyWindow calls the window procedure, which then already gets
    // null from GetTestWindow.
    t.window = nullptr;
    DestroyWindow(window);
  }
  if (t.classRegistered) UnregisterClassA(kClassName, t.instance);
  t.classRegistered = false;
  MSG msg;
  // PeekMessage does not take WM_PAINT off the queue; it returns until the window is painted, so
  // dropping it would keep this loop running.
  while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE))
    if (msg.message == WM_PAINT) DispatchMessageA(&msg);
  HostResetDirectDraw();
}
