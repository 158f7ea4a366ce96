// The game's main function: for now it shows the window and pumps messages
// until the window is closed or Ctrl+Q is pressed.
#include "engine/core/app.h"
#include "engine/core/game_hooks.h"
#include "engine/core/main_window.h"

int GameMain() {
  // Opening graphics gives the window its size and shows it; until then the
  // game does it, so that the program has a window to close.
  HWND window = GetMainWindow();
  int width = GraphicsConfig.Width, height = GraphicsConfig.Height;
  SetWindowPos(window, HWND_TOP, (GetSystemMetrics(SM_CXSCREEN) - width) / 2,
               (GetSystemMetrics(SM_CYSCREEN) - height) / 2, width, height, SWP_SHOWWINDOW);
  for (;;) {
    WaitMessage();
    PumpMessagesOrExit();
  }
}
