// The MPEG frame loop of the music decode thread, over any CPCMOutput: one
// frame at a time, the Layer III decoder made and dropped as the layer
// changes, one WriteBuffer a decoded frame.
#pragma once

#include <functional>
#include <memory>

#include "engine/media/mpeg_header.h"
#include "engine/media/mpeg_stream.h"
#include "engine/media/pcm_output.h"

enum MPEGDecodeResult : int {
  kMPEGFinished = 0,        // the file ended
  kMPEGStopped = 1,         // the stop request was seen
  kMPEGNoMemory = -1,
  kMPEGNotOpen = -2,
  kMPEGNoHeader = -3,
  kMPEGNoDecoder = -11,     // the Layer III decoder could not be made
  kMPEGDecoderNotReady = -12,
  kMPEGSubbandNoMemory = -13,  // a Layer I or II subband object
};

struct MPEGLoopHooks {
  // Polled before each frame; true ends the loop with kMPEGStopped.
  std::function<bool()> stopRequested;
  // Given the frame counter before each frame (the decode thread's
  // progress word).
  std::function<void(int)> progress;
};

struct MPEGLoopCounts {
  int frames = 0;          // frames read
  int decoded = 0;         // frames that gave a buffer
  int checksumFailed = 0;  // Layer I and II frames skipped by their checksum
};

// Decodes from the frame just read by `header` (the caller read the first
// header to learn the channels) to the end of the stream.
[[nodiscard]] MPEGDecodeResult RunMPEGFrameLoop(CMPEGStream& stream, CMPEGHeader& header, CPCMOutput& output,
                                                const MPEGLoopHooks& hooks = {}, MPEGLoopCounts* counts = nullptr);

// Opens a file by its Windows-form path, reads its first header, makes the
// output with makeOutput (channels, sample rate) and runs the frame loop.
using MPEGOutputMaker = std::function<std::unique_ptr<CPCMOutput>(int channels, int rate)>;
[[nodiscard]] MPEGDecodeResult DecodeMPEGFile(const char* windowsPath, const MPEGOutputMaker& makeOutput,
                                              std::unique_ptr<CPCMOutput>& output, MPEGLoopCounts* counts = nullptr);
// The same over a stream opened by the caller (memory, fuzzing).
[[nodiscard]] MPEGDecodeResult DecodeMPEGStream(CMPEGStream& stream, const MPEGOutputMaker& makeOutput,
                                                std::unique_ptr<CPCMOutput>& output, MPEGLoopCounts* counts = nullptr);
