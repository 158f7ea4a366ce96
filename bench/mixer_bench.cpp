// Mixing cost of the software sound mixer: 32 looping voices at rates other
// than the output's (so every one is resampled), with volume and pan, per
// second of 44.1 kHz stereo output. The goal is under 1% of one core, that
// is under 10 ms of mixing per second of sound.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "platform/directsound.h"
#include "platform/hostctl.h"

namespace {

void BM_Mix32ResampledVoicesPerSecond(benchmark::State& state) {
  HostResetDirectSound();
  HostSetAudioOutput(kHostAudioManual);
  IDirectSound8* ds = nullptr;
  DirectSoundCreate8Proc create = GetDirectSoundEntry(LoadDirectSoundLibrary("DSOUND.DLL"), "DirectSoundCreate8");
  if (!create || create(nullptr, &ds, nullptr) != DS_OK) {
    state.SkipWithError("no sound object");
    return;
  }
  std::vector<IDirectSoundBuffer*> voices;
  const DWORD rates[] = {11025, 22050, 32000, 48000};
  for (int v = 0; v < 32; ++v) {
    WAVEFORMATEX f = {};
    f.wFormatTag = WAVE_FORMAT_PCM;
    f.nChannels = WORD(1 + v % 2);
    f.wBitsPerSample = WORD(v % 3 ? 16 : 8);
    f.nSamplesPerSec = rates[v % 4];
    f.nBlockAlign = WORD(f.nChannels * f.wBitsPerSample / 8);
    f.nAvgBytesPerSec = f.nBlockAlign * f.nSamplesPerSec;
    DSBUFFERDESC d = {sizeof d, 0x101E2, f.nSamplesPerSec / 2 * f.nBlockAlign, 0, &f, {}};  // half a second
    IDirectSoundBuffer* b = nullptr;
    if (ds->CreateSoundBuffer(&d, &b, nullptr) != DS_OK) continue;
    void* p1 = nullptr;
    DWORD n1 = 0;
    if (b->Lock(0, 0, &p1, &n1, nullptr, nullptr, DSBLOCK_ENTIREBUFFER) == DS_OK) {
      auto* bytes = static_cast<uint8_t*>(p1);
      for (DWORD i = 0; i < n1; ++i) bytes[i] = uint8_t(128 + 100 * std::sin(i * 0.05));
      b->Unlock(p1, n1, nullptr, 0);
    }
    b->SetVolume(-300 * (v % 5));
    b->SetPan(500 * (v % 7) - 1500);
    b->SetFrequency(f.nSamplesPerSec + 37 * DWORD(v));
    b->Play(0, 0, DSBPLAY_LOOPING);
    voices.push_back(b);
  }
  std::vector<int16_t> out(2 * 1024);
  for (auto _ : state) {
    // One second of output in the SDL output's chunks.
    for (int frames = 0; frames < 44100; frames += 1024) HostRenderAudio(out.data(), 1024);
    benchmark::DoNotOptimize(out.data());
  }
  state.counters["voices"] = double(voices.size());
  for (IDirectSoundBuffer* b : voices) b->Release();
  ds->Release();
  HostResetDirectSound();
}
BENCHMARK(BM_Mix32ResampledVoicesPerSecond)->Unit(benchmark::kMillisecond);

}  // namespace
