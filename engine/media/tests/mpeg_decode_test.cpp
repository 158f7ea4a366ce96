// Decoding behaviour: the checksum that skips a frame, clamping, the
// single-channel filter, the reservoir at a cut and after a seek reset, and
// damaged files that must decode without faults.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "engine/media/mpeg_decode.h"
#include "engine/media/mpeg_header.h"
#include "engine/media/mpeg_layer3.h"
#include "engine/media/mpeg_synthesis.h"
#include "engine/media/pcm_output.h"
#include "engine/media/tests/mpeg_fixture.h"
#include "tests/support/test_files.h"

namespace {

// Records which channels samples were appended to.
class ChannelRecorder final : public CPCMOutput {
 public:
  // Reports open from the start, so code that asks before writing goes on to append.
  bool IsOpen() const override { return true; }
  void Append(int channel, int16_t sample) override {
    // The mask folds the channel number to 0 or 1, which keeps the index inside the array. A
    // sample sent to channel 1 still shows up in its own count.
    ++appended[channel & 1];
    samples.push_back(sample);
  }
  void WriteBuffer(int) override { ++buffers; }
  void Stop() override {}
  int appended[2] = {0, 0};
  int buffers = 0;
  std::vector<int16_t> samples;
};

// Steps from header to header by the computed frame size, beginning at byte 0, and never searches
// for a sync. The list therefore ends at the first place that does not parse, and is empty when
// the data do not begin with a header. A last frame that is cut short is still listed if its four
// header bytes are there.
std::vector<size_t> FrameOffsets(const std::vector<uint8_t>& bytes) {
  std::vector<size_t> offsets;
  for (size_t at = 0; at + 4 <= bytes.size();) {
    MPEGHeaderFields f;
    // The first byte is widened to unsigned before the shift by 24, since 0xFF shifted that far
    // does not fit a signed int. The other three bytes stay within int range.
    if (!ParseMPEGHeader((uint32_t{bytes[at]} << 24) | (bytes[at + 1] << 16) | (bytes[at + 2] << 8) | bytes[at + 3], f))
      break;
    offsets.push_back(at);
    at += static_cast<size_t>(MPEGFrameSize(f));
  }
  return offsets;
}

// A level of 4 at a scale of 32768 asks for values around 131072, far outside 16 bits, so a plain
// narrowing cast would wrap. Each pass yields 32 samples, and the check begins at sample 640,
// after 20 passes, because the 512-tap window takes 16 passes to fill.
TEST(MPEGSynthesisTest, FullScaleClampsInsteadOfWrapping) {
  for (const float level : {4.0f, -4.0f}) {
    SCOPED_TRACE(level);
    CSynthesisFilter filter(0, 32768.0f);
    // One buffer holds all 40 passes of 32 samples, so nothing is dropped before the single
    // WriteBuffer.
    CMemoryPCMOutput output(1, 32 * 40);
    for (int i = 0; i < 40; ++i) {
      filter.InputSample(level, 0);
      filter.CalculatePCM(output);
    }
    output.WriteBuffer(0);
    const std::vector<int16_t>& pcm = output.Samples();
    ASSERT_EQ(pcm.size(), 32u * 40u);
    // Once the window is full, every sample sits at the rail of its sign.
    for (size_t i = 32 * 20; i < pcm.size(); ++i) ASSERT_EQ(pcm[i], level > 0 ? 32767 : -32768) << i;
  }
}

// Each channel holds four samples. Channel 0 is offered six and loses two, and the append to
// channel 2 is the third loss.
TEST(MPEGOutputTest, AppendPastTheBufferIsDropped) {
  CMemoryPCMOutput output(2, 4);
  for (int i = 0; i < 6; ++i) output.Append(0, static_cast<int16_t>(i + 1));
  for (int i = 0; i < 4; ++i) output.Append(1, static_cast<int16_t>(-(i + 1)));
  output.Append(2, 99);  // no such channel
  EXPECT_EQ(output.Dropped(), 3u);
  output.WriteBuffer(0);
  EXPECT_EQ(output.Samples(), (std::vector<int16_t>{1, -1, 2, -2, 3, -3, 4, -4}));
  // A row of samples stops at the buffer's end too.
  const int16_t row[6] = {7, 8, 9, 10, 11, 12};
  // Four of the six fit, which takes the running drop count from 3 to 5, as WriteBuffer does not
  // reset it.
  output.AppendSamples(1, row, 6);
  output.AppendSamples(0, row, 1);
  EXPECT_EQ(output.Dropped(), 5u);
  output.WriteBuffer(0);
  // Samples() keeps growing, so the second buffer begins at index 8. Channel 0 received only one
  // sample this time, and its other slots read 0 rather than the 2, 3 and 4 of the buffer before.
  EXPECT_EQ(std::vector<int16_t>(output.Samples().begin() + 8, output.Samples().end()),
            (std::vector<int16_t>{7, 7, 0, 8, 0, 9, 0, 10}));
}

// Layer I frames (48 kHz, 448 kbit/s, stereo) of the given data after the
// header, zero-padded to the frame size.
std::vector<uint8_t> LayerIFrames(const std::vector<uint8_t>& data, int count) {
  // After the twelve sync bits, F means MPEG-1, Layer I, no checksum. E4 holds bit rate index 14,
  // sampling rate index 1 and no padding, which gives 12 * 448000 / 48000 = 112 slots of four
  // bytes, or 448 bytes.
  std::vector<uint8_t> frame = {0xFF, 0xFF, 0xE4, 0x00};
  frame.insert(frame.end(), data.begin(), data.end());
  frame.resize(448, 0);
  std::vector<uint8_t> bytes;
  for (int i = 0; i < count; ++i) bytes.insert(bytes.end(), frame.begin(), frame.end());
  return bytes;
}

// Both cases carry nonzero sample bits, so silence can only come from the way the allocation or
// scale factor is handled. The size check shows that the frames still produce their 384 samples
// per channel instead of being skipped.
TEST(MPEGLayerITest, ForbiddenAllocationAndScaleFactorLeaveTheSubbandSilent) {
  // Every allocation 15; then allocation 1 with scale factor 63 in subband 0.
  std::vector<uint8_t> scaleFactor63(32, 0);
  // The 32 bytes are the 4-bit allocations of 32 subbands in two channels. The high nibble of the
  // first byte is channel 0 of subband 0, so only that one is coded.
  scaleFactor63[0] = 0x10;
  // The top six bits are the scale factor 63, and the low two bits are already the first 2-bit
  // sample.
  scaleFactor63.push_back(0xFC);
  scaleFactor63.insert(scaleFactor63.end(), 4, 0xFF);
  const std::vector<uint8_t> cases[] = {std::vector<uint8_t>(444, 0xFF), scaleFactor63};
  for (const auto& data : cases) {
    SCOPED_TRACE(data.size());
    const MPEGDecoded d = DecodeBytes(LayerIFrames(data, 4));
    ASSERT_EQ(d.result, kMPEGFinished);
    ASSERT_EQ(d.pcm.size(), 4u * 384u * 2u);
    EXPECT_TRUE(std::all_of(d.pcm.begin(), d.pcm.end(), [](int16_t v) { return v == 0; }));
  }
}

class MPEGDecodeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A skip in SetUp keeps the test body from running, so the tests do not need to look for the
    // tools themselves.
    if (!MPEGToolsPresent()) GTEST_SKIP() << "lame, twolame, sox, ffmpeg and mpg123 are needed";
  }
  // Both file names are fixed, so every call overwrites the files of the one before and the bytes
  // must be taken from the return value. The checks are EXPECT because ASSERT needs a function
  // that returns void; after a failure the call still goes on to read the output.
  std::vector<uint8_t> Make(const std::string& source, const std::string& encode) {
    const std::string wav = folder_.HostPath("source.wav");
    const std::string out = folder_.HostPath("out.bin");
    EXPECT_TRUE(MakeWith(source, "", wav));
    EXPECT_TRUE(MakeWith(encode, wav, out));
    return ReadBytes(out);
  }
  TempFolder folder_{"mpeg-decode"};
};

// With -R sox repeats its pseudo-random sequence, so the noise is the same on every run. One
// second gives about 38 frames of 1152 samples.
constexpr const char* kNoise44 = "sox -R -n -r 44100 -c 2 -b 16 %2 synth 1 whitenoise vol 0.3";

// The -p switch makes twolame write checksums, without which the changed bit would go unnoticed.
TEST_F(MPEGDecodeTest, FrameWithAFailedChecksumGivesNothingAndTheNextDecodes) {
  std::vector<uint8_t> bytes = Make(kNoise44, "twolame --quiet -p -b 192 %1 %2");
  const MPEGDecoded clean = DecodeBytes(bytes);
  ASSERT_EQ(clean.counts.checksumFailed, 0);
  const std::vector<size_t> offsets = FrameOffsets(bytes);
  ASSERT_GT(offsets.size(), 10u);
  // Bytes 0 to 3 are the header and 4 to 5 the checksum, so byte 6 is the first one of the
  // allocations.
  bytes[offsets[5] + 6] ^= 0x10;  // an allocation bit of frame 5
  const MPEGDecoded damaged = DecodeBytes(bytes);
  ASSERT_EQ(damaged.result, kMPEGFinished);
  EXPECT_EQ(damaged.counts.checksumFailed, 1);
  EXPECT_EQ(damaged.counts.decoded, clean.counts.decoded - 1);
  const size_t frame = 1152 * 2;
  ASSERT_EQ(damaged.pcm.size(), clean.pcm.size() - frame);
  // Frames before agree; after the filters' memory has passed, so do the
  // frames after.
  EXPECT_TRUE(std::equal(clean.pcm.begin(), clean.pcm.begin() + 5 * frame, damaged.pcm.begin()));
  // The damaged output lacks frame 5, so clean frame 7 lines up with damaged frame 6. Clean frame
  // 6 is left out because its synthesis still draws on samples of the missing frame.
  EXPECT_TRUE(std::equal(clean.pcm.begin() + 7 * frame, clean.pcm.end(), damaged.pcm.begin() + 6 * frame));
}

TEST_F(MPEGDecodeTest, SingleChannelStreamsUseFilterZeroOnly) {
  for (const char* encode : {"lame --quiet -t --cbr -b 64 -m m %1 %2", "twolame --quiet -m m -b 64 %1 %2"}) {
    SCOPED_TRACE(encode);
    const std::vector<uint8_t> bytes =
        Make("sox -R -n -r 44100 -c 1 -b 16 %2 synth 0.5 whitenoise vol 0.3", encode);
    CMPEGStream stream;
    ASSERT_TRUE(stream.OpenMemory(bytes.data(), bytes.size()));
    CMPEGHeader header;
    // The loop takes over with a header already read, so the first one is read here.
    ASSERT_TRUE(header.ReadHeader(stream, nullptr));
    ChannelRecorder output;
    MPEGLoopCounts counts;
    ASSERT_EQ(RunMPEGFrameLoop(stream, header, output, {}, &counts), kMPEGFinished);
    EXPECT_EQ(output.appended[1], 0);
    EXPECT_EQ(output.appended[0], counts.decoded * 1152);
    // One buffer is written per decoded frame.
    EXPECT_EQ(output.buffers, counts.decoded);
  }
}

TEST_F(MPEGDecodeTest, CutFileSkipsFramesWhoseMainDataPrecedeTheCutAndMatchesAfter) {
  const std::vector<uint8_t> bytes = Make(kNoise44, "lame --quiet -t --cbr -b 128 %1 %2");
  const MPEGDecoded whole = DecodeBytes(bytes);
  const std::vector<size_t> offsets = FrameOffsets(bytes);
  // A cut at a frame whose main data begin in the frame before.
  size_t cutFrame = 0;
  for (size_t i = 10; i < offsets.size() && !cutFrame; ++i) {
    // The 9-bit offset follows the four header bytes directly: eight bits in byte 4 and the last
    // in the top bit of byte 5. Bytes 0x03 0x80 give 7, meaning that the main data start 7 bytes
    // back in earlier frames.
    const uint32_t begin = (uint32_t{bytes[offsets[i] + 4]} << 1) | (bytes[offsets[i] + 5] >> 7);
    if (begin > 0) cutFrame = i;
  }
  ASSERT_GT(cutFrame, 0u);
  const std::vector<uint8_t> cut(bytes.begin() + static_cast<ptrdiff_t>(offsets[cutFrame]), bytes.end());
  const MPEGDecoded tail = DecodeBytes(cut);
  ASSERT_EQ(tail.result, kMPEGFinished);
  const int skipped = tail.counts.frames - tail.counts.decoded;
  EXPECT_GE(skipped, 1);
  const size_t frame = 1152 * 2;
  // Skipped frames add no samples. This must hold before the comparison below, which reads as many
  // values from the tail as remain in the whole.
  ASSERT_EQ(tail.pcm.size(), (offsets.size() - cutFrame - static_cast<size_t>(skipped)) * frame);
  // From the second decoded frame on (the overlap and the filters have
  // filled), the tail is the whole file's, frame by frame.
  const size_t from = (cutFrame + static_cast<size_t>(skipped) + 1) * frame;
  EXPECT_TRUE(std::equal(whole.pcm.begin() + static_cast<ptrdiff_t>(from), whole.pcm.end(), tail.pcm.begin() + frame));
}

TEST_F(MPEGDecodeTest, AfterResetForSeekAFrameWithEarlierMainDataIsSkipped) {
  const std::vector<uint8_t> bytes = Make(kNoise44, "lame --quiet -t --cbr -b 128 %1 %2");
  CMPEGStream stream;
  ASSERT_TRUE(stream.OpenMemory(bytes.data(), bytes.size()));
  CMPEGHeader header;
  ASSERT_TRUE(header.ReadHeader(stream, nullptr));
  CSynthesisFilter f0(0, 32768.0f), f1(1, 32768.0f);
  CMemoryPCMOutput output(2, 1152);
  CLayerIIIDecoder decoder(stream, header, f0, f1, output, false);
  ASSERT_TRUE(decoder.Init());
  int decodedBefore = 0;
  for (int i = 0; i < 10; ++i) {
    decodedBefore += decoder.Decode() ? 1 : 0;
    // Decode works on the frame whose header was read last, so each call is followed by reading
    // the next header.
    ASSERT_TRUE(header.ReadHeader(stream, nullptr));
  }
  EXPECT_EQ(decodedBefore, 10);
  decoder.ResetForSeek();
  // Find the next frame whose main data begin earlier.
  while ((stream.FrameData()[0] << 1 | stream.FrameData()[1] >> 7) == 0) {
    EXPECT_TRUE(decoder.Decode());
    ASSERT_TRUE(header.ReadHeader(stream, nullptr));
    // The frame just decoded has refilled the reservoir; without another reset the next one could
    // find its earlier data there.
    decoder.ResetForSeek();
  }
  const size_t before = output.Buffers();
  EXPECT_FALSE(decoder.Decode());
  EXPECT_EQ(output.Buffers(), before);
}

TEST_F(MPEGDecodeTest, DamagedFilesDecodeWithoutFaults) {
  const std::vector<uint8_t> vbr = Make("sox -R -n -r 44100 -c 2 -b 16 %2 synth 0.2 whitenoise pad 0 10",
                                        "lame --quiet -t -V 0 %1 %2");
  const std::vector<uint8_t> mp3 = Make(kNoise44, "lame --quiet -t --cbr -b 128 -m j %1 %2");
  const std::vector<uint8_t> mp2 = Make(kNoise44, "twolame --quiet -b 192 %1 %2");
  // The fixed seed damages the same bits on every run, so a failing file index can be reproduced.
  std::mt19937 rng(99);
  std::vector<std::vector<uint8_t>> files = {vbr};
  for (const auto* clean : {&mp3, &mp2}) {
    // Half the file plus 77 bytes, so the end need not fall on a frame boundary.
    files.emplace_back(clean->begin(), clean->begin() + static_cast<ptrdiff_t>(clean->size() / 2 + 77));
    std::vector<uint8_t> garbage(5000);
    // Every byte lies in 0xE0 to 0xFF, so whatever follows a 0xFF completes eleven set bits. That
    // happens about once in 32 bytes, or some 156 times here.
    for (uint8_t& b : garbage) b = static_cast<uint8_t>(rng() | 0xE0u);  // dense in false sync
    garbage.insert(garbage.end(), clean->begin(), clean->end());
    files.push_back(garbage);
    for (int rate : {200, 20}) {
      std::vector<uint8_t> flipped = *clean;
      // One bit is flipped in each block of 200 or 20 bytes. The second modulo keeps a short last
      // block in range: with 1010 bytes and i at 1000, an offset of 57 becomes 7.
      for (size_t i = 0; i < flipped.size(); i += static_cast<size_t>(rate))
        flipped[i + rng() % static_cast<uint32_t>(rate) % (flipped.size() - i)] ^= static_cast<uint8_t>(1u << (rng() % 8));
      files.push_back(flipped);
    }
  }
  for (size_t i = 0; i < files.size(); ++i) {
    SCOPED_TRACE(i);
    const MPEGDecoded d = DecodeBytes(files[i]);
    // Either ending is accepted, since damage may leave no usable header; the samples themselves
    // are not compared.
    EXPECT_TRUE(d.result == kMPEGFinished || d.result == kMPEGNoHeader) << d.result;
    EXPECT_EQ(d.pcm.size() % 2, 0u);
  }
}

}  // namespace
