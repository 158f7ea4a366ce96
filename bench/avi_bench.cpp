// 640 x 480 AVI frames decoded and drawn into a 16-bit surface per second:
// uncompressed 24-bit, and MJPG and Cinepak beside the system decoder's
// bare decode of the same frames, so the reader's and converter's share
// shows. Each is drawn from the default (32-bit) frames and from frames
// asked for in RGB565, which convert once, straight from the decoder's
// picture. The compressed ones come twice: on a test pattern whose
// background stays (Cinepak's decoder then rewrites little of its picture
// while the frame drawn is always whole), and with grain over it, so that
// every block changes from frame to frame as filmed pictures do. The files
// are made here by ffmpeg in the build folder, once a run.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
}

#include "bench/bench_window.h"
#include "platform/directdraw.h"
#include "platform/vfw.h"
#include "platform/win32.h"

namespace {

// The sources below make ten frames a second for one second, so a file holds frames 0 to 9, and
// both timed loops wrap with (n + 1) % kFrames, 9 going back to 0. A change to r or d in the
// source strings needs the same change here.
constexpr int kFrames = 10;

constexpr const char* kPattern = "testsrc2=s=640x480:r=10:d=1";
constexpr const char* kGrain = "testsrc2=s=640x480:r=10:d=1,noise=alls=10:allf=t";

// name is both the key under which MakeFile remembers the file and a part of the file's own name,
// so two fixtures that differ in codec or source must differ in name too, or the second is given
// the first one's file. codec is pasted into the command as ffmpeg output options.
struct Fixture {
  const char* name;
  const char* codec;
  const char* source;
};

// Runs ffmpeg the first time a name is asked for and answers from the map afterwards. A failure is
// remembered as an empty path, so ffmpeg is not tried again and the callers report the error
// instead.
std::string MakeFile(const Fixture& f) {
  static std::map<std::string, std::string> made;
  auto found = made.find(f.name);
  if (found != made.end()) return found->second;
  std::string path = std::string(RUKALDO_BINARY_DIR) + "/avi_bench_" + f.name + ".avi";
  // -y replaces the file an earlier run left behind. The codec options stand after the input,
  // since ffmpeg applies options to the file that follows them.
  std::string cmd = "ffmpeg -v error -y -f lavfi -i " + std::string(f.source) + " " + f.codec + " -an " + path +
                    " >/dev/null 2>&1";
  if (std::system(cmd.c_str()) != 0) path.clear();
  made[f.name] = path;
  return path;
}

// A 640 x 480 16-bit off-screen surface, made once.
IDirectDrawSurface7* BackBuffer() {
  // The static's initialiser runs once, so a failure is kept as well: later calls get the same
  // null and their benchmarks are skipped.
  static IDirectDrawSurface7* surface = [] {
    HWND window = MakeBenchWindow("AVIBench", false);
    void* object = nullptr;
    DirectDrawCreateExProc create = GetDirectDrawEntry(LoadDirectDrawLibrary("ddraw.dll"), "DirectDrawCreateEx");
    if (!create || create(nullptr, &object, IID_IDirectDraw7, nullptr) != DD_OK)
      return static_cast<IDirectDrawSurface7*>(nullptr);
    auto* dd = static_cast<IDirectDraw7*>(object);
    // Exclusive mode has to be taken before the display mode is set, and the mode before the
    // surface is made: the description below gives no pixel format, so the surface takes the
    // display's 16 bits.
    dd->SetCooperativeLevel(window, DDSCL_FULLSCREEN | DDSCL_EXCLUSIVE | DDSCL_NOWINDOWCHANGES);
    dd->SetDisplayMode(640, 480, 16, 0, 0);
    DDSURFACEDESC2 desc{};
    desc.dwSize = sizeof desc;
    desc.dwFlags = DDSD_CAPS | DDSD_WIDTH | DDSD_HEIGHT;
    desc.ddsCaps.dwCaps = DDSCAPS_OFFSCREENPLAIN | DDSCAPS_SYSTEMMEMORY;
    desc.dwWidth = 640;
    desc.dwHeight = 480;
    IDirectDrawSurface7* s = nullptr;
    return dd->CreateSurface(&desc, &s, nullptr) == DD_OK ? s : nullptr;
  }();
  return surface;
}

// One iteration is one frame fetched and drawn without scaling. Making the file and opening the
// stream, the frame decoder and the surface come before the loop and are not timed.
void DecodeAndDraw(benchmark::State& state, const Fixture& fixture, bool ask565) {
  std::string path = MakeFile(fixture);
  IDirectDrawSurface7* target = BackBuffer();
  PAVISTREAM stream = nullptr;
  // The tests stop at the first failure, so the stream is opened last and the early return has
  // nothing to release.
  if (path.empty() || !target ||
      AVIStreamOpenFromFileA(&stream, path.c_str(), streamtypeVIDEO, 0, OF_READ, nullptr) != AVIERR_OK) {
    state.SkipWithError("no file (ffmpeg), stream or surface");
    return;
  }
  // A BI_BITFIELDS header is followed directly in memory by its three colour masks, so both sit in
  // one struct: 40 bytes of header, then red in the top five bits, green in the middle six and
  // blue in the low five.
  struct {
    BITMAPINFOHEADER header{sizeof(BITMAPINFOHEADER), 0, 0, 1, 16, BI_BITFIELDS, 0, 0, 0, 0, 0};
    uint32_t masks[3] = {0xF800, 0x07E0, 0x001F};
  } wanted;
  PGETFRAME frames = AVIStreamGetFrameOpen(stream, ask565 ? &wanted.header : nullptr);
  if (!frames) {
    state.SkipWithError("no frame decoder");
    AVIStreamRelease(stream);
    return;
  }
  HDRAWDIB drawDib = DrawDibOpen();
  LONG n = 0;
  for (auto _ : state) {
    // The frame belongs to the frame decoder and holds good until the next fetch or the close, so
    // it is drawn at once and not freed here.
    auto* dib = static_cast<BITMAPINFOHEADER*>(AVIStreamGetFrame(frames, n));
    n = (n + 1) % kFrames;
    HDC dc = nullptr;
    // GetDC is tried after the frame is known to be there, so leaving the loop here holds no
    // device context.
    if (!dib || target->GetDC(&dc) != DD_OK) {
      state.SkipWithError("frame not decoded");
      break;
    }
    // The null bits pointer tells DrawDibDraw that the pixels follow the header in the same block,
    // as they do in a frame from AVIStreamGetFrame.
    DrawDibDraw(drawDib, dc, 0, 0, 640, 480, dib, nullptr, 0, 0, 640, 480, 0);
    // The surface stays locked while its device context is out, so it goes back within the
    // iteration or the next GetDC would fail.
    target->ReleaseDC(dc);
  }
  state.SetItemsProcessed(state.iterations());
  DrawDibClose(drawDib);
  (void)AVIStreamGetFrameClose(frames);
  // The stream goes last, after the frame decoder that reads from it has been closed.
  AVIStreamRelease(stream);
}

// The decoder alone on the same chunks, as a player without our layer would.
void BareDecode(benchmark::State& state, const Fixture& fixture, AVCodecID id) {
  std::string path = MakeFile(fixture);
  PAVISTREAM stream = nullptr;
  if (path.empty() ||
      AVIStreamOpenFromFileA(&stream, path.c_str(), streamtypeVIDEO, 0, OF_READ, nullptr) != AVIERR_OK) {
    state.SkipWithError("no file (ffmpeg)");
    return;
  }
  // All chunks are read into memory before the loop, so that file reading stays out of the time.
  std::vector<std::vector<uint8_t>> chunks(kFrames);
  for (LONG k = 0; k < kFrames; ++k) {
    LONG bytes = 0;
    // A read without a buffer just reports the chunk's size; the second read fetches the bytes.
    AVIStreamRead(stream, k, 1, nullptr, 0, &bytes, nullptr);
    chunks[size_t(k)].resize(size_t(bytes) + AV_INPUT_BUFFER_PADDING_SIZE);
    AVIStreamRead(stream, k, 1, chunks[size_t(k)].data(), bytes, &bytes, nullptr);
    // Cut back to the real length, because size() is what the packet is made from below: a chunk
    // of 5000 bytes must give a packet of 5000, without the padding.
    chunks[size_t(k)].resize(size_t(bytes));
  }
  AVIStreamRelease(stream);
  const AVCodec* decoder = avcodec_find_decoder(id);
  AVCodecContext* context = avcodec_alloc_context3(decoder);
  // The bare chunks come without the AVI header that states the picture size, so it is set by hand
  // before the decoder is opened.
  context->width = 640;
  context->height = 480;
  // One thread gives the cost on a single core; frame threading would also hold pictures back for
  // several packets.
  context->thread_count = 1;
  AVPacket* packet = av_packet_alloc();
  AVFrame* frame = av_frame_alloc();
  if (avcodec_open2(context, decoder, nullptr) < 0) {
    state.SkipWithError("decoder");
    return;
  }
  size_t n = 0;
  int64_t pictures = 0;
  for (auto _ : state) {
    av_new_packet(packet, int(chunks[n].size()));
    std::copy(chunks[n].begin(), chunks[n].end(), packet->data);
    n = (n + 1) % kFrames;
    avcodec_send_packet(context, packet);
    // The decoder keeps its own reference to the data if it needs it, so the packet can be emptied
    // and filled again in the next iteration.
    av_packet_unref(packet);
    // Takes every picture that is ready, since a decoder with output waiting may refuse the next
    // packet.
    while (avcodec_receive_frame(context, frame) == 0) {
      ++pictures;
      av_frame_unref(frame);
    }
  }
  state.SetItemsProcessed(state.iterations());
  // Pictures per iteration: 1 when every chunk gave its picture, less when some were refused,
  // which the unchecked send would not show. The max keeps the division from having a zero below.
  state.counters["pictures"] = double(pictures) / double(std::max<int64_t>(1, state.iterations()));
  av_frame_free(&frame);
  av_packet_free(&packet);
  avcodec_free_context(&context);
}

constexpr Fixture kRaw{"bgr24", "-c:v rawvideo -pix_fmt bgr24", kPattern};
constexpr Fixture kMjpeg{"mjpeg", "-c:v mjpeg -q:v 3", kPattern};
constexpr Fixture kCinepak{"cinepak", "-c:v cinepak", kPattern};
// The grain fixtures differ from the plain ones in source and name, so both files exist side by
// side.
constexpr Fixture kMjpegGrain{"mjpeg_grain", "-c:v mjpeg -q:v 3", kGrain};
constexpr Fixture kCinepakGrain{"cinepak_grain", "-c:v cinepak", kGrain};

void BM_Bgr24DecodeAndDraw(benchmark::State& state) { DecodeAndDraw(state, kRaw, false); }
void BM_Bgr24DecodeAndDraw565(benchmark::State& state) { DecodeAndDraw(state, kRaw, true); }
void BM_MjpegDecodeAndDraw(benchmark::State& state) { DecodeAndDraw(state, kMjpeg, false); }
void BM_MjpegDecodeAndDraw565(benchmark::State& state) { DecodeAndDraw(state, kMjpeg, true); }
// The codec id must match the fixture's codec, as the chunks go to that decoder without any check
// of what they hold.
void BM_MjpegBareDecode(benchmark::State& state) { BareDecode(state, kMjpeg, AV_CODEC_ID_MJPEG); }
void BM_CinepakDecodeAndDraw(benchmark::State& state) { DecodeAndDraw(state, kCinepak, false); }
void BM_CinepakDecodeAndDraw565(benchmark::State& state) { DecodeAndDraw(state, kCinepak, true); }
void BM_CinepakBareDecode(benchmark::State& state) { BareDecode(state, kCinepak, AV_CODEC_ID_CINEPAK); }
void BM_MjpegGrainDecodeAndDraw565(benchmark::State& state) { DecodeAndDraw(state, kMjpegGrain, true); }
void BM_MjpegGrainBareDecode(benchmark::State& state) { BareDecode(state, kMjpegGrain, AV_CODEC_ID_MJPEG); }
void BM_CinepakGrainDecodeAndDraw565(benchmark::State& state) { DecodeAndDraw(state, kCinepakGrain, true); }
void BM_CinepakGrainBareDecode(benchmark::State& state) { BareDecode(state, kCinepakGrain, AV_CODEC_ID_CINEPAK); }

BENCHMARK(BM_Bgr24DecodeAndDraw)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Bgr24DecodeAndDraw565)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MjpegDecodeAndDraw)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MjpegDecodeAndDraw565)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MjpegBareDecode)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CinepakDecodeAndDraw)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CinepakDecodeAndDraw565)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CinepakBareDecode)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MjpegGrainDecodeAndDraw565)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MjpegGrainBareDecode)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CinepakGrainDecodeAndDraw565)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CinepakGrainBareDecode)->Unit(benchmark::kMillisecond);

}  // namespace
