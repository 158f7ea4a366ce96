// One playing music stream: the heap it holds (decoder, output buffers) and
// its stack, and the decode thread's CPU time per second of music at real
// pace, MP3 beside Ogg Vorbis. The body runs on a thread of the benchmark's
// own, so its CPU clock is the decoder's and its output's alone; the mixer
// plays on the manual output at real pace from the benchmark's thread.
// Files: 3 s of a sweep with noise, made by sox, lame and oggenc in a folder
// under the temporary folder that is removed at the end.
#include <benchmark/benchmark.h>
#include <time.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "bench/heap_count.h"
#include "engine/media/decode_thread.h"
#include "engine/media/sound_bank.h"
#include "engine/media/streamed_music.h"
#include "platform/drives.h"
#include "platform/hostctl.h"

namespace {

constexpr double kSeconds = 3.0;

struct Files {
  Files() {
    const char* tmp = std::getenv("TMPDIR");
    folder = std::filesystem::path(tmp && *tmp ? tmp : "/tmp") / ("rukaldo-music-bench-" + std::to_string(getpid()));
    std::filesystem::create_directories(folder);
    const std::string wav = (folder / "signal.wav").string();
    const std::string make = "sox -n -r 44100 -c 2 -b 16 '" + wav +
                             "' synth 3 sine 100-8000 pinknoise vol 0.4 >/dev/null 2>&1 && lame --quiet -b 128 '" +
                             wav + "' '" + (folder / "music.mp3").string() + "' && oggenc --quiet -o '" +
                             (folder / "music.ogg").string() + "' '" + wav + "'";
    ok = std::system(make.c_str()) == 0;
  }
  ~Files() {
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
  }
  std::string Windows(const char* name) const { return WindowsPathFromHost((folder / name).string().c_str()); }
  std::filesystem::path folder;
  bool ok = false;
};

Files& TheFiles() {
  static Files files;
  return files;
}

double ThreadCpuSeconds() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

void PlayAtRealPace(benchmark::State& state, DecodeBody body, const char* name) {
  if (!TheFiles().ok) {
    state.SkipWithError("sox, lame and oggenc are needed");
    return;
  }
  HostSetAudioOutput(kHostAudioManual);
  if (InitSound() != 0) {
    state.SkipWithError("no sound bank");
    return;
  }
  const std::string path = TheFiles().Windows(name);
  double cpu = 0, peakBytes = 0;
  for (auto _ : state) {
    auto context = std::make_shared<DecodeContext>();
    context->fileName = path;
    context->device = GetSoundDevice();
    context->ready = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    context->stop = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    context->volumeEvent = CreateEventA(nullptr, FALSE, FALSE, nullptr);
    std::atomic<bool> done{false};
    double used = 0;
    HeapBytesLive = 0;
    HeapCounting = true;
    std::thread worker([&] {
      const double start = ThreadCpuSeconds();
      (void)body(*context);
      used = ThreadCpuSeconds() - start;
      done = true;
    });
    // Real pace: 1024 frames every 23.2 ms.
    std::vector<int16_t> chunk(2048);
    auto next = std::chrono::steady_clock::now();
    int64_t peak = 0;
    while (!done) {
      (void)HostRenderAudio(chunk.data(), 1024);
      peak = std::max<int64_t>(peak, HeapBytesLive.load());
      next += std::chrono::microseconds(1024 * 1000000LL / 44100);
      std::this_thread::sleep_until(next);
    }
    worker.join();
    HeapCounting = false;
    cpu += used;
    peakBytes = std::max(peakBytes, double(peak));
  }
  ShutdownSound();
  state.counters["cpu_ms_per_music_s"] = cpu * 1000.0 / (kSeconds * double(state.iterations()));
  state.counters["heap_bytes"] = peakBytes;
  state.counters["stack_bytes"] = double(CDecodeThread::kStackBytes);
}

void BM_MP3AtRealPace(benchmark::State& state) { PlayAtRealPace(state, MPEGDecodeBody, "music.mp3"); }
void BM_OggAtRealPace(benchmark::State& state) { PlayAtRealPace(state, OggVorbisDecodeBody, "music.ogg"); }

BENCHMARK(BM_MP3AtRealPace)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_OggAtRealPace)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
