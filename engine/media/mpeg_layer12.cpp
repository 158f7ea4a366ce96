#include "engine/media/mpeg_layer12.h"

#include <cmath>
#include <cstdint>

namespace {

struct ScaleFactors {
  // 2^(1 - i/3); index 63 is forbidden and reads as silence.
  float value[64];
  ScaleFactors() {
    for (int i = 0; i < 63; ++i) value[i] = static_cast<float>(2.0 * std::pow(2.0, -i / 3.0));
    value[63] = 0.0f;
  }
};
const ScaleFactors& Factors() {
  static const ScaleFactors factors;
  return factors;
}

// A quantiser of `steps` levels: code c stands for (2c - steps + 1) / steps.
inline float Dequantise(uint32_t code, uint32_t steps) {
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

struct SubbandClass {
  int allocationBits;
  const uint32_t* steps;
};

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
  grouped = steps == 3 || steps == 5 || steps == 9;
  if (steps == 3) return 5;
  if (steps == 5) return 7;
  if (steps == 9) return 10;
  int bits = 0;
  while ((1u << bits) < steps + 1) ++bits;
  return bits;
}

bool ChecksumFails(const CMPEGHeader& header, CMPEGCrc16* crc) {
  if (header.Protection() || !crc) return false;
  if (crc->Checksum() != header.StoredChecksum()) return true;
  crc->Reset();
  return false;
}

void Calculate(int channels, CSynthesisFilter& filter0, CSynthesisFilter& filter1, CPCMOutput& output) {
  filter0.CalculatePCM(output);
  if (channels == 2) filter1.CalculatePCM(output);
}

}  // namespace

MPEGFrameResult DecodeLayerIFrame(CMPEGStream& stream, const CMPEGHeader& header, CMPEGCrc16* crc,
                                  CSynthesisFilter& filter0, CSynthesisFilter& filter1, CPCMOutput& output) {
  const int channels = header.Channels();
  const int bound = header.Mode() == kMPEGJointStereo ? header.IntensityBound() : 32;
  int allocation[2][32] = {};
  for (int sb = 0; sb < 32; ++sb) {
    for (int ch = 0; ch < (sb < bound ? channels : 1); ++ch) {
      const uint32_t a = stream.ReadBits(4);
      if (crc) crc->AddBits(a, 4);
      // 15 is forbidden: the subband stays silent.
      allocation[ch][sb] = a == 15 ? 0 : static_cast<int>(a);
    }
    if (sb >= bound) allocation[1][sb] = allocation[0][sb];
  }
  if (ChecksumFails(header, crc)) return MPEGFrameResult::kChecksumFailed;
  float scale[2][32] = {};
  for (int sb = 0; sb < 32; ++sb)
    for (int ch = 0; ch < channels; ++ch)
      if (allocation[ch][sb]) scale[ch][sb] = Factors().value[stream.ReadBits(6)];
  CSynthesisFilter* filters[2] = {&filter0, &filter1};
  for (int pass = 0; pass < 12; ++pass) {
    for (int sb = 0; sb < 32; ++sb) {
      if (sb < bound) {
        for (int ch = 0; ch < channels; ++ch) {
          const int a = allocation[ch][sb];
          float v = 0.0f;
          if (a) v = Dequantise(stream.ReadBits(a + 1), (2u << a) - 1u) * scale[ch][sb];
          filters[ch]->InputSample(v, sb);
        }
      } else {
        const int a = allocation[0][sb];
        const float q = a ? Dequantise(stream.ReadBits(a + 1), (2u << a) - 1u) : 0.0f;
        for (int ch = 0; ch < channels; ++ch) filters[ch]->InputSample(q * scale[ch][sb], sb);
      }
    }
    Calculate(channels, filter0, filter1, output);
  }
  output.WriteBuffer(0);
  return MPEGFrameResult::kDecoded;
}

MPEGFrameResult DecodeLayerIIFrame(CMPEGStream& stream, const CMPEGHeader& header, CMPEGCrc16* crc,
                                   CSynthesisFilter& filter0, CSynthesisFilter& filter1, CPCMOutput& output) {
  const int channels = header.Channels();
  const int limit = header.SubbandLimit();
  const int bound = header.Mode() == kMPEGJointStereo ? header.IntensityBound() : limit;
  const int table = header.AllocationTable();
  uint32_t steps[2][32] = {};
  for (int sb = 0; sb < limit; ++sb) {
    const SubbandClass c = ClassOf(table, sb);
    for (int ch = 0; ch < (sb < bound ? channels : 1); ++ch) {
      const uint32_t a = stream.ReadBits(c.allocationBits);
      if (crc) crc->AddBits(a, c.allocationBits);
      steps[ch][sb] = c.steps[a];
    }
    if (sb >= bound) steps[1][sb] = steps[0][sb];
  }
  int selection[2][32] = {};
  for (int sb = 0; sb < limit; ++sb)
    for (int ch = 0; ch < channels; ++ch)
      if (steps[ch][sb]) {
        selection[ch][sb] = static_cast<int>(stream.ReadBits(2));
        if (crc) crc->AddBits(static_cast<uint32_t>(selection[ch][sb]), 2);
      }
  if (ChecksumFails(header, crc)) return MPEGFrameResult::kChecksumFailed;
  float scale[2][32][3] = {};
  const ScaleFactors& f = Factors();
  for (int sb = 0; sb < limit; ++sb)
    for (int ch = 0; ch < channels; ++ch) {
      if (!steps[ch][sb]) continue;
      float* s = scale[ch][sb];
      switch (selection[ch][sb]) {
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
  CSynthesisFilter* filters[2] = {&filter0, &filter1};
  float samples[2][3][32];
  for (int granule = 0; granule < 12; ++granule) {
    const int part = granule / 4;
    for (int sb = 0; sb < 32; ++sb) {
      for (int ch = 0; ch < 2; ++ch) samples[ch][0][sb] = samples[ch][1][sb] = samples[ch][2][sb] = 0.0f;
      if (sb >= limit) continue;
      for (int ch = 0; ch < (sb < bound ? channels : 1); ++ch) {
        const uint32_t n = steps[ch][sb];
        if (!n) continue;
        bool grouped = false;
        const int bits = CodeBits(n, grouped);
        float q[3];
        if (grouped) {
          uint32_t code = stream.ReadBits(bits);
          for (float& v : q) {
            v = Dequantise(code % n, n);
            code /= n;
          }
        } else {
          for (float& v : q) v = Dequantise(stream.ReadBits(bits), n);
        }
        if (sb < bound) {
          for (int k = 0; k < 3; ++k) samples[ch][k][sb] = q[k] * scale[ch][sb][part];
        } else {
          for (int c2 = 0; c2 < channels; ++c2)
            for (int k = 0; k < 3; ++k) samples[c2][k][sb] = q[k] * scale[c2][sb][part];
        }
      }
    }
    for (int k = 0; k < 3; ++k) {
      for (int ch = 0; ch < channels; ++ch)
        for (int sb = 0; sb < 32; ++sb) filters[ch]->InputSample(samples[ch][k][sb], sb);
      Calculate(channels, filter0, filter1, output);
    }
  }
  output.WriteBuffer(0);
  return MPEGFrameResult::kDecoded;
}
