// Layer I and Layer II frames, one subband object per subband below the
// frame's limit (mono, stereo or intensity stereo, by layer and mode):
// allocations, scale-factor selection, the checksum that skips a frame,
// scale factors, dequantisation and grouping, then the subband samples into
// the synthesis filters.
#pragma once

#include "engine/media/mpeg_header.h"
#include "engine/media/mpeg_stream.h"
#include "engine/media/mpeg_synthesis.h"
#include "engine/media/pcm_output.h"

enum class MPEGFrameResult { kDecoded, kChecksumFailed, kNoMemory };

// Decodes the frame whose header and data were just read (crc as
// CMPEGHeader::ReadHeader gave it). Single-channel streams use filter 0
// only; on a checksum failure nothing reaches the filters or the output,
// and WriteBuffer is not called. kNoMemory: a subband object could not be
// made.
[[nodiscard]] MPEGFrameResult DecodeLayerIFrame(CMPEGStream& stream, const CMPEGHeader& header, CMPEGCrc16* crc,
                                                CSynthesisFilter& filter0, CSynthesisFilter& filter1,
                                                CPCMOutput& output);
[[nodiscard]] MPEGFrameResult DecodeLayerIIFrame(CMPEGStream& stream, const CMPEGHeader& header, CMPEGCrc16* crc,
                                                 CSynthesisFilter& filter0, CSynthesisFilter& filter1,
                                                 CPCMOutput& output);
