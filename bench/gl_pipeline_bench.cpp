// The OpenGL driver's 3D slots on Mesa's software rasteriser (SDL's
// offscreen video driver): triangles per second sent through the slots
// (primitive, colour, texture coordinate, AddVertex3f) beside the same
// immediate-mode calls made directly in the same run; and a full console of
// text per second on OpenGL beside DirectDraw.
#include <benchmark/benchmark.h>

#include <cstdlib>

#include "bench/bench_window.h"
#include "engine/app/console.h"
#include "engine/app/console_draw.h"
#include "engine/app/console_state.h"
#include "engine/graphics/graphics.h"
#include "engine/graphics/opengl/gl_driver.h"
#include "engine/graphics/opengl/gl_entry_points.h"
#include "engine/graphics/opengl/gl_loader.h"
#include "platform/win32.h"

namespace {

constexpr int kTriangles = 2000;

void MakeWindow() { MakeBenchWindow("GLPipelineBench", true); }

struct Display {
  bool open = false;
  explicit Display(int kind) {
    MakeWindow();
    open = InitGraphics(kind, 640, 480, kind == kGraphicsOpenGL ? 32 : 16, 0) == 0;
  }
  ~Display() { ShutdownGraphics(); }
};

// One-pixel triangles in front of the camera: the cost is in the calls.
float Coordinate(int i) { return float(i % 64) * 0.01f - 0.3f; }

void BM_TrianglesThroughTheSlots(benchmark::State& state) {
  Display display(kGraphicsOpenGL);
  if (!display.open) {
    state.SkipWithError("the driver did not open");
    return;
  }
  struct GraphicsDriverTable& t = GraphicsDriverTable;
  for (auto _ : state) {
    t.BeginPrimitive(4);
    for (int i = 0; i < kTriangles; ++i) {
      const float x = Coordinate(i), y = Coordinate(i / 64);
      t.SetColor4ub(uint8_t(i), 128, 64, 255);
      t.SetTexCoord(0, 0.0f, 0.0f);
      t.AddVertex3f(x, y, -5.0f);
      t.SetTexCoord(0, 1.0f, 0.0f);
      t.AddVertex3f(x + 0.01f, y, -5.0f);
      t.SetTexCoord(0, 0.0f, 1.0f);
      t.AddVertex3f(x, y + 0.01f, -5.0f);
    }
    t.EndPrimitive();
    GLEntryPoints.glFinish();
  }
  state.counters["triangles"] =
      benchmark::Counter(double(state.iterations()) * kTriangles, benchmark::Counter::kIsRate);
}

void BM_TrianglesDirect(benchmark::State& state) {
  Display display(kGraphicsOpenGL);
  if (!display.open) {
    state.SkipWithError("the driver did not open");
    return;
  }
  GLEntryPointTable& gl = GLEntryPoints;
  const GLenum unit = GLenum(GLExtensions.textureUnitBase);
  const bool units = GLExtensions.multiTexCoord2f != nullptr;
  auto texCoord = [&](float u, float v) { units ? GLExtensions.multiTexCoord2f(unit, u, v) : gl.glTexCoord2f(u, v); };
  for (auto _ : state) {
    gl.glBegin(GL_TRIANGLES);
    for (int i = 0; i < kTriangles; ++i) {
      const float x = Coordinate(i), y = Coordinate(i / 64);
      gl.glColor4ub(uint8_t(i), 128, 64, 255);
      texCoord(0.0f, 0.0f);
      gl.glVertex3f(x, y, -5.0f);
      texCoord(1.0f, 0.0f);
      gl.glVertex3f(x + 0.01f, y, -5.0f);
      texCoord(0.0f, 1.0f);
      gl.glVertex3f(x, y + 0.01f, -5.0f);
    }
    gl.glEnd();
    gl.glFinish();
  }
  state.counters["triangles"] =
      benchmark::Counter(double(state.iterations()) * kTriangles, benchmark::Counter::kIsRate);
}

// Thirteen rows of 80 characters, the separator and the edit line, over a
// cleared screen, then the flip.
void RunConsole(benchmark::State& state, int kind) {
  if (CreateConsole() != 0) {
    state.SkipWithError("no console");
    return;
  }
  {
    Display display(kind);
    if (!display.open || !UpdateConsoleMetrics()) {
      state.SkipWithError("the display did not open");
    } else {
      (void)SetConsoleOpen(1, 1);
      for (int row = 0; row < 13; ++row)
        ConsolePrintf("%s\n", "The quick brown fox jumps over the lazy dog 0123456789 +-*/ ABCDEFGHIJKLMNOPQRSTU");
      for (auto _ : state) {
        GraphicsDriverTable.ClearScreen(0);
        UpdateAndDrawConsole();
        GraphicsDriverTable.FlipScreen();
      }
      state.counters["consoles"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
    }
  }
  DestroyConsole();
}

void BM_ConsoleOpenGL(benchmark::State& state) { RunConsole(state, kGraphicsOpenGL); }
void BM_ConsoleDirectDraw(benchmark::State& state) { RunConsole(state, kGraphicsDirectDraw); }

}  // namespace

BENCHMARK(BM_TrianglesThroughTheSlots)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_TrianglesDirect)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ConsoleOpenGL)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ConsoleDirectDraw)->Unit(benchmark::kMillisecond);
