// Frames per second of the DirectDraw primary: one 640 x 480 16-bit frame
// converted to 32 bits and presented through the window's texture (an
// unlock of a write lock, which shows without waiting for a refresh), and
// a full-screen blit with a source colour key onto the back buffer.
//
// Runs headless unless SDL_VIDEODRIVER says otherwise.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>

#include "bench/bench_window.h"
#include "platform/directdraw.h"
#include "platform/hostctl.h"
#include "platform/win32.h"

namespace {

struct Display {
  HWND window = nullptr;
  IDirectDraw7* dd = nullptr;
  IDirectDrawSurface7* primary = nullptr;
  IDirectDrawSurface7* back = nullptr;
  IDirectDrawSurface7* sprite = nullptr;

  Display() {
    window = MakeBenchWindow("PresentBench", false);
    ShowWindow(window, SW_SHOW);
    void* object = nullptr;
    GetDirectDrawEntry(LoadDirectDrawLibrary("DDRAW.DLL"), "DirectDrawCreateEx")(nullptr, &object, IID_IDirectDraw7,
                                                                                 nullptr);
    dd = static_cast<IDirectDraw7*>(object);
    dd->SetCooperativeLevel(window, DDSCL_FULLSCREEN | DDSCL_EXCLUSIVE);
    dd->SetDisplayMode(640, 480, 16, 0, 0);
    DDSURFACEDESC2 desc{};
    desc.dwSize = sizeof desc;
    desc.dwFlags = DDSD_CAPS | DDSD_BACKBUFFERCOUNT;
    desc.ddsCaps.dwCaps = DDSCAPS_PRIMARYSURFACE | DDSCAPS_FLIP | DDSCAPS_COMPLEX;
    desc.dwBackBufferCount = 1;
    dd->CreateSurface(&desc, &primary, nullptr);
    DDSCAPS2 caps{};
    caps.dwCaps = DDSCAPS_BACKBUFFER;
    primary->GetAttachedSurface(&caps, &back);
    desc = DDSURFACEDESC2{};
    desc.dwSize = sizeof desc;
    desc.dwFlags = DDSD_CAPS | DDSD_WIDTH | DDSD_HEIGHT;
    desc.dwWidth = 640;
    desc.dwHeight = 480;
    desc.ddsCaps.dwCaps = DDSCAPS_OFFSCREENPLAIN | DDSCAPS_SYSTEMMEMORY;
    dd->CreateSurface(&desc, &sprite, nullptr);
    // A sprite whose every fourth pixel is the key, as cut-out pictures are.
    sprite->Lock(nullptr, &desc, DDLOCK_WAIT | DDLOCK_WRITEONLY, nullptr);
    for (int y = 0; y < 480; ++y) {
      auto* row = reinterpret_cast<uint16_t*>(static_cast<uint8_t*>(desc.lpSurface) + y * desc.lPitch);
      for (int x = 0; x < 640; ++x) row[x] = (x & 3) == 0 ? 0xF81F : uint16_t(x * 37 + y * 11);
    }
    sprite->Unlock(nullptr);
    DDCOLORKEY key{0xF81F, 0xF81F};
    sprite->SetColorKey(DDCKEY_SRCBLT, &key);
  }
};

Display& TheDisplay() {
  static Display* d = new Display;
  return *d;
}

void BM_ConvertAndPresentFrame(benchmark::State& state) {
  Display& d = TheDisplay();
  DDSURFACEDESC2 desc{};
  desc.dwSize = sizeof desc;
  uint16_t value = 0;
  for (auto _ : state) {
    d.primary->Lock(nullptr, &desc, DDLOCK_WAIT | DDLOCK_WRITEONLY, nullptr);
    static_cast<uint16_t*>(desc.lpSurface)[0] = value++;
    d.primary->Unlock(nullptr);
  }
  state.counters["fps"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_ConvertAndPresentFrame)->Unit(benchmark::kMicrosecond);

void BM_KeyedFullScreenBlit(benchmark::State& state) {
  Display& d = TheDisplay();
  for (auto _ : state) d.back->Blt(nullptr, d.sprite, nullptr, DDBLT_KEYSRC | DDBLT_WAIT, nullptr);
  state.counters["fps"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_KeyedFullScreenBlit)->Unit(benchmark::kMicrosecond);

}  // namespace
