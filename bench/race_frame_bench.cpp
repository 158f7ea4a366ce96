// Whole race frames per second on one core, as the race screen draws them:
// the screen cleared, the projection of the logic step, the sky, the
// software road, the sprites, the player's vehicle and the head-up display
// (digit pictures, the speedometer, the goals' counts in the game's fonts),
// into the 640 x 480 x 16 back buffer of the DirectDraw driver, on each level
// of the sample data set with its own pictures. Presentation is left out:
// present_bench measures it. Goal: at least 1,000 frames a second on the
// busiest level.
//
// Runs headless unless SDL_VIDEODRIVER says otherwise; needs the sample data
// in the build's program folder.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "bench/bench_window.h"
#include "engine/app/app_state.h"
#include "engine/base/gfx_file.h"
#include "engine/graphics/driver_table.h"
#include "engine/graphics/graphics.h"
#include "engine/graphics/image_table.h"
#include "game/game_fonts.h"
#include "game/game_hooks.h"
#include "game/race/level_loader.h"
#include "game/race/opponents.h"
#include "game/race/race_data.h"
#include "game/race/race_hud.h"
#include "game/race/road_projection.h"
#include "platform/crt.h"
#include "platform/drives.h"

namespace {

const char* const kLevels[] = {"Nivel01", "Nivel02", "Nivel11", "Nivel21", "Nivel31"};

// The display, the image archive and the fonts, once for every level.
struct RaceDisplay {
  bool ready = false;
  CGFXFile gfx;

  RaceDisplay() {
    MakeBenchWindow("RaceFrameBench", false);
    if (InitGraphics(kGraphicsDirectDraw, 640, 480, 16, 0) != 0) return;
    const std::string program = std::string(RUKALDO_BINARY_DIR) + "/program";
    std::snprintf(App.ModuleDirectory, sizeof App.ModuleDirectory, "%s\\",
                  WindowsPathFromHost(program.c_str()).c_str());
    if (gfx.Open(WindowsPathFromHost((program + "/GFX/GFX.DAT").c_str()).c_str()) != 1) return;
    GraphicsArchive = &gfx;
    LoadGameFonts();
    ready = true;
  }
  ~RaceDisplay() {
    FreeGameFonts();
    GraphicsArchive = nullptr;
    ShutdownGraphics();
    CloseBenchWindow();
  }
};

// The level loaded as RunRace loads it, its pictures made.
bool LoadRaceLevel(const char* level) {
  CrtSrand(12345);
  ResetRaceState();
  LevelResult result;
  if (LoadLevel(level, result) != kLevelOk) return false;
  UpdateOpponentsSilently();
  while (CountDeferredImages(nullptr) > 0)
    if (LoadNextDeferredImage() < 0) return false;
  LoadRaceImages(1);
  return true;
}

void UnloadRaceLevel() {
  FreeTrack();
  (void)FreeAllImages();
}

void BM_WholeRaceFrame(benchmark::State& state) {
  static RaceDisplay display;
  const char* level = kLevels[state.range(0)];
  state.SetLabel(level);
  if (!display.ready || !LoadRaceLevel(level)) {
    state.SkipWithError("the display, the sample data or the level could not be made");
    return;
  }
  RaceHudView view;
  view.phase = 2;
  view.challengeResult = 1;
  view.bonusTicks = 600;  // the bonus message shows too
  view.bonusSeconds = 45;
  view.timeLeft = 5400;
  Race.speed = 130.0f;
  Race.position = 1;
  uint32_t tick = 100000;
  for (auto _ : state) {
    (void)GraphicsDriverTable.ClearScreen(0);
    UpdateRoadProjectionAt(tick);
    DrawRaceScene();
    view.speed = Race.speed;
    view.tickCount = tick;
    DrawRaceHud(view);
    // About full speed along the whole track, every picture of it in turn.
    Race.position = Race.position % (kTrackLoopSubSteps - 400) + 3;
    tick += 16;
    view.timeLeft = view.timeLeft > 0 ? view.timeLeft - 1 : 5400;
  }
  state.counters["frames_per_second"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
  UnloadRaceLevel();
}
BENCHMARK(BM_WholeRaceFrame)->DenseRange(0, 4)->ArgName("level")->Unit(benchmark::kMicrosecond)->UseRealTime();

}  // namespace
