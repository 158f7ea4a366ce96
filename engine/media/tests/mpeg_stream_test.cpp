// The MPEG stream reader and frame header: the header table, what is no
// header, sync over garbage, tags and appended streams, the bit reader's
// bounds, the padding table and seeking.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "engine/media/mpeg_header.h"
#include "engine/media/mpeg_stream.h"
#include "engine/media/tests/mpeg_fixture.h"
#include "tests/support/test_files.h"

namespace {

// Splits the word most significant byte first, so 0xFFFB9044 becomes FF FB 90 44, the order a
// header has in a file.
std::vector<uint8_t> Word(uint32_t w) {
  return {static_cast<uint8_t>(w >> 24), static_cast<uint8_t>(w >> 16), static_cast<uint8_t>(w >> 8),
          static_cast<uint8_t>(w)};
}

// Frames of one header word with zero data, back to back.
std::vector<uint8_t> FramesOf(uint32_t word, int count) {
  MPEGHeaderFields f;
  EXPECT_TRUE(ParseMPEGHeader(word, f));
  std::vector<uint8_t> bytes;
  for (int i = 0; i < count; ++i) {
    // The frame length comes from the header word itself, so each header starts where the one
    // before says its frame ends: 0, 417 and 834 for three frames of 0xFFFB9044.
    std::vector<uint8_t> frame(static_cast<size_t>(MPEGFrameSize(f)), 0);
    const std::vector<uint8_t> h = Word(word);
    std::copy(h.begin(), h.end(), frame.begin());
    bytes.insert(bytes.end(), frame.begin(), frame.end());
  }
  return bytes;
}

TEST(MPEGHeaderTest, FieldsSizesTimingAndNamesFollowTheHeaderWord) {
  const struct {
    uint32_t word;
    int layer, size;
    float ms;
    const char *layerName, *rateName, *modeName, *versionName;
  } cases[] = {
      {0xFFFB9244u, 3, 418, 26.12245f, "III", "44.1 kHz", "Joint stereo", "MPEG-1"},
      {0xFFFB9044u, 3, 417, 26.12245f, "III", "44.1 kHz", "Joint stereo", "MPEG-1"},
      {0xFFFB94C4u, 3, 384, 24.0f, "III", "48 kHz", "Single channel", "MPEG-1"},
      {0xFFF38004u, 3, 208, 26.12245f, "III", "22.05 kHz", "Stereo", "MPEG-2 LSF"},
      // LSF Layer II frames hold 1152 samples: not halved.
      {0xFFF58084u, 2, 417, 52.2449f, "II", "22.05 kHz", "Dual channel", "MPEG-2 LSF"},
      {0xFFFD4800u, 2, 288, 36.0f, "II", "32 kHz", "Stereo", "MPEG-1"},
      {0xFFFFE400u, 1, 448, 8.0f, "I", "48 kHz", "Stereo", "MPEG-1"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.word));
    CMPEGStream stream;
    // Three frames rather than one, so that another valid header follows the first at the computed
    // distance. The garbage test below shows that lone header words are passed over.
    const std::vector<uint8_t> bytes = FramesOf(c.word, 3);
    ASSERT_TRUE(stream.OpenMemory(bytes.data(), bytes.size()));
    CMPEGHeader header;
    ASSERT_TRUE(header.ReadHeader(stream, nullptr));
    EXPECT_EQ(header.Layer(), c.layer);
    EXPECT_EQ(header.FrameSize(), c.size);
    // None of these words announces a CRC, since the low bit of the second byte is 1 in each, so
    // the data is the frame less its four header bytes.
    EXPECT_EQ(header.FrameDataSize(), c.size - 4);
    // The table holds rounded values (1152 samples at 44100 Hz last 26.12245 ms), hence the
    // tolerance.
    EXPECT_NEAR(header.MsPerFrame(), c.ms, 1e-3);
    EXPECT_STREQ(header.LayerName(), c.layerName);
    EXPECT_STREQ(header.SampleRateName(), c.rateName);
    EXPECT_STREQ(header.ModeName(), c.modeName);
    EXPECT_STREQ(header.VersionName(), c.versionName);
  }
}

TEST(MPEGHeaderTest, ForbiddenFieldsAndMPEG25AreNoHeader) {
  // Each is the valid word 0xFFFB9044 with a single field altered, so a refusal can only come from
  // that field.
  const uint32_t words[] = {
      0xFFFB0044u,  // free format
      0xFFFBF044u,  // bitrate index 15
      0xFFF99044u,  // layer bits 00
      0xFFFB9C44u,  // sampling frequency index 3
      0xFFE39044u,  // MPEG-2.5: 11 sync bits
  };
  for (uint32_t w : words) {
    SCOPED_TRACE(std::to_string(w));
    MPEGHeaderFields f;
    EXPECT_FALSE(ParseMPEGHeader(w, f));
    // Nor does a file of such frames (sized as if valid) give one.
    std::vector<uint8_t> bytes;
    for (int i = 0; i < 8; ++i) {
      const std::vector<uint8_t> h = Word(w);
      bytes.insert(bytes.end(), h.begin(), h.end());
      // Four header bytes and 413 zeros make 417, the frame size of 0xFFFB9044, so the eight words
      // repeat at the distance a valid stream would have.
      bytes.resize(bytes.size() + 413, 0);
    }
    CMPEGStream stream;
    // Opening succeeds even when the bytes hold no header; it is ReadHeader that reports it.
    ASSERT_TRUE(stream.OpenMemory(bytes.data(), bytes.size()));
    CMPEGHeader header;
    EXPECT_FALSE(header.ReadHeader(stream, nullptr));
  }
}

TEST(MPEGStreamTest, BitsPastTheFrameDataAreZerosAndWholeWordsRead) {
  std::vector<uint8_t> bytes = Word(0xDEADBEEFu);
  bytes.push_back(0xA5);
  CMPEGStream stream;
  ASSERT_TRUE(stream.OpenMemory(bytes.data(), bytes.size()));
  // Five bytes are 40 bits, used up by the reads of 4, 32 and 4. The 32-bit read begins at bit 4,
  // so it must join bits from both sides of the first 32-bit word's end.
  ASSERT_TRUE(stream.ReadFrame(5));
  EXPECT_EQ(stream.ReadBits(4), 0xDu);
  EXPECT_EQ(stream.ReadBits(32), 0xEADBEEFAu);
  EXPECT_EQ(stream.ReadBits(4), 0x5u);
  // All 40 bits are spent by now, so both a full word and a part of one must come back as zeros
  // instead of bytes from beyond the frame.
  EXPECT_EQ(stream.ReadBits(32), 0u);
  EXPECT_EQ(stream.ReadBits(7), 0u);
  // A frame larger than the buffer is not read at all.
  CMPEGStream big;
  std::vector<uint8_t> large(4000, 0x11);
  ASSERT_TRUE(big.OpenMemory(large.data(), large.size()));
  // The limit is inclusive: exactly kFrameBufferBytes is accepted, one more is refused, and the
  // refusal leaves the stream usable for the read after it.
  EXPECT_FALSE(big.ReadFrame(CMPEGStream::kFrameBufferBytes + 1));
  EXPECT_TRUE(big.ReadFrame(CMPEGStream::kFrameBufferBytes));
}

TEST(MPEGStreamTest, ChecksumIsTheStandardsCrc16) {
  // CRC-16 with generator 0x8005 from 0xFFFF over "123456789" (the
  // CRC-16/CMS check value).
  CMPEGCrc16 crc;
  // Each digit goes in as one 8-bit field, so the result also depends on the order in which
  // AddBits takes the bits of a field.
  for (const char* p = "123456789"; *p; ++p) crc.AddBits(static_cast<uint8_t>(*p), 8);
  EXPECT_EQ(crc.Checksum(), 0xAEE7u);
}

class MPEGFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A skip in SetUp keeps the test body from running, so Make is not called without the
    // encoders.
    if (!MPEGToolsPresent()) GTEST_SKIP() << "lame, twolame, sox, ffmpeg and mpg123 are needed";
  }
  // A file made by a source command and an encoder command (%1 in, %2 out).
  std::vector<uint8_t> Make(const std::string& source, const std::string& encode) {
    // source.wav stays in the folder until the next Make overwrites it. The test of non-MPEG files
    // reads it back as its WAVE input.
    const std::string wav = folder_.HostPath("source.wav");
    const std::string out = folder_.HostPath("out.bin");
    // The source command generates its sound and has no input, so its %1 is empty. The encoder
    // then takes that wav as %1.
    EXPECT_TRUE(MakeWith(source, "", wav));
    EXPECT_TRUE(MakeWith(encode, wav, out));
    return ReadBytes(out);
  }
  TempFolder folder_{"mpeg-stream"};
};

// -R makes sox repeat the same noise on each run. One second at 1152 samples a frame is a little
// over 38 frames, which the seek test needs for its frame 25.
constexpr const char* kNoise44 = "sox -R -n -r 44100 -c 2 -b 16 %2 synth 1 whitenoise vol 0.3";
// -t leaves out lame's information frame, so the file begins with a frame of sound and each frame
// counts as one.
constexpr const char* kLame = "lame --quiet -t --cbr -b 128 %1 %2";

TEST_F(MPEGFileTest, MPEG25AndNonMPEGFilesFindNoHeader) {
  const std::vector<uint8_t> mpeg25 = Make("sox -R -n -r 11025 -c 1 -b 16 %2 synth 1 whitenoise vol 0.3", kLame);
  // An encoder that wrote next to nothing could also end in no header, so the size is checked
  // before the result is trusted.
  ASSERT_GT(mpeg25.size(), 1000u);
  EXPECT_EQ(DecodeBytes(mpeg25).result, kMPEGNoHeader);
  const std::vector<uint8_t> wave = ReadBytes(folder_.HostPath("source.wav"));
  EXPECT_EQ(DecodeBytes(wave).result, kMPEGNoHeader);
}

TEST_F(MPEGFileTest, GarbageAndTagsBeforeTheFirstFrameAreSkipped) {
  const std::vector<uint8_t> plain = Make(kNoise44, kLame);
  const MPEGDecoded expected = DecodeBytes(plain);
  ASSERT_EQ(expected.result, kMPEGFinished);

  // A fixed seed gives the same garbage on each run, so a failure can be repeated.
  std::mt19937 rng(7);
  std::vector<uint8_t> garbage(3000);
  for (uint8_t& b : garbage) b = static_cast<uint8_t>(rng());
  // False sync words of another rate and of this one, each alone.
  for (size_t at = 100; at + 4 < garbage.size(); at += 700) {
    const std::vector<uint8_t> w = Word(at % 1400 ? 0xFFFB9444u : 0xFFFB9044u);
    std::copy(w.begin(), w.end(), garbage.begin() + static_cast<ptrdiff_t>(at));
  }
  std::vector<uint8_t> led = garbage;
  led.insert(led.end(), plain.begin(), plain.end());

  // An ID3v2 tag whose body is full of sync words.
  std::vector<uint8_t> tag = {'I', 'D', '3', 3, 0, 0, 0, 0, 0x10, 0};  // 2048 bytes
  // 512 words of four bytes fill exactly the size in the tag's header. That size holds seven bits
  // to a byte, so 0x10 in the third place means 16 * 128 = 2048.
  for (int i = 0; i < 512; ++i) {
    const std::vector<uint8_t> w = Word(0xFFFB9044u);
    tag.insert(tag.end(), w.begin(), w.end());
  }
  std::vector<uint8_t> tagged = tag;
  tagged.insert(tagged.end(), plain.begin(), plain.end());

  for (const auto* file : {&led, &tagged}) {
    const MPEGDecoded got = DecodeBytes(*file);
    ASSERT_EQ(got.result, kMPEGFinished);
    // Comparing all samples catches both a false frame decoded from the lead-in and a real first
    // frame lost to it.
    EXPECT_EQ(got.pcm, expected.pcm);
  }
}

TEST_F(MPEGFileTest, AppendedStreamOfAnotherRateOrChannelCountIsSkipped) {
  const std::vector<uint8_t> first = Make(kNoise44, kLame);
  const std::vector<uint8_t> other = Make("sox -R -n -r 48000 -c 2 -b 16 %2 synth 1 whitenoise vol 0.3", kLame);
  const std::vector<uint8_t> mono = Make("sox -R -n -r 44100 -c 1 -b 16 %2 synth 1 whitenoise vol 0.3", kLame);
  const MPEGDecoded expected = DecodeBytes(first);
  // The first tail differs from the start only in sample rate and the second only in channel
  // count, so either difference alone must be enough to skip it.
  for (const auto* tail : {&other, &mono}) {
    std::vector<uint8_t> joined = first;
    joined.insert(joined.end(), tail->begin(), tail->end());
    const MPEGDecoded got = DecodeBytes(joined);
    ASSERT_EQ(got.result, kMPEGFinished);
    EXPECT_EQ(got.counts.frames, expected.counts.frames);
    EXPECT_EQ(got.pcm, expected.pcm);
  }
}

TEST_F(MPEGFileTest, PaddingTableGrowsPastTheFirstFramesCountInVbrFiles) {
  // A loud burst makes the first frames large; the silence after is coded
  // in the smallest frames, which far outnumber size / first frame size.
  const std::vector<uint8_t> bytes =
      Make("sox -R -n -r 44100 -c 2 -b 16 %2 synth 0.2 whitenoise pad 0 10", "lame --quiet -t -V 0 %1 %2");
  CMPEGStream stream;
  ASSERT_TRUE(stream.OpenMemory(bytes.data(), bytes.size()));
  CMPEGHeader header;
  ASSERT_TRUE(header.ReadHeader(stream, nullptr));
  // Taken while the first, large frame is the current one. This is the estimate that the number of
  // frames read has to exceed.
  const int firstCount = header.MaxFrameCount(stream);
  // Starts at 1 for the header already read above.
  int frames = 1;
  while (header.ReadHeader(stream, nullptr)) ++frames;
  // Without more frames than the estimate, the size check below would say nothing about growth.
  EXPECT_GT(frames, firstCount);
  // The table has one entry for each header read, the first included.
  EXPECT_EQ(header.PaddingTable().size(), static_cast<size_t>(frames));
}

TEST_F(MPEGFileTest, SeekToFrameStandsAtThatFrame) {
  const std::vector<uint8_t> bytes = Make(kNoise44, kLame);
  // Offsets of the frames, from the headers.
  std::vector<size_t> offsets;
  for (size_t at = 0; at + 4 <= bytes.size();) {
    MPEGHeaderFields f;
    ASSERT_TRUE(ParseMPEGHeader((uint32_t{bytes[at]} << 24) | (bytes[at + 1] << 16) | (bytes[at + 2] << 8) | bytes[at + 3], f));
    offsets.push_back(at);
    at += static_cast<size_t>(MPEGFrameSize(f));
  }
  // Frame 25 is checked against the start of frame 26, so the file must hold well over that many.
  ASSERT_GT(offsets.size(), 30u);
  CMPEGStream stream;
  ASSERT_TRUE(stream.OpenMemory(bytes.data(), bytes.size()));
  CMPEGHeader header;
  // Frames 0 to 9 have been read before the seeks, so 0, 5 and 9 go back over known frames while
  // 25 lies ahead of them.
  for (int i = 0; i < 10; ++i) ASSERT_TRUE(header.ReadHeader(stream, nullptr));
  for (int frame : {0, 5, 9, 25}) {
    SCOPED_TRACE(frame);
    ASSERT_TRUE(header.SeekToFrame(stream, frame));
    EXPECT_EQ(stream.CurrentFrame(), frame);
    // The seek reads the frame too, so the stream stands at the start of the next one: after a
    // seek to 5 the position is offsets[6].
    EXPECT_EQ(stream.Position(), static_cast<int64_t>(offsets[static_cast<size_t>(frame) + 1]));
  }
  EXPECT_FALSE(header.SeekToFrame(stream, 100000));
}

}  // namespace
