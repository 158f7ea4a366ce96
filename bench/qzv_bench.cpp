// Theora 640 x 480 frames per second: decoded and converted into a 16-bit
// (RGB565) back buffer by the QZV player, beside libtheora's bare decode of
// the same packets in the same run.
//
// The video is made here with the QZV writer: a smooth colour field that
// drifts, with sharp-edged bars moving across it, at quality 48 with a key
// frame every 32 frames. The back buffer is memory handed to the player
// through the drawing imports, as the application layer hands in graphics.
#include <benchmark/benchmark.h>
#include <theora/theora.h>

#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>
#include <vector>

#include "engine/media/media_imports.h"
#include "engine/media/qzv_format.h"
#include "engine/media/qzv_player.h"
#include "platform/drives.h"
#include "tools/qzv_writer.h"

namespace {

using Bytes = std::vector<uint8_t>;
constexpr int kWidth = 640;
constexpr int kHeight = 480;
constexpr int kFrames = 48;

const Bytes& Video() {
  static const Bytes file = [] {
    QZVVideoInput v;
    v.width = kWidth;
    v.height = kHeight;
    v.bitsPerPixel = 24;
    v.framesPerSecond = 15;
    v.codec = kQZVVideoTheora;
    v.keyInterval = 32;
    v.theoraQuality = 48;
    for (int f = 0; f < kFrames; ++f) {
      Bytes p(size_t(kWidth) * kHeight * 3);
      for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) {
          uint8_t* o = &p[(size_t(y) * kWidth + x) * 3];
          const bool bar = ((x + f * 6) / 48 + y / 40) % 4 == 0;
          o[0] = bar ? 230 : uint8_t(128 + 100 * std::sin((x + f * 3) / 70.0));
          o[1] = bar ? 40 : uint8_t(128 + 100 * std::cos((y - f * 2) / 50.0));
          o[2] = uint8_t(40 + (x * 160) / kWidth);
        }
      v.frames.push_back(std::move(p));
    }
    Bytes out;
    if (BuildQZV(&v, nullptr, &out) != 0) out.clear();
    return out;
  }();
  return file;
}

// The video as a file in the temporary folder, removed with the object.
class VideoFile {
 public:
  VideoFile() {
    std::error_code error;
    host_ = std::filesystem::temp_directory_path(error) / ("rukaldo-qzv-bench-" + std::to_string(getpid()) + ".qzv");
    std::ofstream out(host_, std::ios::binary);
    out.write(reinterpret_cast<const char*>(Video().data()), std::streamsize(Video().size()));
    if (out.good()) windows_ = WindowsPathFromHost(host_.c_str());
  }
  ~VideoFile() {
    std::error_code error;
    std::filesystem::remove(host_, error);
  }
  // Empty when the file could not be written.
  const std::string& Path() const { return windows_; }

 private:
  std::filesystem::path host_;
  std::string windows_;
};

struct BackBuffer {
  std::vector<uint16_t> pixels = std::vector<uint16_t>(size_t(kWidth) * kHeight);
};
BackBuffer g_back;

int DisplayKind() { return 1; }
int BufferInfo(int, MediaImageInfo* out) {
  *out = {kWidth, kHeight, 16, 5, 11, 6, 5, 5, 0};
  return 0;
}
int LockBuffer(int, MediaImageLock* out) {
  *out = {kWidth, kHeight, g_back.pixels.data(), kWidth * 2};
  return 0;
}
int UnlockBuffer(int) { return 0; }

void BM_QZVPlayerTheoraTo565(benchmark::State& state) {
  const MediaDrawImports draw{DisplayKind, BufferInfo, LockBuffer, UnlockBuffer, nullptr, nullptr, nullptr};
  SetMediaDrawImports(&draw);
  const VideoFile file;
  CQZVPlayer player;
  if (Video().empty() || file.Path().empty() || !player.Open(file.Path().c_str(), 1, 0) ||
      !player.SetTarget(kMediaBackBuffer)) {
    state.SkipWithError("the video did not open");
    return;
  }
  int frame = 0;
  for (auto _ : state) {
    (void)player.Seek(frame);
    if (!player.Draw(0, 0, 0, 0)) state.SkipWithError("a frame was not drawn");
    benchmark::DoNotOptimize(g_back.pixels.data());
    frame = (frame + 1) % kFrames;
  }
  state.counters["frames/s"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
  player.Close();
  SetMediaDrawImports(nullptr);
}
BENCHMARK(BM_QZVPlayerTheoraTo565)->Unit(benchmark::kMillisecond);

// libtheora alone on the same packets: the floor the player stands on.
void BM_LibtheoraBareDecode(benchmark::State& state) {
  CQZVFile file;
  const Bytes& bytes = Video();
  if (bytes.empty() || file.OpenMemory(bytes.data(), bytes.size(), 1, 0) != 0) {
    state.SkipWithError("the video did not open");
    return;
  }
  std::vector<Bytes> records;
  for (const QZVFrameEntry& e : file.Frames()) {
    Bytes r(e.size);
    if (e.size && !file.ReadAt(e.offset, r.data(), e.size)) r.clear();
    records.push_back(std::move(r));
  }
  theora_info info;
  theora_comment comment;
  theora_state decoder;
  theora_info_init(&info);
  theora_comment_init(&comment);
  for (size_t i = 0; i < file.VideoHeaders().size(); ++i) {
    ogg_packet p{};
    p.packet = const_cast<uint8_t*>(file.VideoHeaders()[i].data());
    p.bytes = long(file.VideoHeaders()[i].size());
    p.b_o_s = i == 0;
    theora_decode_header(&info, &comment, &p);
  }
  theora_decode_init(&decoder, &info);
  size_t frame = 0;
  for (auto _ : state) {
    const Bytes& r = records[frame];
    if (r.size() >= kQZVPacketHeaderSize) {
      ogg_packet p{};
      p.packet = const_cast<uint8_t*>(r.data()) + kQZVPacketHeaderSize;
      p.bytes = long(QZVRead32(r.data()));
      p.granulepos = QZVRead32(r.data() + 4);
      p.packetno = QZVRead32(r.data() + 8);
      theora_decode_packetin(&decoder, &p);
      yuv_buffer yuv{};
      theora_decode_YUVout(&decoder, &yuv);
      benchmark::DoNotOptimize(yuv.y);
    }
    frame = (frame + 1) % records.size();
  }
  state.counters["frames/s"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
  theora_clear(&decoder);
  theora_comment_clear(&comment);
  theora_info_clear(&info);
}
BENCHMARK(BM_LibtheoraBareDecode)->Unit(benchmark::kMillisecond);

}  // namespace
