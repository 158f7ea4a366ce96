// Layer III: side information, the bit reservoir, scale factors, Huffman
// decoding, requantisation, stereo processing, reordering, alias reduction
// and the hybrid filterbank, into the shared synthesis filters.
#pragma once

#include <cstdint>
#include <memory>

#include "engine/media/mpeg_header.h"
#include "engine/media/mpeg_huffman.h"
#include "engine/media/mpeg_stream.h"
#include "engine/media/mpeg_synthesis.h"
#include "engine/media/pcm_output.h"

struct MPEGGranuleInfo {
  int part23Length = 0;
  int bigValues = 0;
  int globalGain = 0;
  int scalefacCompress = 0;
  int windowSwitching = 0;
  int blockType = 0;
  int mixedBlock = 0;
  int tableSelect[3] = {};
  int subblockGain[3] = {};
  int region0Count = 0;
  int region1Count = 0;
  int preflag = 0;
  int scalefacScale = 0;
  int count1Table = 0;
};

struct MPEGScaleFactors {
  int longBands[22] = {};
  int shortBands[13][3] = {};
};

// The decoder's working blocks, made once by the constructor.
struct MPEGLayer3Work;

class CLayerIIIDecoder {
 public:
  CLayerIIIDecoder(CMPEGStream& stream, CMPEGHeader& header, CSynthesisFilter& filter0, CSynthesisFilter& filter1,
                   CPCMOutput& output, bool singleChannel);
  ~CLayerIIIDecoder();
  CLayerIIIDecoder(const CLayerIIIDecoder&) = delete;
  CLayerIIIDecoder& operator=(const CLayerIIIDecoder&) = delete;

  // The reservoir and the work area exist.
  [[nodiscard]] bool Init() const { return reservoir_ && work_; }
  // Decodes the frame just read; false when it gave no output (its main
  // data begin before the data kept).
  [[nodiscard]] bool Decode();
  // Forgets the reservoir and the overlap.
  void ResetForSeek();

 private:
  void ReadSideInfo();
  void ReadScaleFactorsMPEG1(int gr, int ch);
  void ReadScaleFactorsLSF(int ch);
  void DecodeHuffman(int gr, int ch, int64_t part23End);
  void Requantise(int gr, int ch);
  void Stereo(int gr);
  void Hybrid(int gr, int ch);

  CMPEGStream& stream_;
  CMPEGHeader& header_;
  CSynthesisFilter* filters_[2];
  CPCMOutput& output_;
  int channels_;
  int granules_;
  int bandTable_;  // 0..2 LSF, 3..5 MPEG-1, by sampling frequency
  std::unique_ptr<CBitReservoir> reservoir_;
  std::unique_ptr<MPEGLayer3Work> work_;
  int mainDataBegin_ = 0;
  int scfsi_[2][4] = {};
  MPEGGranuleInfo info_[2][2];
  MPEGScaleFactors scale_[2];
  int intensityScale_ = 0;  // LSF: the right channel's intensity ratio step
  // LSF: per band of the right channel, the position that means "no
  // intensity" (the largest its scale factor's width can hold).
  MPEGScaleFactors illegal_;
};
