// One drawing of a 640 x 480 grid on the sample skin, scrolled to its top
// and to its last rows: 30 columns by 20000 rows with a text in every cell
// of the first eight columns (160000 records). The cells are found by
// bisection once a row, so the last rows cost what the top ones do (within
// 10%; the counter "rows" tells which rows were drawn).
//
// Runs headless unless SDL_VIDEODRIVER says otherwise; needs build/skin/SKIN.DAT.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "bench/bench_window.h"
#include "engine/graphics/graphics.h"
#include "engine/windowkit/gui.h"
#include "engine/windowkit/gui_draw.h"
#include "engine/windowkit/gui_grid.h"
#include "engine/windowkit/skin.h"
#include "engine/windowkit/widget_tree.h"
#include "platform/drives.h"

namespace {

constexpr int kColumns = 30, kRows = 20000, kFilledColumns = 8;

struct Scene {
  bool ready = false;
  CGUIGrid* grid = nullptr;

  Scene() {
    MakeBenchWindow("GridBench", false);
    if (InitGraphics(kGraphicsDirectDraw, 640, 480, 16, 0) != 0) return;
    if (InitGUI(0) != 0) return;
    const std::string skinPath = WindowsPathFromHost(RUKALDO_BINARY_DIR "/skin/SKIN.DAT");
    const int skin = LoadSkin(skinPath.c_str(), 0);
    if (skin < 0) return;
    grid = static_cast<CGUIGrid*>(CreateWidget("GRID", skin, "", 0, 0, 640, 480, 0, nullptr));
    if (!grid || grid->HandleMessage(kGridSetColumnCount, 0, kColumns) != 1 ||
        grid->HandleMessage(kGridSetRowCount, 0, kRows) != 1)
      return;
    char text[32];
    for (int r = 1; r <= kRows; ++r)
      for (int c = 1; c <= kFilledColumns; ++c) {
        std::snprintf(text, sizeof text, "%d:%d", r, c);
        if (grid->HandleMessage(kGridSetText, reinterpret_cast<intptr_t>(text), GridAddress(r, c)) != 1) return;
      }
    ready = true;
  }
  ~Scene() {
    ShutdownGUI();
    ShutdownGraphics();
    CloseBenchWindow();
  }
};

Scene& GetScene() {
  static Scene scene;
  return scene;
}

void DrawAt(benchmark::State& state, bool last) {
  Scene& scene = GetScene();
  if (!scene.ready) {
    state.SkipWithError("graphics, the toolkit, the skin or the grid did not open");
    return;
  }
  scene.grid->SetFirstVisible(true, last ? kRows : 0);
  for (auto _ : state) {
    int result = DrawGUI();
    benchmark::DoNotOptimize(result);
    if (result != 0) {
      state.SkipWithError("DrawGUI failed");
      return;
    }
  }
  state.counters["rows"] = scene.grid->GetFirstRow() + 1;
}

void BM_GridDrawnAtTheTop(benchmark::State& state) { DrawAt(state, false); }
void BM_GridDrawnAtItsLastRows(benchmark::State& state) { DrawAt(state, true); }

}  // namespace

BENCHMARK(BM_GridDrawnAtTheTop)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_GridDrawnAtItsLastRows)->Unit(benchmark::kMicrosecond);
