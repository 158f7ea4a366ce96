// Reads arbitrary bytes as MPEG audio: sync, headers, the three layers'
// decoders and the frame loop into a memory output; then seeks about the
// stream. Every sample must land inside the output's buffers.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>

#include "engine/media/mpeg_decode.h"
#include "engine/media/mpeg_header.h"
#include "engine/media/mpeg_stream.h"
#include "engine/media/pcm_output.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  {
    CMPEGStream stream;
    if (!stream.OpenMemory(data, size)) return 0;
    std::unique_ptr<CPCMOutput> output;
    MPEGLoopCounts counts;
    const MPEGDecodeResult r = DecodeMPEGStream(
        stream, [](int channels, int) { return std::make_unique<CMemoryPCMOutput>(channels, 1152, true); }, output,
        &counts);
    if (r == kMPEGFinished) {
      auto* memory = static_cast<CMemoryPCMOutput*>(output.get());
      // One buffer a decoded frame, none larger than a frame.
      if (memory->Buffers() != static_cast<size_t>(counts.decoded)) std::abort();
      if (memory->Samples().size() > static_cast<size_t>(counts.decoded) * 1152u * 2u) std::abort();
      if (memory->Unscaled().size() != memory->Samples().size()) std::abort();
    }
  }
  CMPEGStream stream;
  if (!stream.OpenMemory(data, size)) return 0;
  CMPEGHeader header;
  if (!header.ReadHeader(stream, nullptr)) return 0;
  for (int i = 0; i < 4 && header.ReadHeader(stream, nullptr); ++i) {
  }
  (void)header.TotalMs(stream);
  (void)header.MinFrameCount(stream);
  const int frames[] = {0, 2, 1, 7};
  for (int frame : frames) (void)header.SeekToFrame(stream, frame);
  return 0;
}
