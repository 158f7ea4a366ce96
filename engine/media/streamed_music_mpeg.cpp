// The MPEG body of the decode thread: the file through the engine's frame
// loop into a device output, again from the start while looping.
#include <new>

#include "engine/media/mpeg_decode.h"
#include "engine/media/streamed_music.h"

PCMFrameSize MPEGFrameSize(const void* info, int channels) {
  const auto* header = static_cast<const CMPEGHeader*>(info);
  // From the samples per frame: 1152, 576 for Layer III at the lower rates,
  // 384 for Layer I (whose lower rates keep 384).
  return {channels * 2 * 32 * header->SamplesPerFrame(), header->SampleRate()};
}

int MPEGDecodeBody(DecodeContext& context) {
  std::unique_ptr<CPCMOutput> output;
  int outputChannels = 0, outputRate = 0;
  bool ready = false;
  for (;;) {
    std::unique_ptr<CMPEGStream> stream(new (std::nothrow) CMPEGStream);
    std::unique_ptr<CMPEGHeader> header(new (std::nothrow) CMPEGHeader);
    if (!stream || !header) return -1;
    if (!stream->Open(context.fileName.c_str())) return -2;
    if (!header->ReadHeader(*stream, nullptr)) return -3;
    // A loop keeps its output while the format stays, so the restart has
    // no gap; a new format gets a new output after the old one played out.
    if (!output || header->Channels() != outputChannels || header->SampleRate() != outputRate) {
      output.reset();
      output = context.MakeOutput(header.get(), header->Mode(), false, MPEGFrameSize);
      if (!output) return -6;
      if (!output->IsOpen()) return -7;
      outputChannels = header->Channels();
      outputRate = header->SampleRate();
      context.GiveVolume(*output);
    }
    if (!ready) {
      SetEvent(context.ready);
      ready = true;
    }
    MPEGLoopHooks hooks;
    CPCMOutput* out = output.get();
    hooks.stopRequested = [&context, out] {
      context.ApplyVolumeChange(*out);
      return context.StopRequested();
    };
    hooks.progress = [&context](int frames) { context.progress.store(frames, std::memory_order_relaxed); };
    const MPEGDecodeResult result = RunMPEGFrameLoop(*stream, *header, *output, hooks);
    if (result != kMPEGFinished) return result;
    if (!context.loop || context.StopRequested()) return 0;
  }
}
