#include "engine/media/mpeg_layer3.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <new>

#include "engine/media/mpeg_simd.h"

namespace {

// Scale-factor band boundaries: LSF 22.05, 24, 16 kHz, then MPEG-1 44.1,
// 48, 32 kHz.
constexpr int kLongBands[6][23] = {
    {0, 6, 12, 18, 24, 30, 36, 44, 54, 66, 80, 96, 116, 140, 168, 200, 238, 284, 336, 396, 464, 522, 576},
    {0, 6, 12, 18, 24, 30, 36, 44, 54, 66, 80, 96, 114, 136, 162, 194, 232, 278, 332, 394, 464, 540, 576},
    {0, 6, 12, 18, 24, 30, 36, 44, 54, 66, 80, 96, 116, 140, 168, 200, 238, 284, 336, 396, 464, 522, 576},
    {0, 4, 8, 12, 16, 20, 24, 30, 36, 44, 52, 62, 74, 90, 110, 134, 162, 196, 238, 288, 342, 418, 576},
    {0, 4, 8, 12, 16, 20, 24, 30, 36, 42, 50, 60, 72, 88, 106, 128, 156, 190, 230, 276, 330, 384, 576},
    {0, 4, 8, 12, 16, 20, 24, 30, 36, 44, 54, 66, 82, 102, 126, 156, 194, 240, 296, 364, 448, 550, 576},
};
constexpr int kShortBands[6][14] = {
    {0, 4, 8, 12, 18, 24, 32, 42, 56, 74, 100, 132, 174, 192},
    {0, 4, 8, 12, 18, 26, 36, 48, 62, 80, 104, 136, 180, 192},
    {0, 4, 8, 12, 18, 26, 36, 48, 62, 80, 104, 134, 174, 192},
    {0, 4, 8, 12, 16, 22, 30, 40, 52, 66, 84, 106, 136, 192},
    {0, 4, 8, 12, 16, 22, 28, 38, 50, 64, 80, 100, 126, 192},
    {0, 4, 8, 12, 16, 22, 30, 42, 58, 78, 104, 138, 180, 192},
};
constexpr int kPretab[22] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 3, 3, 3, 2, 0};
constexpr int kSlen[2][16] = {{0, 0, 0, 0, 3, 1, 1, 1, 2, 2, 2, 3, 3, 3, 4, 4},
                              {0, 1, 2, 3, 0, 1, 2, 3, 1, 2, 3, 1, 2, 3, 2, 3}};
// LSF scale factors per part, by scale-factor compression class and block
// form (long, short, mixed).
constexpr int kLsfCounts[6][3][4] = {
    {{6, 5, 5, 5}, {9, 9, 9, 9}, {6, 9, 9, 9}},     {{6, 5, 7, 3}, {9, 9, 12, 6}, {6, 9, 12, 6}},
    {{11, 10, 0, 0}, {18, 18, 0, 0}, {15, 18, 0, 0}}, {{7, 7, 7, 0}, {12, 12, 12, 0}, {6, 15, 12, 0}},
    {{6, 6, 6, 3}, {12, 9, 9, 6}, {6, 12, 9, 6}},   {{8, 8, 5, 0}, {15, 12, 9, 0}, {6, 18, 9, 0}},
};
constexpr double kAliasCoefficients[8] = {-0.6, -0.535, -0.33, -0.185, -0.095, -0.041, -0.0142, -0.0037};
// Band gains in quarter steps: global gain - 210 (-210..45) less scale
// factors of up to 31 with the pre-emphasis, at most 4 steps each, and
// subblock gains of up to 7 at 8 steps each.
constexpr int kLowestQuarterStep = -448;
constexpr int kQuarterSteps = 512;

typedef float Vec4 __attribute__((vector_size(16)));

constexpr Vec4 Splat(double v) {
  const float f = static_cast<float>(v);
  return Vec4{f, f, f, f};
}

struct Layer3Tables {
  // The long-block filterbank: a 36-point inverse MDCT is an 18-point
  // DCT-IV, which after y[k] = x[k] + x[k-1] is twiddled 18-point DCT-III,
  // whose even and odd inputs give two 9-point DCT-IIIs (the odd one after
  // the same step again). All as four-wide splats: four subbands run side
  // by side, one to a lane.
  // cos(pi (2m + 1) r / 18) for m = 0..3 (the rest follow by symmetry).
  Vec4 cos9[4][9];
  // 1 / (2 cos(pi (2m + 1) / 36)) and 1 / (2 cos(pi (2m + 1) / 72)).
  Vec4 twiddle18[9];
  Vec4 twiddle36[18];
  // The long windows by block type as the filterbank applies them to the
  // DCT-IV values: to the outputs that overlap the block before, and to
  // those kept for the next, with the signs of the unfolding.
  Vec4 windowNow[4][18];
  Vec4 windowKept[4][18];
  // The short blocks' transform and window, as splats.
  Vec4 shortCos[6][12];
  Vec4 shortWindow[12];
  // 2^(n / 4) for n from kLowestQuarterStep on.
  float quarterPower[kQuarterSteps];
  float aliasCs[8], aliasCa[8];
  float cos12[6][12];
  float window[4][36];
  float window12[12];
  // MPEG-1 intensity ratios by position 0..6: left and right factors.
  float intensityLeft[7], intensityRight[7];
  Layer3Tables() {
    for (int n = 0; n < kQuarterSteps; ++n) quarterPower[n] = static_cast<float>(std::exp2(0.25 * (n + kLowestQuarterStep)));
    for (int i = 0; i < 8; ++i) {
      const double sq = std::sqrt(1.0 + kAliasCoefficients[i] * kAliasCoefficients[i]);
      aliasCs[i] = static_cast<float>(1.0 / sq);
      aliasCa[i] = static_cast<float>(kAliasCoefficients[i] / sq);
    }
    for (int k = 0; k < 6; ++k)
      for (int i = 0; i < 12; ++i) cos12[k][i] = static_cast<float>(std::cos(M_PI / 24.0 * (2 * i + 1 + 6) * (2 * k + 1)));
    for (int i = 0; i < 36; ++i) {
      const double s36 = std::sin(M_PI / 36.0 * (i + 0.5));
      window[0][i] = static_cast<float>(s36);
      // Start block: long rise, flat, short fall, silence.
      window[1][i] = static_cast<float>(i < 18 ? s36 : i < 24 ? 1.0 : i < 30 ? std::sin(M_PI / 12.0 * (i - 18 + 0.5)) : 0.0);
      // Stop block: silence, short rise, flat, long fall.
      window[3][i] = static_cast<float>(i < 6 ? 0.0 : i < 12 ? std::sin(M_PI / 12.0 * (i - 6 + 0.5)) : i < 18 ? 1.0 : s36);
      window[2][i] = 0.0f;
    }
    for (int i = 0; i < 12; ++i) window12[i] = static_cast<float>(std::sin(M_PI / 12.0 * (i + 0.5)));
    for (int m = 0; m < 4; ++m)
      for (int r = 0; r < 9; ++r) cos9[m][r] = Splat(std::cos(M_PI * (2 * m + 1) * r / 18.0));
    for (int m = 0; m < 9; ++m) twiddle18[m] = Splat(1.0 / (2.0 * std::cos(M_PI * (2 * m + 1) / 36.0)));
    for (int m = 0; m < 18; ++m) twiddle36[m] = Splat(1.0 / (2.0 * std::cos(M_PI * (2 * m + 1) / 72.0)));
    for (int k = 0; k < 6; ++k)
      for (int i = 0; i < 12; ++i) shortCos[k][i] = Splat(cos12[k][i]);
    for (int i = 0; i < 12; ++i) shortWindow[i] = Splat(window12[i]);
    for (int type = 0; type < 4; ++type)
      for (int i = 0; i < 18; ++i) {
        windowNow[type][i] = Splat(i < 9 ? window[type][i] : -window[type][i]);
        windowKept[type][i] = Splat(-window[type][18 + i]);
      }
    for (int p = 0; p < 7; ++p) {
      if (p == 6) {
        intensityLeft[p] = 1.0f;
        intensityRight[p] = 0.0f;
        continue;
      }
      const double ratio = std::tan(p * M_PI / 12.0);
      intensityLeft[p] = static_cast<float>(ratio / (1.0 + ratio));
      intensityRight[p] = static_cast<float>(1.0 / (1.0 + ratio));
    }
  }
};

const Layer3Tables& Tables() {
  static const Layer3Tables tables;
  return tables;
}

// F[m] = sum u[r] cos(pi (2m + 1) r / 18), m = 0..8: F[8 - m] takes the
// odd terms with the other sign.
inline void Cosine9(const Vec4* u, Vec4* f, const Layer3Tables& t) {
  for (int m = 0; m < 4; ++m) {
    const Vec4* c = t.cos9[m];
    const Vec4 even = u[0] + u[2] * c[2] + u[4] * c[4] + u[6] * c[6] + u[8] * c[8];
    const Vec4 odd = u[1] * c[1] + u[3] * c[3] + u[5] * c[5] + u[7] * c[7];
    f[m] = even + odd;
    f[8 - m] = even - odd;
  }
  f[4] = u[0] - u[2] + u[4] - u[6] + u[8];
}

// The 18-point DCT-IV of four subbands' lines at once:
// c[m] = sum x[k] cos(pi (2m + 1)(2k + 1) / 72).
inline void LongTransform(const Vec4* x, Vec4* c, const Layer3Tables& t) {
  Vec4 y[18];
  y[0] = x[0];
  for (int k = 1; k < 18; ++k) y[k] = x[k] + x[k - 1];
  Vec4 even[9], odd[9];
  for (int r = 0; r < 9; ++r) even[r] = y[2 * r];
  odd[0] = y[1];
  for (int r = 1; r < 9; ++r) odd[r] = y[2 * r + 1] + y[2 * r - 1];
  Vec4 e[9], o[9];
  Cosine9(even, e, t);
  Cosine9(odd, o, t);
  for (int m = 0; m < 9; ++m) {
    const Vec4 twisted = o[m] * t.twiddle18[m];
    c[m] = (e[m] + twisted) * t.twiddle36[m];
    c[17 - m] = (e[m] - twisted) * t.twiddle36[17 - m];
  }
}

// Lines k..k+3 of four subbands 18 lines apart, one subband to a lane.
inline void LoadSideBySide(const float* lines, Vec4* x) {
#if defined(__SSE2__)
  for (int k = 0; k < 16; k += 4) {
    __m128 r0 = _mm_loadu_ps(lines + k), r1 = _mm_loadu_ps(lines + 18 + k);
    __m128 r2 = _mm_loadu_ps(lines + 36 + k), r3 = _mm_loadu_ps(lines + 54 + k);
    _MM_TRANSPOSE4_PS(r0, r1, r2, r3);
    std::memcpy(&x[k], &r0, sizeof(Vec4));
    std::memcpy(&x[k + 1], &r1, sizeof(Vec4));
    std::memcpy(&x[k + 2], &r2, sizeof(Vec4));
    std::memcpy(&x[k + 3], &r3, sizeof(Vec4));
  }
  for (int k = 16; k < 18; ++k) x[k] = Vec4{lines[k], lines[18 + k], lines[36 + k], lines[54 + k]};
#else
  for (int k = 0; k < 18; ++k) x[k] = Vec4{lines[k], lines[18 + k], lines[36 + k], lines[54 + k]};
#endif
}

inline Vec4 Load4(const float* p) {
  Vec4 v;
  std::memcpy(&v, p, sizeof(v));
  return v;
}

inline void Store4(float* p, Vec4 v) { std::memcpy(p, &v, sizeof(v)); }

}  // namespace

struct MPEGLayer3Work {
  // Huffman-decoded lines as sign * |v|^(4/3), then requantised.
  alignas(16) float xr[2][576];
  int nonzero[2];  // lines up to the last Huffman-coded one
  // The second halves of the last blocks, by time slot then subband.
  alignas(16) float overlap[2][18][32];
  // The filterbank's output by time slot, as the synthesis takes it.
  alignas(16) float hybrid[18][32];
};

CLayerIIIDecoder::CLayerIIIDecoder(CMPEGStream& stream, CMPEGHeader& header, CSynthesisFilter& filter0,
                                   CSynthesisFilter& filter1, CPCMOutput& output, bool singleChannel)
    : stream_(stream),
      header_(header),
      filters_{&filter0, &filter1},
      output_(output),
      channels_(singleChannel ? 1 : 2),
      granules_(header.Version() ? 2 : 1),
      bandTable_(header.FrequencyIndex() % 3 + (header.Version() ? 3 : 0)) {
  (void)Tables();
  reservoir_.reset(new (std::nothrow) CBitReservoir());
  work_.reset(new (std::nothrow) MPEGLayer3Work());
  if (work_) std::memset(work_.get(), 0, sizeof(MPEGLayer3Work));
}

CLayerIIIDecoder::~CLayerIIIDecoder() = default;

void CLayerIIIDecoder::ResetForSeek() {
  if (reservoir_) reservoir_->Reset();
  if (work_) std::memset(work_->overlap, 0, sizeof(work_->overlap));
}

void CLayerIIIDecoder::ReadSideInfo() {
  const bool mpeg1 = header_.Version() == 1;
  mainDataBegin_ = static_cast<int>(stream_.ReadBits(mpeg1 ? 9 : 8));
  (void)stream_.ReadBits(mpeg1 ? (channels_ == 1 ? 5 : 3) : (channels_ == 1 ? 1 : 2));
  if (mpeg1)
    for (int ch = 0; ch < channels_; ++ch)
      for (int& s : scfsi_[ch]) s = static_cast<int>(stream_.ReadBits(1));
  for (int gr = 0; gr < granules_; ++gr)
    for (int ch = 0; ch < channels_; ++ch) {
      MPEGGranuleInfo& g = info_[gr][ch];
      g = MPEGGranuleInfo{};
      g.part23Length = static_cast<int>(stream_.ReadBits(12));
      // More than 288 pairs would run past the granule's 576 lines.
      g.bigValues = std::min(288, static_cast<int>(stream_.ReadBits(9)));
      g.globalGain = static_cast<int>(stream_.ReadBits(8));
      g.scalefacCompress = static_cast<int>(stream_.ReadBits(mpeg1 ? 4 : 9));
      g.windowSwitching = static_cast<int>(stream_.ReadBits(1));
      if (g.windowSwitching) {
        g.blockType = static_cast<int>(stream_.ReadBits(2));
        g.mixedBlock = static_cast<int>(stream_.ReadBits(1));
        g.tableSelect[0] = static_cast<int>(stream_.ReadBits(5));
        g.tableSelect[1] = static_cast<int>(stream_.ReadBits(5));
        for (int& s : g.subblockGain) s = static_cast<int>(stream_.ReadBits(3));
        g.region0Count = (g.blockType == 2 && !g.mixedBlock) ? 8 : 7;
        g.region1Count = 20 - g.region0Count;
      } else {
        for (int& t : g.tableSelect) t = static_cast<int>(stream_.ReadBits(5));
        g.region0Count = static_cast<int>(stream_.ReadBits(4));
        g.region1Count = static_cast<int>(stream_.ReadBits(3));
      }
      if (mpeg1) g.preflag = static_cast<int>(stream_.ReadBits(1));
      g.scalefacScale = static_cast<int>(stream_.ReadBits(1));
      g.count1Table = static_cast<int>(stream_.ReadBits(1));
    }
}

void CLayerIIIDecoder::ReadScaleFactorsMPEG1(int gr, int ch) {
  const MPEGGranuleInfo& g = info_[gr][ch];
  MPEGScaleFactors& sf = scale_[ch];
  CBitReservoir& bits = *reservoir_;
  const int slen1 = kSlen[0][g.scalefacCompress & 15];
  const int slen2 = kSlen[1][g.scalefacCompress & 15];
  if (g.windowSwitching && g.blockType == 2) {
    int first = 0;
    if (g.mixedBlock) {
      for (int sfb = 0; sfb < 8; ++sfb) sf.longBands[sfb] = static_cast<int>(bits.GetBits(slen1));
      first = 3;
    }
    for (int sfb = first; sfb < 12; ++sfb)
      for (int& w : sf.shortBands[sfb]) w = static_cast<int>(bits.GetBits(sfb < 6 ? slen1 : slen2));
    for (int& w : sf.shortBands[12]) w = 0;
    return;
  }
  static constexpr int kGroups[5] = {0, 6, 11, 16, 21};
  for (int group = 0; group < 4; ++group) {
    if (gr == 1 && scfsi_[ch][group]) continue;  // kept from the first granule
    for (int sfb = kGroups[group]; sfb < kGroups[group + 1]; ++sfb)
      sf.longBands[sfb] = static_cast<int>(bits.GetBits(group < 2 ? slen1 : slen2));
  }
  sf.longBands[21] = 0;
}

void CLayerIIIDecoder::ReadScaleFactorsLSF(int ch) {
  MPEGGranuleInfo& g = info_[0][ch];
  MPEGScaleFactors& sf = scale_[ch];
  sf = MPEGScaleFactors{};
  const bool intensityRight =
      ch == 1 && header_.Mode() == kMPEGJointStereo && (header_.ModeExtension() & 1) != 0;
  const int form = (g.windowSwitching && g.blockType == 2) ? (g.mixedBlock ? 2 : 1) : 0;
  int slen[4] = {};
  int cls = 0;
  int sfc = g.scalefacCompress;
  if (!intensityRight) {
    if (sfc < 400) {
      slen[0] = (sfc >> 4) / 5;
      slen[1] = (sfc >> 4) % 5;
      slen[2] = (sfc & 15) >> 2;
      slen[3] = sfc & 3;
      cls = 0;
    } else if (sfc < 500) {
      sfc -= 400;
      slen[0] = (sfc >> 2) / 5;
      slen[1] = (sfc >> 2) % 5;
      slen[2] = sfc & 3;
      cls = 1;
    } else {
      sfc -= 500;
      slen[0] = sfc / 3;
      slen[1] = sfc % 3;
      cls = 2;
      g.preflag = 1;
    }
  } else {
    intensityScale_ = sfc & 1;
    int isfc = sfc >> 1;
    if (isfc < 180) {
      slen[0] = isfc / 36;
      slen[1] = (isfc % 36) / 6;
      slen[2] = (isfc % 36) % 6;
      cls = 3;
    } else if (isfc < 244) {
      isfc -= 180;
      slen[0] = (isfc % 64) >> 4;
      slen[1] = (isfc % 16) >> 2;
      slen[2] = isfc % 4;
      cls = 4;
    } else {
      isfc -= 244;
      slen[0] = isfc / 3;
      slen[1] = isfc % 3;
      cls = 5;
    }
  }
  int values[48] = {};
  int limits[48] = {};
  int k = 0;
  for (int part = 0; part < 4; ++part)
    for (int i = 0; i < kLsfCounts[cls][form][part] && k < 48; ++i, ++k) {
      values[k] = static_cast<int>(reservoir_->GetBits(slen[part]));
      limits[k] = (1 << slen[part]) - 1;
    }
  MPEGScaleFactors limit;
  for (int i = 0; i < 22; ++i) limit.longBands[i] = -1;
  for (auto& band : limit.shortBands)
    for (int& w : band) w = -1;
  for (int i = 0; i < k; ++i) {
    if (form == 0) {
      if (i < 21) {
        sf.longBands[i] = values[i];
        limit.longBands[i] = limits[i];
      }
    } else {
      int index = i;
      if (form == 2 && i < 6) {
        sf.longBands[i] = values[i];
        limit.longBands[i] = limits[i];
        continue;
      }
      if (form == 2) index = i - 6 + 9;  // short bands from 3 on
      if (index / 3 < 12) {
        sf.shortBands[index / 3][index % 3] = values[i];
        limit.shortBands[index / 3][index % 3] = limits[i];
      }
    }
  }
  if (ch == 1) illegal_ = limit;
}

void CLayerIIIDecoder::DecodeHuffman(int gr, int ch, int64_t part23End) {
  const MPEGGranuleInfo& g = info_[gr][ch];
  const CBitReservoir& bits = *reservoir_;
  const int* longBands = kLongBands[bandTable_];
  const int bigEnd = g.bigValues * 2;
  int region1, region2;
  if (g.windowSwitching) {
    region1 = g.blockType == 2 ? kShortBands[bandTable_][3] * 3 : longBands[8];
    region2 = 576;
  } else {
    // Region counts index the band table: keep them inside it.
    region1 = longBands[std::min(22, g.region0Count + 1)];
    region2 = longBands[std::min(22, g.region0Count + g.region1Count + 2)];
  }
  region1 = std::min(region1, bigEnd);
  region2 = std::min(region2, bigEnd);
  MPEGHuffmanRegions regions;
  for (int r = 0; r < 3; ++r) regions.tableSelect[r] = g.tableSelect[r];
  regions.region1 = region1;
  regions.region2 = region2;
  regions.bigEnd = bigEnd;
  regions.count1Table = g.count1Table;
  work_->nonzero[ch] = CMPEGHuffman::DecodeGranule(bits, part23End, regions, work_->xr[ch]);
}

void CLayerIIIDecoder::Requantise(int gr, int ch) {
  const MPEGGranuleInfo& g = info_[gr][ch];
  const MPEGScaleFactors& sf = scale_[ch];
  const Layer3Tables& t = Tables();
  float* xr = work_->xr[ch];
  const int* longBands = kLongBands[bandTable_];
  const int* shortBands = kShortBands[bandTable_];
  // The lines after the last Huffman-coded one are zero.
  const int coded = work_->nonzero[ch];
  const int scaleStep = g.scalefacScale ? 4 : 2;  // quarter steps per scale-factor step
  const int gain = g.globalGain - 210;
  // One factor a band (or a band's window), 2^(steps / 4): the lines share
  // their exponent.
  auto band = [&](int from, int to, int steps) {
    const float factor = t.quarterPower[std::clamp(steps - kLowestQuarterStep, 0, kQuarterSteps - 1)];
    int i = from;
#if defined(__SSE2__)
    const __m128 f = _mm_set1_ps(factor);
    for (; i + 4 <= to; i += 4) _mm_storeu_ps(xr + i, _mm_mul_ps(_mm_loadu_ps(xr + i), f));
#endif
    for (; i < to; ++i) xr[i] *= factor;
  };
  const bool shortBlocks = g.windowSwitching && g.blockType == 2;
  int longEnd = 576;
  int firstShort = 0;
  if (shortBlocks) {
    longEnd = g.mixedBlock ? 36 : 0;
    firstShort = g.mixedBlock ? 3 : 0;
  }
  // Bands from the first past the coded lines hold the decoder's zeros.
  for (int sfb = 0; sfb < 22 && longBands[sfb] < std::min(longEnd, coded); ++sfb) {
    const int steps = gain - scaleStep * (sf.longBands[sfb] + g.preflag * kPretab[sfb]);
    band(longBands[sfb], std::min(longBands[sfb + 1], longEnd), steps);
  }
  if (shortBlocks) {
    for (int sfb = firstShort; sfb < 13 && shortBands[sfb] * 3 < coded; ++sfb) {
      const int width = shortBands[sfb + 1] - shortBands[sfb];
      for (int w = 0; w < 3; ++w) {
        const int steps = gain - 8 * g.subblockGain[w] - scaleStep * sf.shortBands[sfb][w];
        const int start = shortBands[sfb] * 3 + w * width;
        band(start, start + width, steps);
      }
    }
  }
}

void CLayerIIIDecoder::Stereo(int gr) {
  if (channels_ != 2 || header_.Mode() != kMPEGJointStereo) return;
  const bool ms = (header_.ModeExtension() & 2) != 0;
  const bool intensity = (header_.ModeExtension() & 1) != 0;
  float* left = work_->xr[0];
  float* right = work_->xr[1];
  // The right channel's coded lines are its nonzero ones (no requantised
  // value underflows to zero).
  const float* rq = work_->xr[1];
  const Layer3Tables& t = Tables();
  const bool mpeg1 = header_.Version() == 1;
  const float root = static_cast<float>(1.0 / std::sqrt(2.0));
  // Lines that intensity stereo codes; the others are mid/side or plain.
  bool isLine[576] = {};
  if (intensity) {
    const MPEGGranuleInfo& g = info_[gr][1];
    const MPEGScaleFactors& sf = scale_[1];
    const double step = intensityScale_ ? std::sqrt(0.5) : std::pow(0.5, 0.25);
    auto apply = [&](int i, int position, int illegalPosition) {
      if (mpeg1) {
        // Positions 7 and above are no intensity position.
        if (position < 0 || position >= 7) return;
        const float x = left[i];
        left[i] = x * t.intensityLeft[position];
        right[i] = x * t.intensityRight[position];
      } else {
        if (position == illegalPosition || position < 0 || position > 63) return;
        const float x = left[i];
        if (position == 0) {
          right[i] = x;
        } else if (position & 1) {
          left[i] = static_cast<float>(x * std::pow(step, (position + 1) / 2));
          right[i] = x;
        } else {
          right[i] = static_cast<float>(x * std::pow(step, position / 2));
        }
      }
      isLine[i] = true;
    };
    if (g.windowSwitching && g.blockType == 2) {
      const int* bands = kShortBands[bandTable_];
      const int first = g.mixedBlock ? 3 : 0;
      for (int w = 0; w < 3; ++w) {
        int top = first - 1;  // highest band of this window that the right channel codes
        for (int sfb = 12; sfb >= first && top < first; --sfb) {
          const int width = bands[sfb + 1] - bands[sfb];
          const int start = bands[sfb] * 3 + w * width;
          for (int j = 0; j < width; ++j)
            if (rq[start + j] != 0.0f) {
              top = sfb;
              break;
            }
          if (top >= first) break;
        }
        for (int sfb = std::max(top + 1, first); sfb < 13; ++sfb) {
          const int band = sfb == 12 ? 11 : sfb;
          const int width = bands[sfb + 1] - bands[sfb];
          const int start = bands[sfb] * 3 + w * width;
          for (int j = 0; j < width; ++j) apply(start + j, sf.shortBands[band][w], illegal_.shortBands[band][w]);
        }
      }
    } else {
      const int* bands = kLongBands[bandTable_];
      int last = -1;
      for (int i = 575; i >= 0; --i)
        if (rq[i] != 0.0f) {
          last = i;
          break;
        }
      int sfb = 0;
      while (sfb < 22 && bands[sfb + 1] <= last) ++sfb;
      if (last >= 0) ++sfb;
      for (; sfb < 22; ++sfb) {
        const int band = sfb == 21 ? 20 : sfb;
        for (int i = bands[sfb]; i < bands[sfb + 1]; ++i) apply(i, sf.longBands[band], illegal_.longBands[band]);
      }
    }
  }
  // Past the last coded line of both channels every line is zero, and
  // stays so.
  const int coded = std::max(work_->nonzero[0], work_->nonzero[1]);
  work_->nonzero[0] = work_->nonzero[1] = coded;
  if (ms) {
    for (int i = 0; i < coded; ++i) {
      if (isLine[i]) continue;
      const float m = left[i], s = right[i];
      left[i] = (m + s) * root;
      right[i] = (m - s) * root;
    }
  }
}

void CLayerIIIDecoder::Hybrid(int gr, int ch) {
  const MPEGGranuleInfo& g = info_[gr][ch];
  const Layer3Tables& t = Tables();
  float* xr = work_->xr[ch];
  const bool shortBlocks = g.windowSwitching && g.blockType == 2;
  // Lines from `coded` on are zero.
  int coded = work_->nonzero[ch];
  if (shortBlocks) {
    // Short blocks come window by window inside each band; the filterbank
    // wants the three windows of each line together.
    const int* bands = kShortBands[bandTable_];
    float reordered[576];
    const int first = g.mixedBlock ? 3 : 0;
    int last = first;
    for (int sfb = first; sfb < 13 && bands[sfb] * 3 < coded; ++sfb) {
      const int width = bands[sfb + 1] - bands[sfb];
      const int start = bands[sfb] * 3;
      for (int w = 0; w < 3; ++w)
        for (int j = 0; j < width; ++j) reordered[start + 3 * j + w] = xr[start + w * width + j];
      last = sfb + 1;
    }
    const int from = bands[first] * 3;
    const int to = std::max(from, bands[last] * 3);
    std::memcpy(xr + from, reordered + from, sizeof(float) * static_cast<size_t>(to - from));
    coded = std::max(coded, to);
  }
  // Subbands from `active` on have no input, even after the alias
  // butterflies carry the last coded lines into the next subband.
  const int active = std::min(32, (coded + 17) / 18 + 1);
  // Alias reduction between neighbouring subbands of long blocks.
  const int boundaries = std::min(active, shortBlocks ? (g.mixedBlock ? 2 : 1) : 32);
#if defined(__SSE2__)
  // Eight butterflies a boundary, four to a register: the lines below it
  // run backwards, and are reversed in the register.
  using mpeg_simd::Reverse;
  const __m128 cs0 = _mm_loadu_ps(t.aliasCs), cs1 = _mm_loadu_ps(t.aliasCs + 4);
  const __m128 ca0 = _mm_loadu_ps(t.aliasCa), ca1 = _mm_loadu_ps(t.aliasCa + 4);
  for (int sb = 1; sb < boundaries; ++sb) {
    float* p = xr + 18 * sb;
    const __m128 lo0 = Reverse(_mm_loadu_ps(p - 4)), lo1 = Reverse(_mm_loadu_ps(p - 8));
    const __m128 hi0 = _mm_loadu_ps(p), hi1 = _mm_loadu_ps(p + 4);
    _mm_storeu_ps(p - 4, Reverse(_mm_sub_ps(_mm_mul_ps(lo0, cs0), _mm_mul_ps(hi0, ca0))));
    _mm_storeu_ps(p - 8, Reverse(_mm_sub_ps(_mm_mul_ps(lo1, cs1), _mm_mul_ps(hi1, ca1))));
    _mm_storeu_ps(p, _mm_add_ps(_mm_mul_ps(hi0, cs0), _mm_mul_ps(lo0, ca0)));
    _mm_storeu_ps(p + 4, _mm_add_ps(_mm_mul_ps(hi1, cs1), _mm_mul_ps(lo1, ca1)));
  }
#else
  for (int sb = 1; sb < boundaries; ++sb)
    for (int i = 0; i < 8; ++i) {
      float& a = xr[18 * sb - 1 - i];
      float& b = xr[18 * sb + i];
      const float lo = a, hi = b;
      a = lo * t.aliasCs[i] - hi * t.aliasCa[i];
      b = hi * t.aliasCs[i] + lo * t.aliasCa[i];
    }
#endif
  float (*keep)[32] = work_->overlap[ch];
  float (*out)[32] = work_->hybrid;
  auto typeOf = [&g](int sb) { return (g.mixedBlock && sb < 2) ? 0 : (g.windowSwitching ? g.blockType : 0); };
  // The odd slots of odd subbands change sign (the synthesis expects the
  // frequency inversion undone); a product with -1 is exact.
  const Vec4 flip = {1.0f, -1.0f, 1.0f, -1.0f};
  // Which DCT-IV value each output takes: the first 18 outputs unfold as
  // c[9..17], -c[17..9]; the kept 18 as -c[8..0], -c[0..8].
  static constexpr int kNow[18] = {9, 10, 11, 12, 13, 14, 15, 16, 17, 17, 16, 15, 14, 13, 12, 11, 10, 9};
  static constexpr int kKept[18] = {8, 7, 6, 5, 4, 3, 2, 1, 0, 0, 1, 2, 3, 4, 5, 6, 7, 8};
  for (int sb0 = 0; sb0 < 32; sb0 += 4) {
    if (sb0 >= active) {
      for (int i = 0; i < 18; ++i) {
        const Vec4 o = Vec4{} + Load4(keep[i] + sb0);
        Store4(out[i] + sb0, (i & 1) ? o * flip : o);
        Store4(keep[i] + sb0, Vec4{});
      }
      continue;
    }
    // Only the first two subbands of a mixed block differ from the rest.
    const int type = typeOf(sb0);
    Vec4 c[18] = {};
    if (type != 2 || typeOf(sb0 + 3) != 2) {
      Vec4 x[18];
      LoadSideBySide(xr + 18 * sb0, x);
      LongTransform(x, c, t);
    }
    if (type != 2 && typeOf(sb0 + 3) == type) {
      const Vec4* now = t.windowNow[type];
      const Vec4* kept = t.windowKept[type];
      for (int i = 0; i < 18; ++i) {
        const Vec4 o = c[kNow[i]] * now[i] + Load4(keep[i] + sb0);
        Store4(out[i] + sb0, (i & 1) ? o * flip : o);
        Store4(keep[i] + sb0, c[kKept[i]] * kept[i]);
      }
      continue;
    }
    if (type == 2 && typeOf(sb0 + 3) == 2) {
      // Three 12-point transforms a subband, each windowed into its place
      // in the 36 outputs.
      Vec4 x[18];
      LoadSideBySide(xr + 18 * sb0, x);
      Vec4 result[36] = {};
      for (int w = 0; w < 3; ++w) {
        Vec4 y[12] = {};
        for (int k = 0; k < 6; ++k)
          for (int i = 0; i < 12; ++i) y[i] += x[3 * k + w] * t.shortCos[k][i];
        for (int i = 0; i < 12; ++i) result[6 + 6 * w + i] += y[i] * t.shortWindow[i];
      }
      for (int i = 0; i < 18; ++i) {
        const Vec4 o = result[i] + Load4(keep[i] + sb0);
        Store4(out[i] + sb0, (i & 1) ? o * flip : o);
        Store4(keep[i] + sb0, result[18 + i]);
      }
      continue;
    }
    // The long and short subbands of a mixed block: lane by lane.
    float lanes[18][4];
    std::memcpy(lanes, c, sizeof(lanes));
    for (int lane = 0; lane < 4; ++lane) {
      const int sb = sb0 + lane;
      const float sign = (sb & 1) ? -1.0f : 1.0f;
      float o[18];
      if (typeOf(sb) != 2) {
        const float* win = t.window[typeOf(sb)];
        for (int i = 0; i < 18; ++i) {
          const float now = i < 9 ? lanes[kNow[i]][lane] : -lanes[kNow[i]][lane];
          o[i] = now * win[i] + keep[i][sb];
          keep[i][sb] = -lanes[kKept[i]][lane] * win[18 + i];
        }
      } else {
        const float* in = xr + 18 * sb;
        float result[36] = {};
        for (int w = 0; w < 3; ++w) {
          float y[12] = {};
          for (int k = 0; k < 6; ++k)
            for (int i = 0; i < 12; ++i) y[i] += in[3 * k + w] * t.cos12[k][i];
          for (int i = 0; i < 12; ++i) result[6 + 6 * w + i] += y[i] * t.window12[i];
        }
        for (int i = 0; i < 18; ++i) {
          o[i] = result[i] + keep[i][sb];
          keep[i][sb] = result[18 + i];
        }
      }
      for (int i = 0; i < 18; ++i) out[i][sb] = (i & 1) ? o[i] * sign : o[i];
    }
  }
  CSynthesisFilter& filter = *filters_[ch];
  for (int slot = 0; slot < 18; ++slot) filter.CalculatePCM(out[slot], output_);
}

bool CLayerIIIDecoder::Decode() {
  if (!Init()) return false;
  ReadSideInfo();
  CBitReservoir& bits = *reservoir_;
  const int64_t frameStart = bits.BytesPut();
  const int mainData = header_.MainDataSize();
  // The main data follow the side information, on a byte boundary.
  const size_t from = (stream_.BitPosition() + 7) / 8;
  if (from < stream_.FrameBytes())
    bits.PutBytes(stream_.FrameData() + from, std::min(static_cast<size_t>(mainData), stream_.FrameBytes() - from));
  // The main data begin in earlier frames; when those bytes were never
  // put (the start, a seek) or are overwritten, the frame gives nothing.
  const int64_t begin = frameStart - mainDataBegin_;
  if (begin < 0 || begin < bits.BytesPut() - CBitReservoir::kBytes) return false;
  bits.SeekBits(begin * 8);
  for (int gr = 0; gr < granules_; ++gr) {
    for (int ch = 0; ch < channels_; ++ch) {
      const int64_t start = bits.BitsRead();
      if (header_.Version() == 1)
        ReadScaleFactorsMPEG1(gr, ch);
      else
        ReadScaleFactorsLSF(ch);
      const int64_t end = start + info_[gr][ch].part23Length;
      DecodeHuffman(gr, ch, end);
      bits.SeekBits(end);
      Requantise(gr, ch);
    }
    Stereo(gr);
    for (int ch = 0; ch < channels_; ++ch) Hybrid(gr, ch);
  }
  output_.WriteBuffer(0);
  return true;
}
