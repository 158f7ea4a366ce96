#include "engine/media/mpeg_layer12.h"

#include <cmath>
#include <cstdint>
#include <memory>
#include <new>

namespace {

// Entry 0 is 2.0, entry 3 is 1.0 and entry 62 about 0.0000012. The 64 entries cover every value of
// a 6-bit index, so the readers need no range check.
struct ScaleFactors {
  // 2^(1 - i/3); index 63 is forbidden and reads as silence.
  float value[64];
  ScaleFactors() {
    for (int i = 0; i < 63; ++i) value[i] = static_cast<float>(2.0 * std::pow(2.0, -i / 3.0));
    value[63] = 0.0f;
  }
};
const ScaleFactors& Factors() {
  // Built on the first call, which the language makes thread-safe, and only read afterwards.
  static const ScaleFactors factors;
  return factors;
}

// A quantiser of `steps` levels: code c stands for (2c - steps + 1) / steps.
inline float Dequantise(uint32_t code, uint32_t steps) {
  // The 2.0 makes the sum a double, so it can go negative although both arguments are unsigned:
  // with 3 steps the codes 0, 1, 2 give -2/3, 0, 2/3. An ungrouped code of all ones equals steps
  // and lands just above 1, as code 7 of 7 steps gives 8/7.
  return static_cast<float>((2.0 * code - steps + 1.0) / steps);
}

// Layer II quantisation classes by allocation table and subband: the steps
// of each allocation value (0: none).
constexpr uint32_t kClassA0[16] = {0, 3, 7, 15, 31, 63, 127, 255, 511, 1023, 2047, 4095, 8191, 16383, 32767, 65535};
constexpr uint32_t kClassA1[16] = {0, 3, 5, 7, 9, 15, 31, 63, 127, 255, 511, 1023, 2047, 4095, 8191, 65535};
constexpr uint32_t kClassA2[8] = {0, 3, 5, 7, 9, 15, 31, 65535};
constexpr uint32_t kClassA3[4] = {0, 3, 5, 65535};
constexpr uint32_t kClassC0[16] = {0, 3, 5, 9, 15, 31, 63, 127, 255, 511, 1023, 2047, 4095, 8191, 16383, 32767};
constexpr uint32_t kClassC1[8] = {0, 3, 5, 9, 15, 31, 63, 127};
constexpr uint32_t kClassL0[16] = {0, 3, 5, 7, 9, 15, 31, 63, 127, 255, 511, 1023, 2047, 4095, 8191, 16383};
constexpr uint32_t kClassL1[8] = {0, 3, 5, 9, 15, 31, 63, 127};
constexpr uint32_t kClassL2[4] = {0, 3, 5, 9};

// The code read indexes steps unchecked, so the array must hold 2^allocationBits entries: 16, 8 or
// 4 for 4, 3 or 2 bits.
struct SubbandClass {
  int allocationBits;
  const uint32_t* steps;
};

// Higher subbands get shorter allocation codes and fewer choices. Tables 0 and 1 share their
// classes, as do 2 and 3; any other number takes the L classes.
SubbandClass ClassOf(int table, int sb) {
  switch (table) {
    case 0:
    case 1:
      if (sb < 3) return {4, kClassA0};
      if (sb < 11) return {4, kClassA1};
      if (sb < 23) return {3, kClassA2};
      return {2, kClassA3};
    case 2:
    case 3:
      if (sb < 2) return {4, kClassC0};
      return {3, kClassC1};
    default:
      if (sb < 4) return {4, kClassL0};
      if (sb < 11) return {3, kClassL1};
      return {2, kClassL2};
  }
}

// Bits of one code word: grouped classes code three samples in one word.
int CodeBits(uint32_t steps, bool& grouped) {
  // Three samples of s steps have s^3 combinations: 27 fit in 5 bits, 125 in 7 and 729 in 10, less
  // than three separate codes would take.
  grouped = steps == 3 || steps == 5 || steps == 9;
  if (steps == 3) return 5;
  if (steps == 5) return 7;
  if (steps == 9) return 10;
  // Finds the least width with 2^bits >= steps + 1. The ungrouped step counts are one below a
  // power of two, so 7 gives 3 bits and 65535 gives 16.
  int bits = 0;
  while ((1u << bits) < steps + 1) ++bits;
  return bits;
}

// Compares only after the allocations, and in Layer II the selections, have been added to the sum.
// A null crc, or a header whose Protection() is true, passes without a comparison.
bool ChecksumFails(const CMPEGHeader& header, CMPEGCrc16* crc) {
  if (header.Protection() || !crc) return false;
  if (crc->Checksum() != header.StoredChecksum()) return true;
  crc->Reset();
  return false;
}

// The subband objects: each reads its allocation, its scale factors and
// its samples and puts dequantised, scaled samples into the filters. Layer I
// objects hold one sample a pass (12 passes), Layer II objects a granule of
// three (12 granules).
class CDecoderSubband {
 public:
  // DecodeFrame deletes the objects through pointers to this base, so the destructor must be
  // virtual.
  virtual ~CDecoderSubband() = default;
  // crc may be null; otherwise the bits are added to it as read, in stream order.
  virtual void ReadAllocation(CMPEGStream& stream, const CMPEGHeader& header, CMPEGCrc16* crc) = 0;
  virtual void ReadScaleFactor(CMPEGStream& stream, const CMPEGHeader& header) = 0;
  // True when the frame's samples are all read.
  virtual bool ReadSampleData(CMPEGStream& stream) = 0;
  // channels: 1 puts into filter 0 only (single-channel streams); true
  // when the samples read last are all put.
  virtual bool PutNextSample(int channels, CSynthesisFilter& filter0, CSynthesisFilter& filter1) = 0;
  virtual void ReadScaleFactorSelection(CMPEGStream& /*stream*/, CMPEGCrc16* /*crc*/) {}

 protected:
  explicit CDecoderSubband(int subband) : subband_(subband) {}
  // Picks the allocation class in Layer II and the filter input in both layers.
  int subband_;
};

// ---- Layer I ----

class CLayerIDecoderSubband : public CDecoderSubband {
 public:
  explicit CLayerIDecoderSubband(int subband) : CDecoderSubband(subband) {}
  void ReadAllocation(CMPEGStream& stream, const CMPEGHeader&, CMPEGCrc16* crc) override {
    allocation_[0] = ReadLayerIAllocation(stream, crc);
  }
  void ReadScaleFactor(CMPEGStream& stream, const CMPEGHeader&) override {
    // A subband without allocation has no scale factor in the stream; reading one here would shift
    // every later field.
    if (allocation_[0]) scale_[0] = Factors().value[stream.ReadBits(6)];
  }
  bool ReadSampleData(CMPEGStream& stream) override {
    sample_[0] = ReadSample(stream, allocation_[0]);
    return ++passes_ == 12;
  }
  bool PutNextSample(int, CSynthesisFilter& filter0, CSynthesisFilter&) override {
    filter0.InputSample(sample_[0] * scale_[0], subband_);
    return true;
  }

 protected:
  // 4 bits; 15 is forbidden and leaves the subband silent.
  static int ReadLayerIAllocation(CMPEGStream& stream, CMPEGCrc16* crc) {
    const uint32_t a = stream.ReadBits(4);
    // The sum takes the raw code, before the forbidden 15 is turned into 0.
    if (crc) crc->AddBits(a, 4);
    return a == 15 ? 0 : static_cast<int>(a);
  }
  static float ReadSample(CMPEGStream& stream, int allocation) {
    if (!allocation) return 0.0f;
    // Allocation n means n + 1 bits and 2^(n+1) - 1 steps: 1 gives 2 bits and 3 steps, 14 gives 15
    // bits and 32767 steps.
    return Dequantise(stream.ReadBits(allocation + 1), (2u << allocation) - 1u);
  }
  int allocation_[2] = {0, 0};
  float scale_[2] = {0.0f, 0.0f};
  float sample_[2] = {0.0f, 0.0f};
  int passes_ = 0;
};

class CLayerIDecoderSubbandStereo final : public CLayerIDecoderSubband {
 public:
  using CLayerIDecoderSubband::CLayerIDecoderSubband;
  void ReadAllocation(CMPEGStream& stream, const CMPEGHeader&, CMPEGCrc16* crc) override {
    allocation_[0] = ReadLayerIAllocation(stream, crc);
    allocation_[1] = ReadLayerIAllocation(stream, crc);
  }
  void ReadScaleFactor(CMPEGStream& stream, const CMPEGHeader&) override {
    // Channel 0 comes first, and each channel takes bits only if its own allocation is nonzero.
    for (int ch = 0; ch < 2; ++ch)
      if (allocation_[ch]) scale_[ch] = Factors().value[stream.ReadBits(6)];
  }
  bool ReadSampleData(CMPEGStream& stream) override {
    sample_[0] = ReadSample(stream, allocation_[0]);
    sample_[1] = ReadSample(stream, allocation_[1]);
    return ++passes_ == 12;
  }
  bool PutNextSample(int channels, CSynthesisFilter& filter0, CSynthesisFilter& filter1) override {
    filter0.InputSample(sample_[0] * scale_[0], subband_);
    if (channels == 2) filter1.InputSample(sample_[1] * scale_[1], subband_);
    return true;
  }
};

// One allocation and sample, two scale factors.
class CLayerIDecoderSubbandIntensity final : public CLayerIDecoderSubband {
 public:
  using CLayerIDecoderSubband::CLayerIDecoderSubband;
  void ReadScaleFactor(CMPEGStream& stream, const CMPEGHeader&) override {
    // The single allocation governs both channels: either both scale factors are in the stream or
    // neither is.
    if (!allocation_[0]) return;
    scale_[0] = Factors().value[stream.ReadBits(6)];
    scale_[1] = Factors().value[stream.ReadBits(6)];
  }
  bool PutNextSample(int channels, CSynthesisFilter& filter0, CSynthesisFilter& filter1) override {
    filter0.InputSample(sample_[0] * scale_[0], subband_);
    // Channel 1 reuses the sample of channel 0 and differs only in its scale.
    if (channels == 2) filter1.InputSample(sample_[0] * scale_[1], subband_);
    return true;
  }
};

// ---- Layer II ----

class CLayerIIDecoderSubband : public CDecoderSubband {
 public:
  explicit CLayerIIDecoderSubband(int subband) : CDecoderSubband(subband) {}
  void ReadAllocation(CMPEGStream& stream, const CMPEGHeader& header, CMPEGCrc16* crc) override {
    steps_[0] = ReadLayerIIAllocation(stream, header, crc);
  }
  void ReadScaleFactorSelection(CMPEGStream& stream, CMPEGCrc16* crc) override { ReadSelection(stream, crc, 0); }
  void ReadScaleFactor(CMPEGStream& stream, const CMPEGHeader&) override { ReadScales(stream, 0); }
  bool ReadSampleData(CMPEGStream& stream) override {
    ReadGranule(stream, steps_[0], sample_[0]);
    // Rewinds to the first of the three new samples; PutNextSample would otherwise index past the
    // granule.
    put_ = 0;
    return ++granules_ == 12;
  }
  bool PutNextSample(int, CSynthesisFilter& filter0, CSynthesisFilter&) override {
    filter0.InputSample(sample_[0][put_] * scale_[0][Part()], subband_);
    return ++put_ == 3;
  }

 protected:
  uint32_t ReadLayerIIAllocation(CMPEGStream& stream, const CMPEGHeader& header, CMPEGCrc16* crc) const {
    const SubbandClass c = ClassOf(header.AllocationTable(), subband_);
    const uint32_t a = stream.ReadBits(c.allocationBits);
    if (crc) crc->AddBits(a, c.allocationBits);
    // From here on the step count stands for the allocation, and 0 means that no further bits
    // belong to this channel.
    return c.steps[a];
  }
  void ReadSelection(CMPEGStream& stream, CMPEGCrc16* crc, int ch) {
    if (!steps_[ch]) return;
    selection_[ch] = static_cast<int>(stream.ReadBits(2));
    if (crc) crc->AddBits(static_cast<uint32_t>(selection_[ch]), 2);
  }
  // Three scale factors, some shared as the selection says.
  void ReadScales(CMPEGStream& stream, int ch) {
    if (!steps_[ch]) return;
    const ScaleFactors& f = Factors();
    float* s = scale_[ch];
    // Each entry of s serves four granules. The selections 0 to 3 read three, two, one and two
    // factors, that is 18, 12, 6 and 12 bits.
    switch (selection_[ch]) {
      case 0:
        s[0] = f.value[stream.ReadBits(6)];
        s[1] = f.value[stream.ReadBits(6)];
        s[2] = f.value[stream.ReadBits(6)];
        break;
      case 1:
        s[0] = s[1] = f.value[stream.ReadBits(6)];
        s[2] = f.value[stream.ReadBits(6)];
        break;
      case 2:
        s[0] = s[1] = s[2] = f.value[stream.ReadBits(6)];
        break;
      default:
        s[0] = f.value[stream.ReadBits(6)];
        s[1] = s[2] = f.value[stream.ReadBits(6)];
        break;
    }
  }
  // Three samples: one grouped code word, or three.
  static void ReadGranule(CMPEGStream& stream, uint32_t steps, float* q) {
    if (!steps) {
      q[0] = q[1] = q[2] = 0.0f;
      return;
    }
    bool grouped = false;
    const int bits = CodeBits(steps, grouped);
    if (grouped) {
      uint32_t code = stream.ReadBits(bits);
      // The first sample is the lowest digit in base steps. With 3 steps, code 14 splits into 2,
      // 1, 1 and gives 2/3, 0, 0. The remainder keeps each digit below steps even for an unused
      // code such as 31.
      for (int k = 0; k < 3; ++k) {
        q[k] = Dequantise(code % steps, steps);
        code /= steps;
      }
    } else {
      for (int k = 0; k < 3; ++k) q[k] = Dequantise(stream.ReadBits(bits), steps);
    }
  }
  // The scale factor of the current granule: one per four granules.
  int Part() const { return (granules_ - 1) / 4; }

  uint32_t steps_[2] = {0, 0};
  int selection_[2] = {0, 0};
  float scale_[2][3] = {};
  float sample_[2][3] = {};
  // Granules read so far, already counting the current one when its samples are put; hence the - 1
  // in Part(), which maps counts 1..4, 5..8 and 9..12 to factors 0, 1 and 2.
  int granules_ = 0;
  int put_ = 0;
};

class CLayerIIDecoderSubbandStereo final : public CLayerIIDecoderSubband {
 public:
  using CLayerIIDecoderSubband::CLayerIIDecoderSubband;
  void ReadAllocation(CMPEGStream& stream, const CMPEGHeader& header, CMPEGCrc16* crc) override {
    steps_[0] = ReadLayerIIAllocation(stream, header, crc);
    steps_[1] = ReadLayerIIAllocation(stream, header, crc);
  }
  void ReadScaleFactorSelection(CMPEGStream& stream, CMPEGCrc16* crc) override {
    ReadSelection(stream, crc, 0);
    ReadSelection(stream, crc, 1);
  }
  void ReadScaleFactor(CMPEGStream& stream, const CMPEGHeader&) override {
    ReadScales(stream, 0);
    ReadScales(stream, 1);
  }
  bool ReadSampleData(CMPEGStream& stream) override {
    ReadGranule(stream, steps_[0], sample_[0]);
    ReadGranule(stream, steps_[1], sample_[1]);
    put_ = 0;
    return ++granules_ == 12;
  }
  bool PutNextSample(int channels, CSynthesisFilter& filter0, CSynthesisFilter& filter1) override {
    filter0.InputSample(sample_[0][put_] * scale_[0][Part()], subband_);
    if (channels == 2) filter1.InputSample(sample_[1][put_] * scale_[1][Part()], subband_);
    return ++put_ == 3;
  }
};

// One allocation and granule of samples, each channel's scale factors.
class CLayerIIDecoderSubbandIntensity final : public CLayerIIDecoderSubband {
 public:
  using CLayerIIDecoderSubband::CLayerIIDecoderSubband;
  void ReadAllocation(CMPEGStream& stream, const CMPEGHeader& header, CMPEGCrc16* crc) override {
    // Both entries are set from one code, so that the selection and scale-factor readers, which
    // test steps_ by channel, also run for channel 1. The inherited ReadSampleData still reads one
    // granule, for channel 0.
    steps_[0] = steps_[1] = ReadLayerIIAllocation(stream, header, crc);
  }
  void ReadScaleFactorSelection(CMPEGStream& stream, CMPEGCrc16* crc) override {
    ReadSelection(stream, crc, 0);
    ReadSelection(stream, crc, 1);
  }
  void ReadScaleFactor(CMPEGStream& stream, const CMPEGHeader&) override {
    ReadScales(stream, 0);
    ReadScales(stream, 1);
  }
  bool PutNextSample(int channels, CSynthesisFilter& filter0, CSynthesisFilter& filter1) override {
    filter0.InputSample(sample_[0][put_] * scale_[0][Part()], subband_);
    if (channels == 2) filter1.InputSample(sample_[0][put_] * scale_[1][Part()], subband_);
    return ++put_ == 3;
  }
};

// The frame's objects by layer and mode: mono in single channel, stereo
// below the intensity bound and intensity objects from it to the limit.
MPEGFrameResult DecodeFrame(CMPEGStream& stream, const CMPEGHeader& header, CMPEGCrc16* crc,
                            CSynthesisFilter& filter0, CSynthesisFilter& filter1, CPCMOutput& output) {
  const int layer = header.Layer();
  const int channels = header.Channels();
  const int limit = header.SubbandLimit();
  // Outside joint stereo the bound equals the limit, so no intensity object is made.
  const int bound = header.Mode() == kMPEGJointStereo ? header.IntensityBound() : limit;
  // Owns the objects, so each early return below frees them. The limit must not exceed 32.
  std::unique_ptr<CDecoderSubband> subbands[32];
  for (int sb = 0; sb < limit; ++sb) {
    CDecoderSubband* object;
    if (channels == 1)
      object = layer == 1 ? static_cast<CDecoderSubband*>(new (std::nothrow) CLayerIDecoderSubband(sb))
                          : new (std::nothrow) CLayerIIDecoderSubband(sb);
    else if (sb < bound)
      object = layer == 1 ? static_cast<CDecoderSubband*>(new (std::nothrow) CLayerIDecoderSubbandStereo(sb))
                          : new (std::nothrow) CLayerIIDecoderSubbandStereo(sb);
    else
      object = layer == 1 ? static_cast<CDecoderSubband*>(new (std::nothrow) CLayerIDecoderSubbandIntensity(sb))
                          : new (std::nothrow) CLayerIIDecoderSubbandIntensity(sb);
    // No bit has been read and no sample put at this point.
    if (!object) return MPEGFrameResult::kNoMemory;
    subbands[sb].reset(object);
  }
  for (int sb = 0; sb < limit; ++sb) subbands[sb]->ReadAllocation(stream, header, crc);
  if (layer == 2)
    for (int sb = 0; sb < limit; ++sb) subbands[sb]->ReadScaleFactorSelection(stream, crc);
  // Must come before the sample loop, so that a failed frame leaves the filters and the output
  // untouched.
  if (ChecksumFails(header, crc)) return MPEGFrameResult::kChecksumFailed;
  for (int sb = 0; sb < limit; ++sb) subbands[sb]->ReadScaleFactor(stream, header);
  bool allRead;
  do {
    allRead = true;
    // The call stands before && so that each subband reads its bits even after another has
    // returned false; swapped, the short circuit would skip reads and lose the place in the
    // stream.
    for (int sb = 0; sb < limit; ++sb) allRead = subbands[sb]->ReadSampleData(stream) && allRead;
    bool allPut;
    do {
      allPut = true;
      // Same order of operands as above: every subband must put its sample before the filters run.
      for (int sb = 0; sb < limit; ++sb) allPut = subbands[sb]->PutNextSample(channels, filter0, filter1) && allPut;
      // One run for each round of subband samples: 12 a frame in Layer I, where each pass holds
      // one sample, and 36 in Layer II, from 12 granules of three.
      filter0.CalculatePCM(output);
      if (channels == 2) filter1.CalculatePCM(output);
    } while (!allPut);
  } while (!allRead);
  output.WriteBuffer(0);
  return MPEGFrameResult::kDecoded;
}

}  // namespace

MPEGFrameResult DecodeLayerIFrame(CMPEGStream& stream, const CMPEGHeader& header, CMPEGCrc16* crc,
                                  CSynthesisFilter& filter0, CSynthesisFilter& filter1, CPCMOutput& output) {
  // The layer is taken from the header, not from the function called, so the caller must match the
  // two.
  return DecodeFrame(stream, header, crc, filter0, filter1, output);
}

MPEGFrameResult DecodeLayerIIFrame(CMPEGStream& stream, const CMPEGHeader& header, CMPEGCrc16* crc,
                                   CSynthesisFilter& filter0, CSynthesisFilter& filter1, CPCMOutput& output) {
  return DecodeFrame(stream, header, crc, filter0, filter1, output);
}
