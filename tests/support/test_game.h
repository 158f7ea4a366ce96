// Game hooks for tests that run the engine in the test process: each hook
// does what the test puts in TestGame, or nothing.
#pragma once

#include "engine/app/game_hooks.h"

struct TestGameHooks {
  void (*setupGraphics)(GraphicsConfigBlock*) = nullptr;
  void (*setupInput)(InputConfigBlock*) = nullptr;
  void (*setupApplication)(AppInfoBlock*) = nullptr;
  void (*shutdown)() = nullptr;
  int shutdownCalls = 0;
};

extern TestGameHooks TestGame;
