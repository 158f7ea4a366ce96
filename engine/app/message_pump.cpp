// The message pump, busy wait, per-frame engine work and the screenshot name.
#include <cerrno>
#include <cstdio>
#include <string>

#include "engine/app/app.h"
#include "engine/app/app_state.h"
#include "engine/app/console.h"
#include "engine/app/main_window.h"
#include "engine/graphics/driver_table.h"
#include "engine/input/input.h"
#include "platform/crt.h"
#include "platform/drives.h"
#include "platform/files.h"

namespace {

constexpr int kMessagesPerPump = 100;
constexpr long kLastScreenshotNumber = 99998;

bool TakeAndDispatch(MSG* msg) {
  if (msg->message == WM_QUIT) {
    App.QuitReceived = 1;
    return false;
  }
  TranslateMessage(msg);
  DispatchMessageA(msg);
  return true;
}

}  // namespace

int PumpMessages() {
  if (App.QuitReceived) return 1;
  MSG msg;
  int handled = 0;
  while (handled < kMessagesPerPump && PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
    if (!TakeAndDispatch(&msg)) return 1;
    if (++handled == kMessagesPerPump) {
      MSG waiting;
      if (PeekMessageA(&waiting, nullptr, WM_ACTIVATE, WM_ACTIVATE, PM_NOREMOVE) ||
          PeekMessageA(&waiting, nullptr, WM_SIZE, WM_SIZE, PM_NOREMOVE))
        handled = 0;
    }
  }
  if (AppInfo.PauseWhenInactive && !App.ExitInProgress) {
    for (;;) {
      if (IsAppActive()) return 0;
      if (App.QuitReceived) return 1;
      WaitMessage();
      if (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE) && !TakeAndDispatch(&msg)) return 1;
      if (App.ExitInProgress) return 0;
    }
  }
  return 0;
}

void PumpMessagesOrExit() {
  if (PumpMessages()) CrtExit(App.ExitCode);
}

void DrainPaintMessages() {
  MSG msg;
  while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
    if (msg.message == WM_PAINT) {
      DispatchMessageA(&msg);
    } else if (msg.message == WM_QUIT) {
      App.QuitReceived = 1;
    }
  }
}

DWORD WaitMilliseconds(DWORD ms, int pump) {
  // Elapsed time as an unsigned difference, so neither the counter's wrap
  // nor a deadline past it ends the wait early.
  DWORD start = GetTickCount();
  DWORD now = start;
  for (;;) {
    if (pump) PumpMessagesOrExit();
    now = GetTickCount();
    if (DWORD(now - start) > ms) return now;
  }
}

void UpdateEngineFrame() {
  ConsoleKey(0);
  PollInputDevices();
  PopTypedChar();
}

void DrawConsoleFrame() { UpdateAndDrawConsole(); }

int GetConsoleLine(char* buffer, int size) {
  if (TakeConsoleLine(buffer, size) < 0) return 0;
  return buffer && size > 0 && buffer[0] ? 1 : 0;
}

int ReserveScreenshotName(char* name, int size) {
  for (long n = 1; n <= kLastScreenshotNumber; ++n) {
    int length = std::snprintf(name, size_t(size), "%sSCR%05ld.BMP", App.ModuleDirectory, n);
    if (length < 0 || length >= size) return 0;
    // Creating the file claims the name: an existing file, readable or not,
    // is never overwritten.
    if (FILE* f = HostCreateNewFile(name)) {
      std::fclose(f);
      return 1;
    }
    if (errno != EEXIST) return 0;  // the folder takes no files
  }
  return 0;
}

int SaveScreenshot() {
  char name[1024];
  if (!ReserveScreenshotName(name, sizeof name)) return 0;
  int result = GraphicsDriverTable.SaveScreenshot(name);
  if (result < 0) {
    // Nothing was written: give the name back.
    std::string host = HostPathFromWindows(name);
    std::remove(host.c_str());
  }
  return result;
}
