// MPEG audio decoding speed and memory, ours beside libmpg123 on the same
// file in the same run: a 3-minute 128 kbit/s stereo MP3 (made by sox and
// lame on first use and kept in the build folder), decoded to 16-bit PCM in
// memory. The goal is at least libmpg123's speed. The heap taken by one open
// stream (reader, header, filters, Layer III decoder after its first frame)
// is counted beside libmpg123's handle by the same allocator hooks.
#include <benchmark/benchmark.h>
#include <mpg123.h>

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "bench/heap_count.h"
#include "engine/media/mpeg_decode.h"
#include "engine/media/mpeg_header.h"
#include "engine/media/mpeg_layer3.h"
#include "engine/media/mpeg_stream.h"
#include "engine/media/mpeg_synthesis.h"
#include "engine/media/pcm_output.h"

namespace {

// Loads the whole MP3 once, making it first if it is not there. When the tools fail the vector is
// empty, and the benchmarks check for that and skip.
const std::vector<uint8_t>& TestFile() {
  static const std::vector<uint8_t> bytes = [] {
    const std::string dir = RUKALDO_BINARY_DIR "/bench-data";
    const std::string mp3 = dir + "/mpeg_3min_128k.mp3";
    std::ifstream probe(mp3, std::ios::binary);
    if (!probe) {
      const std::string wav = dir + "/mpeg_3min.wav";
      // Each step runs only if the one before succeeded, so the WAV is removed after lame has
      // finished with it. sox's -R keeps the noise the same whenever the file is made again.
      const std::string make = "mkdir -p '" + dir + "' && sox -R -n -r 44100 -c 2 -b 16 '" + wav +
                               "' synth 180 sine 100-8000 pinknoise vol 0.4 >/dev/null 2>&1 && lame --quiet -t "
                               "--cbr -b 128 '" + wav + "' '" + mp3 + "' && rm -f '" + wav + "'";
      if (std::system(make.c_str()) != 0) return std::vector<uint8_t>{};
    }
    std::ifstream in(mp3, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
  }();
  return bytes;
}

// Keeps the PCM in one preallocated block, as the device outputs do.
class BlockOutput final : public CPCMOutput {
 public:
  bool IsOpen() const override { return true; }
  // Samples are interleaved: with 1152 frames written and three samples pending on channel 1, the
  // next goes to (1152 + 3) * 2 + 1 = 2311. Past the end the sample is dropped, but the position
  // still moves on.
  void Append(int channel, int16_t sample) override {
    const size_t at = (frames_ + position_[channel]++) * 2 + static_cast<size_t>(channel);
    if (at < block_.size()) block_[at] = sample;
  }
  // Fills every second slot from the channel's position. Unlike Append, a batch that does not fit
  // is dropped whole and the position stays.
  void AppendSamples(int channel, const int16_t* samples, int n) override {
    size_t at = (frames_ + position_[channel]) * 2 + static_cast<size_t>(channel);
    if (at + 2 * static_cast<size_t>(n) > block_.size()) return;
    for (int i = 0; i < n; ++i, at += 2) block_[at] = samples[i];
    position_[channel] += static_cast<size_t>(n);
  }
  // Makes the pending samples part of the finished frames. Channel 0 alone sets the count, so both
  // channels must have received equally many by now.
  void WriteBuffer(int) override {
    frames_ += position_[0];
    position_[0] = position_[1] = 0;
  }
  void Stop() override {}
  size_t Frames() const { return frames_; }
  // Lets the next pass overwrite the same block. The channel positions are not touched;
  // WriteBuffer has to have cleared them.
  void Rewind() { frames_ = 0; }

 private:
  // Room for 200 seconds of stereo, 20 more than the test file lasts.
  std::vector<int16_t> block_ = std::vector<int16_t>(44100 * 2 * 200);
  size_t frames_ = 0;
  size_t position_[2] = {0, 0};
};

// One iteration opens and decodes the whole file with a new stream and header; the output block is
// made once, outside the loop, so its allocation is not timed.
void BM_DecodeOurs(benchmark::State& state) {
  const std::vector<uint8_t>& file = TestFile();
  if (file.empty()) {
    state.SkipWithError("sox and lame are needed");
    return;
  }
  BlockOutput output;
  for (auto _ : state) {
    output.Rewind();
    CMPEGStream stream;
    if (!stream.OpenMemory(file.data(), file.size())) break;
    CMPEGHeader header;
    if (!header.ReadHeader(stream, nullptr)) break;
    benchmark::DoNotOptimize(RunMPEGFrameLoop(stream, header, output));
  }
  // The value is for one pass, as Rewind clears the count, and the flag multiplies it by the
  // iterations before dividing by the time: 180 seconds decoded in 0.1 s shows as 1800.
  state.counters["audio_s_per_s"] = benchmark::Counter(static_cast<double>(output.Frames()) / 44100.0,
                                                       benchmark::Counter::kIsIterationInvariantRate);
}

void BM_DecodeLibmpg123(benchmark::State& state) {
  const std::vector<uint8_t>& file = TestFile();
  if (file.empty()) {
    state.SkipWithError("sox and lame are needed");
    return;
  }
  std::vector<unsigned char> pcm(44100 * 2 * 2 * 200);
  size_t frames = 0;
  for (auto _ : state) {
    mpg123_handle* h = mpg123_new(nullptr, nullptr);
    mpg123_param(h, MPG123_ADD_FLAGS, MPG123_QUIET, 0.0);
    // Without gapless trimming the encoder's delay and padding samples stay in the output and are
    // counted.
    mpg123_param(h, MPG123_REMOVE_FLAGS, MPG123_GAPLESS, 0.0);
    // All formats are cleared before the single wanted one is allowed, so the output can be
    // nothing but 44.1 kHz 16-bit stereo.
    mpg123_format_none(h);
    mpg123_format(h, 44100, MPG123_STEREO, MPG123_ENC_SIGNED_16);
    mpg123_open_feed(h);
    size_t done = 0;
    // The whole file goes in with this call; the loop then passes no input and drains what is
    // left.
    mpg123_decode(h, file.data(), file.size(), pcm.data(), pcm.size(), &done);
    size_t total = done;
    for (;;) {
      const int r = mpg123_decode(h, nullptr, 0, pcm.data() + total, pcm.size() - total, &done);
      total += done;
      // A new-format result is a notice about the stream, not its end, so draining goes on;
      // anything else but OK, such as a call for more input, ends it.
      if (r != MPG123_OK && r != MPG123_NEW_FORMAT) break;
    }
    // Four bytes a frame: two channels of 16 bits.
    frames = total / 4;
    mpg123_delete(h);
  }
  state.counters["audio_s_per_s"] =
      benchmark::Counter(static_cast<double>(frames) / 44100.0, benchmark::Counter::kIsIterationInvariantRate);
}

void BM_HeapPerOpenStream(benchmark::State& state) {
  const std::vector<uint8_t>& file = TestFile();
  if (file.empty()) {
    state.SkipWithError("sox and lame are needed");
    return;
  }
  int64_t ours = 0, theirs = 0;
  {
    // The decoder's tables are made once per process (some on the heap):
    // not counted as the stream's, whichever benchmarks run before.
    BlockOutput output;
    CMPEGStream stream;
    if (stream.OpenMemory(file.data(), file.size())) {
      CMPEGHeader header;
      (void)header.ReadHeader(stream, nullptr);
      CSynthesisFilter f0(0, 32768.0f), f1(1, 32768.0f);
      CLayerIIIDecoder decoder(stream, header, f0, f1, output, false);
      (void)decoder.Decode();
    }
  }
  for (auto _ : state) {
    // Made before counting starts, so its large block is left out of the figure.
    BlockOutput output;
    HeapBytesLive = 0;
    HeapCounting = true;
    {
      // The objects themselves are put on the heap so that their own size is counted, as that of
      // libmpg123's handle is.
      auto stream = std::make_unique<CMPEGStream>();
      (void)stream->OpenMemory(file.data(), file.size());
      auto header = std::make_unique<CMPEGHeader>();
      (void)header->ReadHeader(*stream, nullptr);
      auto f0 = std::make_unique<CSynthesisFilter>(0, 32768.0f);
      auto f1 = std::make_unique<CSynthesisFilter>(1, 32768.0f);
      auto decoder = std::make_unique<CLayerIIIDecoder>(*stream, *header, *f0, *f1, output, false);
      (void)decoder->Decode();
      // Read while everything is still alive; the closing brace frees it all.
      ours = HeapBytesLive.load();
    }
    // Starts again from zero for the other decoder, now that our objects are gone.
    HeapBytesLive = 0;
    {
      mpg123_handle* h = mpg123_new(nullptr, nullptr);
      mpg123_param(h, MPG123_ADD_FLAGS, MPG123_QUIET, 0.0);
      mpg123_open_feed(h);
      unsigned char pcm[4608 * 2];
      size_t done = 0;
      // A frame at 128 kbit/s and 44.1 kHz is about 417 bytes (144 * 128000 / 44100), so 2048
      // bytes are enough to get the decoder going.
      mpg123_decode(h, file.data(), 2048, pcm, sizeof(pcm), &done);
      theirs = HeapBytesLive.load();
      mpg123_delete(h);
    }
    HeapCounting = false;
  }
  state.counters["ours_bytes"] = static_cast<double>(ours);
  state.counters["libmpg123_bytes"] = static_cast<double>(theirs);
}

}  // namespace

BENCHMARK(BM_DecodeOurs)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DecodeLibmpg123)->Unit(benchmark::kMillisecond);
// It reports sizes, not time, so one pass is enough.
BENCHMARK(BM_HeapPerOpenStream)->Iterations(1);
