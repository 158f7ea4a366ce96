/*
 * Brings the engine's main window up inside the test process and takes it down again, graphics
 * before the window and the leftover state after both.
 */
#include "tests/support/engine_window.h"

#include "engine/app/app.h"
#include "engine/app/app_state.h"
#include "engine/app/main_window.h"
#include "engine/graphics/graphics.h"
#include "platform/hostctl.h"

bool OpenEngineWindow() {
  PreInitApplication(GetModuleHandleA(nullptr));
  if (!CreateMainWindow()) return false;
  App.StartingUp = 0;
  return true;
}

void CloseEngineWindow() {
  ShutdownGraphics();
  DestroyMainWindow();
  DrainPaintMessages();
  App.QuitReceived = 0;
  FreeMessageHookList();
  HostResetDirectDraw();
}
