// The game's setup and shut-down hooks. They keep the engine's defaults
// until the game's own configuration is built.
#include "engine/app/game_hooks.h"

#include "engine/app/command_line.h"

#include "resources/console_background.h"

void GameSetupGraphics(GraphicsConfigBlock*) {}
// "nosound" on the command line runs without sound effects and mixer.
void GameSetupSound(SoundConfigBlock* config) {
  if (FindCommandLineOption("nosound") >= 0) config->Effects = config->Mixer = 0;
}
void GameSetupInput(InputConfigBlock*) {}
void GameSetupReserved(ReservedConfigBlock*) {}
void GameSetupApplication(AppInfoBlock*) {}
// The resources are registered before anything looks one up.
void GamePreInit() { RegisterConsoleBackground(); }
void GameShutdown() {}
