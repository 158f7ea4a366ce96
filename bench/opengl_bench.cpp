// The OpenGL driver on Mesa's software rasteriser (SDL's offscreen video
// driver, no display server): frames per second of one 2D scene beside the
// DirectDraw driver drawing the same scene in the same run, and a 1024 x
// 1024 mipmapped texture upload (our halving and eleven levels) beside bare
// glTexImage2D calls of the same levels.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <vector>

#include "bench/bench_window.h"
#include "engine/graphics/graphics.h"
#include "engine/graphics/image_table.h"
#include "engine/graphics/opengl/gl_driver.h"
#include "engine/graphics/opengl/gl_loader.h"
#include "platform/win32.h"

namespace {

void MakeWindow() { MakeBenchWindow("OpenGLBench", true); }

// 64 keyed 32 x 16 sprites over a cleared screen, then the flip.
struct Scene {
  ImageHandle sprite = 0;
  std::vector<uint8_t> pixels;

  bool Open(int kind) {
    MakeWindow();
    if (InitGraphics(kind, 640, 480, kind == kGraphicsOpenGL ? 32 : 16, 0) != 0) return false;
    GraphicsDriverTable.Begin2D();
    pixels.clear();
    for (int y = 0; y < 16; ++y)
      for (int x = 0; x < 32; ++x) {
        const bool key = (x + y) % 5 == 0;
        pixels.push_back(key ? 0xF8 : uint8_t(x * 8));
        pixels.push_back(key ? 0x00 : uint8_t(y * 16));
        pixels.push_back(key ? 0xF8 : 0x40);
      }
    sprite = GraphicsDriverTable.CreateImageFromPixels(pixels.data(), kGFXFormatRGB24, nullptr, 32, 16, 0, 0, 0);
    if (sprite <= 0) return false;
    return GraphicsDriverTable.SetImageColorKeyFromPixel(sprite, 0, 0) == 0;
  }
  void Draw() {
    GraphicsDriverTable.ClearScreen(0x00503020);
    for (int i = 0; i < 64; ++i)
      GraphicsDriverTable.DrawImage(sprite, (i * 97) % 640 - 8, (i * 53) % 480 - 4, 0, nullptr, 1.0f);
    GraphicsDriverTable.FlipScreen();
  }
  ~Scene() { ShutdownGraphics(); }
};

void RunScene(benchmark::State& state, int kind) {
  Scene scene;
  if (!scene.Open(kind)) {
    state.SkipWithError("the driver did not open");
    return;
  }
  for (auto _ : state) scene.Draw();
  state.counters["fps"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}

void BM_SceneDirectDraw(benchmark::State& state) { RunScene(state, kGraphicsDirectDraw); }
void BM_SceneOpenGL(benchmark::State& state) { RunScene(state, kGraphicsOpenGL); }
BENCHMARK(BM_SceneDirectDraw)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_SceneOpenGL)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_MipmappedUpload1024(benchmark::State& state) {
  Scene scene;
  if (!scene.Open(kGraphicsOpenGL)) {
    state.SkipWithError("the driver did not open");
    return;
  }
  ImageHandle image = GraphicsDriverTable.CreateImage(0xFF336699, 0, 1024, 1024, kImageLoadMipmaps, 0, 0);
  if (image <= 0) {
    state.SkipWithError("no image");
    return;
  }
  for (auto _ : state) {
    GraphicsDriverTable.UploadImageTexture(image, -1, 0, 0, 0);
    GLEntryPoints.glFinish();
  }
  GraphicsDriverTable.FreeImage(&image);
}
BENCHMARK(BM_MipmappedUpload1024)->Unit(benchmark::kMillisecond);

// The same eleven levels sent from buffers made beforehand: what OpenGL
// itself costs.
void BM_BareTexImageLevels1024(benchmark::State& state) {
  Scene scene;
  if (!scene.Open(kGraphicsOpenGL)) {
    state.SkipWithError("the driver did not open");
    return;
  }
  std::vector<uint8_t> texels(size_t(1024) * 1024 * 4, 0x66);
  GLuint name = 0;
  GLEntryPoints.glGenTextures(1, &name);
  GLExtensions.bindTexture(GL_TEXTURE_2D, name);
  GLEntryPoints.glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  for (auto _ : state) {
    int side = 1024;
    for (int level = 0; side >= 1; ++level, side /= 2)
      GLEntryPoints.glTexImage2D(GL_TEXTURE_2D, level, 4, side, side, 0, GL_RGBA, GL_UNSIGNED_BYTE, texels.data());
    GLEntryPoints.glFinish();
  }
  GLEntryPoints.glDeleteTextures(1, &name);
}
BENCHMARK(BM_BareTexImageLevels1024)->Unit(benchmark::kMillisecond);

}  // namespace
