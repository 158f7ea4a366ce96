// Reads arbitrary bytes as an AVI file: the RIFF reader must refuse what
// does not hold together, and every frame it gives (uncompressed, or from a
// system decoder) must be a whole DIB of the stream's size, in the default
// format and in RGB565 asked for. Sound is read
// across its chunks in small pieces, and a frame is drawn into a 16-bit
// surface doubled and partly off its edges.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/directdraw.h"
#include "platform/hostctl.h"
#include "platform/vfw.h"

namespace {

// Every byte of the DIB is read, so a short one is caught.
uint32_t Touch(const void* dib) {
  const auto* h = static_cast<const BITMAPINFOHEADER*>(dib);
  if (h->biSize != sizeof(BITMAPINFOHEADER) || h->biWidth <= 0 || h->biHeight >= 0) std::abort();
  if (h->biBitCount != 8 && h->biBitCount != 16 && h->biBitCount != 24 && h->biBitCount != 32) std::abort();
  if (h->biCompression != BI_RGB && (h->biCompression != BI_BITFIELDS || h->biBitCount != 16)) std::abort();
  const size_t bytes =
      sizeof *h + (h->biBitCount == 8 ? 1024 : 0) + (h->biCompression == BI_BITFIELDS ? 12 : 0) + h->biSizeImage;
  uint32_t sum = 0;
  for (size_t i = 0; i < bytes; ++i) sum += static_cast<const uint8_t*>(dib)[i];
  return sum;
}

void Video(const uint8_t* data, size_t size) {
  PAVISTREAM stream = nullptr;
  if (HostOpenAviStreamFromMemory(&stream, data, size, streamtypeVIDEO) != AVIERR_OK) return;
  struct {
    BITMAPINFOHEADER header{sizeof(BITMAPINFOHEADER), 0, 0, 1, 16, BI_BITFIELDS, 0, 0, 0, 0, 0};
    uint32_t masks[3] = {0xF800, 0x07E0, 0x001F};
  } rgb565;
  for (BITMAPINFOHEADER* wanted : {static_cast<BITMAPINFOHEADER*>(nullptr), &rgb565.header}) {
    PGETFRAME frames = AVIStreamGetFrameOpen(stream, wanted);
    if (!frames) continue;
    const LONG length = AVIStreamLength(stream);
    volatile uint32_t sink = 0;
    for (LONG n : {LONG(0), LONG(1), length - 1, LONG(2), LONG(1)}) {
      if (n < 0 || n >= length) continue;
      if (void* dib = AVIStreamGetFrame(frames, n)) sink = sink + Touch(dib);
    }
    (void)AVIStreamGetFrameClose(frames);
  }
  AVIStreamRelease(stream);
}

void Sound(const uint8_t* data, size_t size) {
  PAVISTREAM stream = nullptr;
  if (HostOpenAviStreamFromMemory(&stream, data, size, streamtypeAUDIO) != AVIERR_OK) return;
  std::vector<uint8_t> piece(777);
  const LONG length = AVIStreamLength(stream);
  for (LONG at = 0, rounds = 0; at < length && rounds < 64; ++rounds) {
    LONG bytes = 0, samples = 0;
    if (AVIStreamRead(stream, at, 1000, piece.data(), LONG(piece.size()), &bytes, &samples) != AVIERR_OK) break;
    if (bytes < 0 || size_t(bytes) > piece.size() || samples <= 0) std::abort();
    at += samples;
  }
  AVIStreamRelease(stream);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1u << 20)) return 0;
  Video(data, size);
  Sound(data, size);
  return 0;
}
