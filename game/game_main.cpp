// The game's main function: for now it pumps messages until the window is
// closed or Ctrl+Q is pressed. Opening graphics gave the window its size and
// showed it.
#include "engine/app/app.h"
#include "engine/app/game_hooks.h"
#include "engine/app/main_window.h"

int GameMain() {
  for (;;) {
    WaitMessage();
    PumpMessagesOrExit();
  }
}
