/*
 * Decodes MPEG audio to a PCM output, frame by frame. The file entry opens a stream and hands it
 * to the stream entry, which reads the first header to size the output, then enters the loop. Each
 * pass decodes the frame already held by the stream and ends by reading the next header, so a
 * header must have been read before the loop starts.
 */
#include "engine/media/mpeg_decode.h"

#include <new>

#include "engine/media/mpeg_layer12.h"
#include "engine/media/mpeg_layer3.h"
#include "engine/media/mpeg_synthesis.h"

MPEGDecodeResult RunMPEGFrameLoop(CMPEGStream& stream, CMPEGHeader& header, CPCMOutput& output,
                                  const MPEGLoopHooks& hooks, MPEGLoopCounts* counts) {
  // Stands in when the caller wants no counts; a caller's record is added to, not cleared.
  MPEGLoopCounts local;
  MPEGLoopCounts& n = counts ? *counts : local;
  // Made once outside the loop, so both filters carry their history across frames and layer
  // changes.
  CSynthesisFilter filter0(0, 32768.0f);
  CSynthesisFilter filter1(1, 32768.0f);
  const bool mono = header.Channels() == 1;
  std::unique_ptr<CLayerIIIDecoder> layer3;
  int previousLayer = 0;
  for (;;) {
    if (hooks.stopRequested && hooks.stopRequested()) {
      output.Stop();
      return kMPEGStopped;
    }
    // Called before the increment, so the first frame reports 0 with a fresh record.
    if (hooks.progress) hooks.progress(n.frames);
    ++n.frames;
    // previousLayer starts at 0, which no parsed layer equals, so the first frame always takes
    // this branch.
    if (header.Layer() != previousLayer) {
      if (header.Layer() == 3) {
        layer3.reset(new (std::nothrow) CLayerIIIDecoder(stream, header, filter0, filter1, output, mono));
        if (!layer3) return kMPEGNoDecoder;
        if (!layer3->Init()) return kMPEGDecoderNotReady;
      } else {
        layer3.reset();
      }
      previousLayer = header.Layer();
    }
    if (header.Layer() == 3) {
      // A Layer III frame that gives nothing raises neither decoded nor checksumFailed.
      if (layer3->Decode()) ++n.decoded;
    } else {
      CMPEGCrc16* frameCrc = header.ChecksumRegister();
      const MPEGFrameResult r = header.Layer() == 1
                                    ? DecodeLayerIFrame(stream, header, frameCrc, filter0, filter1, output)
                                    : DecodeLayerIIFrame(stream, header, frameCrc, filter0, filter1, output);
      if (r == MPEGFrameResult::kNoMemory) return kMPEGSubbandNoMemory;
      if (r == MPEGFrameResult::kDecoded)
        ++n.decoded;
      else
        ++n.checksumFailed;
    }
    // A failed read also ends the loop as finished, whether no sync or no whole frame was found.
    if (!header.ReadHeader(stream, nullptr)) return kMPEGFinished;
  }
}

MPEGDecodeResult DecodeMPEGStream(CMPEGStream& stream, const MPEGOutputMaker& makeOutput,
                                  std::unique_ptr<CPCMOutput>& output, MPEGLoopCounts* counts) {
  CMPEGHeader header;
  if (!header.ReadHeader(stream, nullptr)) return kMPEGNoHeader;
  output = makeOutput(header.Channels(), header.SampleRate());
  if (!output) return kMPEGNoMemory;
  return RunMPEGFrameLoop(stream, header, *output, {}, counts);
}

MPEGDecodeResult DecodeMPEGFile(const char* windowsPath, const MPEGOutputMaker& makeOutput,
                                std::unique_ptr<CPCMOutput>& output, MPEGLoopCounts* counts) {
  CMPEGStream stream;
  if (!stream.Open(windowsPath)) return kMPEGNotOpen;
  return DecodeMPEGStream(stream, makeOutput, output, counts);
}
