/*
 * Forwards the engine's hooks to the function pointers in TestGame when they are set; the
 * remaining hooks do nothing.
 */
#include "tests/support/test_game.h"

TestGameHooks TestGame;

void GameSetupGraphics(GraphicsConfigBlock* c) {
  if (TestGame.setupGraphics) TestGame.setupGraphics(c);
}
void GameSetupSound(SoundConfigBlock*) {}
void GameSetupInput(InputConfigBlock* c) {
  if (TestGame.setupInput) TestGame.setupInput(c);
}
void GameSetupReserved(ReservedConfigBlock*) {}
void GameSetupApplication(AppInfoBlock* c) {
  if (TestGame.setupApplication) TestGame.setupApplication(c);
}
void GamePreInit() {}
int GameMain() { return 0; }
void GameShutdown() {
  // Counted before the handler runs, and also when none is set.
  ++TestGame.shutdownCalls;
  if (TestGame.shutdown) TestGame.shutdown();
}
