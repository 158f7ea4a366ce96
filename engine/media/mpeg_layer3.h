// Layer III: side information, the bit reservoir, scale factors, Huffman
// decoding, requantisation, stereo processing, reordering, alias reduction
// and the hybrid filterbank, into the shared synthesis filters.
#pragma once

#include <cstdint>
#include <memory>

#include "engine/media/mpeg_header.h"
#include "engine/media/mpeg_stream.h"
#include "engine/media/mpeg_synthesis.h"
#include "engine/media/pcm_output.h"

class CLayerIIIDecoder {
 public:
  CLayerIIIDecoder(CMPEGStream& stream, CMPEGHeader& header, CSynthesisFilter& filter0, CSynthesisFilter& filter1,
                   CPCMOutput& output, bool singleChannel);
  ~CLayerIIIDecoder();
  [[nodiscard]] bool Init() const { return true; }
  // Decodes the frame just read; false when it gave no output.
  [[nodiscard]] bool Decode() { return false; }
  void ResetForSeek() {}

 private:
  CMPEGStream& stream_;
  CMPEGHeader& header_;
  CSynthesisFilter& filter0_;
  CSynthesisFilter& filter1_;
  CPCMOutput& output_;
  bool mono_;
};
