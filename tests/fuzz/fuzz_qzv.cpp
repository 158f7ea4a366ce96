// Opens arbitrary bytes as a QZV file and decodes what opens: a few frames
// in an order taken from the input, converted as the player draws them, and
// a few seconds of sound.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "engine/media/qzv_format.h"
#include "engine/media/qzv_frames.h"
#include "engine/media/qzv_sound.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const int want = data[0] % 3 + 1;  // video, sound or both
  const uint8_t* file = data + 1;
  const size_t fileSize = size - 1;
  CQZVFile qzv;
  if (qzv.OpenMemory(file, fileSize, want & 1, want & 2) != 0) return 0;
  const QZVHeader& h = qzv.Header();
  if (qzv.VideoEnabled() && uint64_t{h.width} * h.height <= 512 * 512) {
    CQZVFrameDecoder frames;
    if (frames.Open(&qzv) == 0) {
      std::vector<uint16_t> drawn(size_t{h.width} * h.height);
      const uint32_t count = h.frames;
      for (size_t i = 0; i < 8; ++i) {
        // The table holds at most 2^28 frames; count itself asks for black.
        const uint32_t f = fileSize > i ? file[fileSize - 1 - i] % (count + 1) : uint32_t(i);
        const bool shown = frames.DecodeVideoFrame(f);
        if (shown != (frames.LastDecodedFrame() == f)) std::abort();
        frames.ConvertTo565(qzv.Palette(), drawn.data(), h.width);
      }
    }
  }
  if (qzv.SoundEnabled()) {
    CQZVSoundDecoder sound;
    if (sound.Open(&qzv) == 0) {
      std::vector<uint8_t> second(sound.BytesPerSecond());
      for (uint32_t n = 0; n < 4 && n <= sound.Seconds(); ++n)
        if (sound.DecodeSecond(n, second.data()) > second.size()) std::abort();
    }
  }
  return 0;
}
