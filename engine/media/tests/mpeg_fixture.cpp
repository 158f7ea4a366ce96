#include "engine/media/tests/mpeg_fixture.h"

#include <algorithm>
#include <cmath>
#include <random>

#include "engine/media/mpeg_huffman_tables.h"
#include "engine/media/pcm_output.h"
#include "tests/support/test_files.h"

namespace {

// Packs bits most significant first. bit_ is the next free position in the last byte, and 0 means
// that the next bit opens a new byte.
class BitWriter {
 public:
  void Put(uint32_t value, int n) {
    for (int i = n - 1; i >= 0; --i) {
      // New bytes start as zero, so only set bits need writing and the unused tail of the last
      // byte is already zero padding.
      if (bit_ == 0) bytes_.push_back(0);
      if ((value >> i) & 1u) bytes_.back() |= static_cast<uint8_t>(0x80u >> bit_);
      bit_ = (bit_ + 1) & 7;
    }
  }
  std::vector<uint8_t>& Bytes() { return bytes_; }
  // Takes off the unused part of the last byte: after 12 bits there are 2 bytes and bit_ is 4, so
  // 16 - 4 = 12. At bit_ 0 the last byte is full and nothing comes off.
  [[nodiscard]] int Bits() const { return static_cast<int>(bytes_.size() * 8) - (bit_ ? 8 - bit_ : 0); }
  // Another writer's bits after these.
  void Append(const BitWriter& other) {
    // Goes bit by bit because this writer may stand in the middle of a byte. Bits() leaves out the
    // other's padding, so the parts join without a gap.
    for (int i = 0; i < other.Bits(); ++i) Put((other.bytes_[static_cast<size_t>(i / 8)] >> (7 - i % 8)) & 1u, 1);
  }

 private:
  std::vector<uint8_t> bytes_;
  int bit_ = 0;
};

// Copies the bytes into float storage instead of casting the pointer, which avoids misaligned
// access. One to three trailing bytes are ignored.
std::vector<float> FloatsOf(const std::vector<uint8_t>& bytes) {
  std::vector<float> out(bytes.size() / sizeof(float));
  std::copy_n(bytes.data(), out.size() * sizeof(float), reinterpret_cast<uint8_t*>(out.data()));
  return out;
}

std::vector<float> RunDecoder(const std::string& command, const std::string& hostPath) {
  TempFolder folder("mpeg-ref");
  const std::string out = folder.HostPath("ref.f32");
  // A failed command gives an empty vector, which callers can tell from a decode by its size.
  if (!MakeWith(command, hostPath, out)) return {};
  return FloatsOf(ReadBytes(out));
}

}  // namespace

bool MPEGToolsPresent() {
  // The chain of && exits with 0 only when all five programs are found.
  return RunTool("(command -v lame && command -v twolame && command -v sox && command -v ffmpeg && command -v mpg123)") ==
         0;
}

bool MakeWith(const std::string& command, const std::string& input, const std::string& output) {
  std::string line = command;
  for (const auto& [key, value] : {std::pair<std::string, std::string>{"%1", input}, {"%2", output}}) {
    // The search resumes behind the inserted path, so a path that contains the key is not expanded
    // again. The single quotes keep a path with spaces one shell word, so the path itself must
    // hold no single quote.
    for (size_t at = line.find(key); at != std::string::npos; at = line.find(key, at + value.size()))
      line.replace(at, key.size(), "'" + value + "'");
  }
  return RunTool(line) == 0;
}

std::vector<uint8_t> MakeLayerIFrames(int frames, int mode, uint32_t seed) {
  std::mt19937 rng(seed);
  std::vector<uint8_t> file;
  const int channels = mode == 3 ? 1 : 2;
  constexpr int kFrameBits = 448 * 8;
  for (int f = 0; f < frames; ++f) {
    const int extension = static_cast<int>(rng() % 4);
    // In joint stereo the subbands from the bound on share one allocation and one set of samples;
    // extensions 0 to 3 put it at 4, 8, 12 or 16. A bound of 32 means that nothing is shared.
    const int bound = mode == 1 ? extension * 4 + 4 : 32;
    int allocation[2][32] = {};
    // Must count exactly what is written below. One channel of an unshared subband with allocation
    // 3 costs 4 + 6 + 12 * 4 = 58 bits. Above the bound the samples count once, but each channel
    // still has its own scale factor.
    auto cost = [&]() {
      int bits = 32;
      for (int sb = 0; sb < 32; ++sb) {
        bits += sb < bound ? 4 * channels : 4;
        for (int ch = 0; ch < channels; ++ch)
          if (allocation[ch][sb]) bits += 6;
        for (int ch = 0; ch < (sb < bound ? channels : 1); ++ch)
          if (allocation[ch][sb]) bits += 12 * (allocation[ch][sb] + 1);
      }
      return bits;
    };
    for (int sb = 0; sb < 32; ++sb)
      for (int ch = 0; ch < channels; ++ch) allocation[ch][sb] = static_cast<int>(rng() % 15);
    // Channel 1 mirrors the shared allocation so that its scale factor is counted and written too.
    for (int sb = bound; sb < 32; ++sb) allocation[1][sb] = allocation[0][sb];
    // Always ends, because with every allocation at 0 a stereo frame needs at most 32 + 256 = 288
    // of the 3584 bits.
    while (cost() > kFrameBits) {
      const int sb = static_cast<int>(rng() % 32);
      const int ch = sb < bound ? static_cast<int>(rng() % static_cast<uint32_t>(channels)) : 0;
      if (allocation[ch][sb] > 0) --allocation[ch][sb];
      if (sb >= bound) allocation[1][sb] = allocation[0][sb];
    }
    BitWriter w;
    w.Put(0xFFF, 12);
    w.Put(1, 1);   // MPEG-1
    w.Put(3, 2);   // Layer I
    w.Put(1, 1);   // no checksum
    w.Put(14, 4);  // 448 kbit/s
    w.Put(1, 2);   // 48 kHz
    w.Put(0, 1);
    w.Put(0, 1);
    w.Put(static_cast<uint32_t>(mode), 2);
    w.Put(static_cast<uint32_t>(extension), 2);
    w.Put(0, 4);
    for (int sb = 0; sb < 32; ++sb)
      for (int ch = 0; ch < (sb < bound ? channels : 1); ++ch) w.Put(static_cast<uint32_t>(allocation[ch][sb]), 4);
    for (int sb = 0; sb < 32; ++sb)
      for (int ch = 0; ch < channels; ++ch)
        if (allocation[ch][sb]) w.Put(15 + rng() % 48, 6);  // at most 2^-4: the sum stays near full scale
    // Codes run from 0 to 2^(a+1) - 2, which leaves out the forbidden all-ones code: for
    // allocation 1 these are 0, 1 and 2 in two bits.
    for (int pass = 0; pass < 12; ++pass)
      for (int sb = 0; sb < 32; ++sb)
        for (int ch = 0; ch < (sb < bound ? channels : 1); ++ch)
          if (const int a = allocation[ch][sb]) w.Put(rng() % ((2u << a) - 1u), a + 1);
    std::vector<uint8_t>& bytes = w.Bytes();
    // Only pads, since the loop above has brought the bits down to 448 bytes at most.
    bytes.resize(448, 0);
    file.insert(file.end(), bytes.begin(), bytes.end());
  }
  return file;
}

// Side information and main data are written in parallel, because the side information holds each
// part's length, known only once the part is coded.
std::vector<uint8_t> MakeLayerIIIFrames(int frames, uint32_t seed) {
  std::mt19937 rng(seed);
  auto random = [&rng](uint32_t n) { return rng() % n; };
  constexpr int kFrameBytes = 417;  // 128 kbit/s at 44.1 kHz, no padding
  constexpr int kChannels = 2;
  // slen1 and slen2 by scale-factor compression.
  static constexpr int kSlen[2][16] = {{0, 0, 0, 0, 3, 1, 1, 1, 2, 2, 2, 3, 3, 3, 4, 4},
                                       {0, 1, 2, 3, 0, 1, 2, 3, 1, 2, 3, 1, 2, 3, 2, 3}};
  // Block kinds in turn: long, start, short, mixed short, stop.
  static constexpr int kTypes[5] = {0, 1, 2, 2, 3};
  std::vector<uint8_t> file;
  // Carries over from frame to frame, so the five kinds run on across the two granules of each
  // frame: long and start, short and mixed, stop and long. Both channels of a granule share a
  // kind.
  int kind = 0;
  for (int f = 0; f < frames; ++f) {
    BitWriter side, main;
    side.Put(0xFFF, 12);
    side.Put(1, 1);  // MPEG-1
    side.Put(1, 2);  // Layer III
    side.Put(1, 1);  // no checksum
    side.Put(9, 4);  // 128 kbit/s
    side.Put(0, 2);  // 44.1 kHz
    side.Put(0, 2);  // no padding, private bit
    side.Put(0, 2);  // stereo
    side.Put(0, 4);  // mode extension, copyright, original
    side.Put(0, 2);  // emphasis
    side.Put(0, 9);  // main data begin here
    side.Put(0, 3);  // private bits
    side.Put(0, 8);  // no scale-factor sharing
    for (int gr = 0; gr < 2; ++gr, kind = (kind + 1) % 5) {
      const int type = kTypes[kind];
      const bool mixed = kind == 3;
      for (int ch = 0; ch < kChannels; ++ch) {
        // Main data: scale factors, then big values (table 5 below line 36,
        // table 1 above), no count1 part.
        BitWriter part;
        const int compress = static_cast<int>(random(16));
        const int slen1 = kSlen[0][compress], slen2 = kSlen[1][compress];
        auto scale = [&](int bits) {
          // A length of 0 writes nothing and uses up no random number.
          if (bits) part.Put(random(1u << bits), bits);
        };
        // Short blocks have a scale factor per window. A mixed block has 8 long bands first and
        // then short bands from 3 on, so compression 5, with both lengths 1, takes 8 + 9 + 18 = 35
        // bits.
        if (type == 2) {
          if (mixed)
            for (int sfb = 0; sfb < 8; ++sfb) scale(slen1);
          for (int sfb = mixed ? 3 : 0; sfb < 12; ++sfb)
            for (int w = 0; w < 3; ++w) scale(sfb < 6 ? slen1 : slen2);
        } else {
          for (int sfb = 0; sfb < 21; ++sfb) scale(sfb < 11 ? slen1 : slen2);
        }
        const int pairs = 60 + static_cast<int>(random(40));
        for (int i = 0; i < pairs; ++i) {
          const int table = i < 18 ? 5 : 1;
          const MPEGHuffmanTable& t = kMPEGHuffmanTables[table];
          int v[2];
          for (int& x : v) x = random(5) < 2 ? 0 : static_cast<int>(random(static_cast<uint32_t>(t.size)));
          // Codes are stored row by row with the first value as the row: at a size of 4, the pair
          // (2, 3) is entry 11.
          const int e = v[0] * t.size + v[1];
          part.Put(t.codes[e], t.lengths[e]);
          for (int x : v)
            if (x) part.Put(random(2), 1);
        }
        // The length covers scale factors and codes together, so it is taken after both.
        const int bits = part.Bits();
        main.Append(part);
        side.Put(static_cast<uint32_t>(bits), 12);
        side.Put(static_cast<uint32_t>(pairs), 9);
        side.Put(170 + random(20), 8);  // global gain
        side.Put(static_cast<uint32_t>(compress), 4);
        if (type == 0) {
          side.Put(0, 1);
          side.Put(5, 5);
          side.Put(1, 5);
          side.Put(1, 5);
          side.Put(7, 4);  // region 1 from band 8 (line 36)
          // Puts region 2 at band 16. Its table is the same as that of region 1, so that boundary
          // does not alter the codes.
          side.Put(7, 3);
        } else {
          // Window switching has no room for a third table or region boundaries; the format fixes
          // the boundaries. Both branches write 22 bits after the flag.
          side.Put(1, 1);
          side.Put(static_cast<uint32_t>(type), 2);
          side.Put(mixed ? 1 : 0, 1);
          side.Put(5, 5);
          side.Put(1, 5);
          for (int w = 0; w < 3; ++w) side.Put(random(3), 3);  // subblock gains
        }
        // Pre-emphasis does not apply to short blocks, so their flag stays 0.
        side.Put(type == 2 ? 0 : random(2), 1);  // preflag
        side.Put(random(2), 1);                  // scale-factor scale
        side.Put(0, 1);                          // count1 table
      }
    }
    // Header and side information come to 52 + 4 * 59 = 288 bits, exactly 36 bytes, so the main
    // data can be joined as whole bytes.
    std::vector<uint8_t> frame = side.Bytes();
    const std::vector<uint8_t>& data = main.Bytes();
    frame.insert(frame.end(), data.begin(), data.end());
    // Leaves 381 bytes for the four parts of main data; anything longer would be cut off here.
    frame.resize(kFrameBytes, 0);
    file.insert(file.end(), frame.begin(), frame.end());
  }
  return file;
}

namespace {

MPEGDecoded Run(CMPEGStream& stream) {
  MPEGDecoded d;
  std::unique_ptr<CPCMOutput> output;
  d.result = DecodeMPEGStream(
      stream, [](int channels, int) { return std::make_unique<CMemoryPCMOutput>(channels, 1152, true); }, output,
      &d.counts);
  // When no output was created the cast gives null, and the result keeps 0 channels and no
  // samples.
  if (auto* memory = dynamic_cast<CMemoryPCMOutput*>(output.get())) {
    d.channels = memory->Channels();
    d.pcm = memory->Samples();
    d.unscaled = memory->Unscaled();
  }
  return d;
}

}  // namespace

MPEGDecoded DecodeFile(const std::string& windowsPath) {
  CMPEGStream stream;
  if (!stream.Open(windowsPath.c_str())) return {kMPEGNotOpen, 0, {}, {}, {}};
  return Run(stream);
}

MPEGDecoded DecodeBytes(const std::vector<uint8_t>& bytes) {
  CMPEGStream stream;
  if (!stream.OpenMemory(bytes.data(), bytes.size())) return {kMPEGNotOpen, 0, {}, {}, {}};
  return Run(stream);
}

std::vector<float> ReferenceFloats(const std::string& hostPath) {
  return RunDecoder("mpg123 -q --no-gapless -e f32 -O %2 %1", hostPath);
}

std::vector<float> FfmpegFloats(const std::string& hostPath, int layer) {
  // Any layer other than 1 or 2 selects the Layer III decoder.
  const std::string codec = layer == 1 ? "mp1float" : layer == 2 ? "mp2float" : "mp3float";
  // The codec option stands before -i, where ffmpeg applies it to the input and so picks the
  // decoder.
  return RunDecoder("ffmpeg -v quiet -y -c:a " + codec + " -i %1 -f f32le %2", hostPath);
}

Difference FloatDifference(const std::vector<float>& a, const std::vector<float>& b, int channels, int c) {
  Difference d;
  const size_t n = std::min(a.size(), b.size());
  double sum = 0;
  size_t count = 0;
  for (size_t i = 0; i < n; ++i) {
    // A negative c takes every sample and never looks at channels; otherwise channels must be
    // above 0.
    if (c >= 0 && static_cast<int>(i % static_cast<size_t>(channels)) != c) continue;
    const double e = (static_cast<double>(a[i]) - b[i]) * 32768.0;
    d.maxLsb = std::max(d.maxLsb, std::fabs(e));
    sum += e * e;
    ++count;
  }
  // With nothing compared the result is 0 rather than a division by zero.
  d.rmsLsb = count ? std::sqrt(sum / static_cast<double>(count)) : 0;
  return d;
}

Difference PcmDifference(const std::vector<int16_t>& pcm, const std::vector<float>& ref, int channels, int c) {
  Difference d;
  const size_t n = std::min(pcm.size(), ref.size());
  double sum = 0;
  size_t count = 0;
  for (size_t i = 0; i < n; ++i) {
    if (c >= 0 && static_cast<int>(i % static_cast<size_t>(channels)) != c) continue;
    // Truncation is toward zero and comes before the clamp: -0.00005 gives -1.6384 and then -1,
    // while 1.0 gives 32768 and is held at 32767.
    const double expected = std::clamp(std::trunc(32768.0 * ref[i]), -32768.0, 32767.0);
    const double e = pcm[i] - expected;
    d.maxLsb = std::max(d.maxLsb, std::fabs(e));
    sum += e * e;
    ++count;
  }
  d.rmsLsb = count ? std::sqrt(sum / static_cast<double>(count)) : 0;
  return d;
}
