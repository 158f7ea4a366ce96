// The hooks through which the engine calls the game, in the order it calls
// them: the five setup hooks get blocks that already hold the engine's
// defaults; GamePreInit runs before the window exists; GameMain runs the
// game; GameShutdown runs from the exit path, whatever ended the program.
#pragma once

#include "engine/app/app.h"

void GameSetupGraphics(GraphicsConfigBlock* config);
void GameSetupSound(SoundConfigBlock* config);
void GameSetupInput(InputConfigBlock* config);
void GameSetupReserved(ReservedConfigBlock* config);
void GameSetupApplication(AppInfoBlock* config);
void GamePreInit();
int GameMain();
void GameShutdown();
