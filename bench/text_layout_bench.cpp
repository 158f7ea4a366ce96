// Time per layout of 64 KiB of text: words of 1 to 12 letters, blanks, a
// tab now and then and a line break every few hundred bytes, in a fixed-width
// font loaded on the open DirectDraw driver; wrapped at 400 pixels, with and
// without a selection across the middle, and unwrapped. Beside them, the
// position and hit queries at the end of the same text on one line.
//
// Runs headless unless SDL_VIDEODRIVER says otherwise.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench/bench_window.h"
#include "engine/graphics/fonts.h"
#include "engine/graphics/graphics.h"
#include "engine/windowkit/text_layout.h"
#include "tools/font_writer.h"

namespace {

constexpr size_t kTextSize = 64 * 1024;

struct Scene {
  bool ready = false;
  FontHandle font = -1;
  std::string text;

  Scene() {
    MakeBenchWindow("TextLayoutBench", false);
    if (InitGraphics(kGraphicsDirectDraw, 640, 480, 16, 0) != 0) return;

    FontDescription description;
    description.height = 10;
    for (int c = 32; c < 127; c++) {
      uint32_t width = c == ' ' ? 4 : 6;
      description.glyphs.push_back({uint8_t(c), width, std::vector<uint8_t>(size_t(width) * 10, 1)});
    }
    std::vector<uint8_t> bytes;
    if (BuildFont(description, &bytes) != 0) return;
    font = LoadFontFromMemory(bytes.data(), bytes.size(), 0);
    if (font < 0) return;

    uint32_t seed = 12345;
    auto next = [&seed]() {
      seed = seed * 1103515245u + 12345u;
      return (seed >> 16) & 0x7FFF;
    };
    while (text.size() < kTextSize) {
      size_t letters = 1 + next() % 12;
      for (size_t i = 0; i < letters; i++) text += char('a' + next() % 26);
      uint32_t gap = next() % 64;
      text += gap == 0 ? '\n' : gap == 1 ? '\t' : ' ';
    }
    text.resize(kTextSize);
    ready = true;
  }
  ~Scene() {
    if (font > 0) (void)FreeFont(&font);
    ShutdownGraphics();
    CloseBenchWindow();
  }
};

Scene& GetScene() {
  static Scene scene;
  return scene;
}

void LayOut(benchmark::State& state, int wrapWidth, bool selection) {
  Scene& scene = GetScene();
  if (!scene.ready) {
    state.SkipWithError("graphics or the font did not open");
    return;
  }
  TextLayoutProps props;
  props.text = scene.text.c_str();
  props.font = scene.font;
  props.wrapWidth = wrapWidth;
  props.tabStops[0] = 64;
  props.tabStops[1] = 128;
  if (selection) {
    props.selStart = int(kTextSize / 4);
    props.selEnd = int(kTextSize * 3 / 4);
  }
  CTextLayout layout;
  if (layout.SetProperties(props, kTextLayoutSetAll, 0) != kTextLayoutDone) {
    state.SkipWithError("properties refused");
    return;
  }
  for (auto _ : state) {
    int result = layout.Layout();
    benchmark::DoNotOptimize(result);
    if (result != kTextLayoutDone) {
      state.SkipWithError("layout failed");
      return;
    }
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kTextSize));
  state.counters["lines"] = layout.GetLineCount();
}

// The caret's query in a single-line box holding the whole text: the last
// character's position and the character under the pointer there.
void BM_QueriesAtTheEndOf64KiBLine(benchmark::State& state) {
  Scene& scene = GetScene();
  if (!scene.ready) {
    state.SkipWithError("graphics or the font did not open");
    return;
  }
  std::string line = scene.text;
  for (char& c : line)
    if (c == '\n') c = ' ';
  TextLayoutProps props;
  props.text = line.c_str();
  props.font = scene.font;
  CTextLayout layout;
  if (layout.SetProperties(props, kTextLayoutSetAll, 1) != kTextLayoutDone) {
    state.SkipWithError("layout failed");
    return;
  }
  const int last = int(line.size()) - 1;
  for (auto _ : state) {
    int x = 0, y = 0, height = 0;
    int found = layout.GetCharPosition(last, &x, &y, &height);
    const char* hit = layout.HitTest(x, y);
    benchmark::DoNotOptimize(found);
    benchmark::DoNotOptimize(hit);
  }
}

void BM_LayOut64KiBWrapped(benchmark::State& state) { LayOut(state, 400, false); }
void BM_LayOut64KiBWrappedWithSelection(benchmark::State& state) { LayOut(state, 400, true); }
void BM_LayOut64KiBUnwrapped(benchmark::State& state) { LayOut(state, kTextLayoutUnlimitedWidth, false); }

BENCHMARK(BM_LayOut64KiBWrapped)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_LayOut64KiBWrappedWithSelection)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_LayOut64KiBUnwrapped)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_QueriesAtTheEndOf64KiBLine)->Unit(benchmark::kMicrosecond);

}  // namespace
