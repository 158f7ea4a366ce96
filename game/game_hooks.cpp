// The game's setup and shut-down hooks. They keep the engine's defaults
// until the game's own configuration is built.
#include "engine/core/game_hooks.h"

void GameSetupGraphics(GraphicsConfigBlock*) {}
void GameSetupSound(SoundConfigBlock*) {}
void GameSetupInput(InputConfigBlock*) {}
void GameSetupReserved(ReservedConfigBlock*) {}
void GameSetupApplication(AppInfoBlock*) {}
void GamePreInit() {}
void GameShutdown() {}
