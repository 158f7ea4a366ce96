// The game's setup and shut-down hooks. They keep the engine's defaults
// until the game's own configuration is built.
#include "engine/app/game_hooks.h"

#include "resources/console_background.h"

void GameSetupGraphics(GraphicsConfigBlock*) {}
void GameSetupSound(SoundConfigBlock*) {}
void GameSetupInput(InputConfigBlock*) {}
void GameSetupReserved(ReservedConfigBlock*) {}
void GameSetupApplication(AppInfoBlock*) {}
// The resources are registered before anything looks one up.
void GamePreInit() { RegisterConsoleBackground(); }
void GameShutdown() {}
