// Sound written by the writer and decoded a second at a time: PCM equals the
// source, Vorbis equals libvorbis's own decode of the same packets from the
// start, whichever second is entered first.
#include <gtest/gtest.h>
#include <vorbis/codec.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "engine/media/qzv_format.h"
#include "engine/media/qzv_sound.h"
#include "engine/media/tests/qzv_fixtures.h"
#include "engine/media/video_player.h"

namespace {

using namespace qzv_test;

struct Opened {
  Bytes bytes;
  CQZVFile file;
  CQZVSoundDecoder decoder;
  int32_t Open(const QZVSoundInput& s) {
    if (BuildQZV(nullptr, &s, &bytes) != 0) return 1;
    return Open();
  }
  int32_t Open() {
    const int32_t r = file.OpenMemory(bytes.data(), bytes.size(), 0, 1);
    return r != 0 ? r : decoder.Open(&file);
  }
  // Every second in the order given, laid out at its place.
  Bytes Decode(const std::vector<uint32_t>& order) {
    const uint32_t second = decoder.BytesPerSecond();
    Bytes all(size_t(second) * decoder.Seconds());
    for (uint32_t n : order) decoder.DecodeSecond(n, &all[size_t(n) * second]);
    return all;
  }
};

std::vector<uint32_t> Forward(uint32_t n) {
  std::vector<uint32_t> order(n);
  for (uint32_t i = 0; i < n; ++i) order[i] = i;
  return order;
}
std::vector<uint32_t> Backward(uint32_t n) {
  std::vector<uint32_t> order = Forward(n);
  std::reverse(order.begin(), order.end());
  return order;
}

// The source followed by silence up to whole seconds.
Bytes Padded(const QZVSoundInput& s, size_t seconds) {
  Bytes out = s.pcm;
  out.resize(seconds * s.rate * s.channels * (s.bits / 8), s.bits == 8 ? 0x80 : 0);
  return out;
}

struct SoundCase {
  uint16_t rate;
  uint8_t bits, channels;
  uint32_t frames;
};

class PCMSeconds : public ::testing::TestWithParam<SoundCase> {};

TEST_P(PCMSeconds, EqualTheSourceThenSilence) {
  const SoundCase c = GetParam();
  Opened o;
  ASSERT_EQ(o.Open(Sound(c.rate, c.bits, c.channels, kQZVAudioPCM, c.frames)), 0);
  const QZVSoundInput s = Sound(c.rate, c.bits, c.channels, kQZVAudioPCM, c.frames);
  const uint32_t seconds = (c.frames + c.rate - 1) / c.rate;
  ASSERT_EQ(o.decoder.Seconds(), seconds);
  EXPECT_EQ(o.Decode(Backward(seconds)), Padded(s, seconds));
  Bytes beyond(o.decoder.BytesPerSecond(), 7);
  EXPECT_EQ(o.decoder.DecodeSecond(seconds, beyond.data()), 0u);
  EXPECT_EQ(beyond, Bytes(beyond.size(), c.bits == 8 ? 0x80 : 0));
}

INSTANTIATE_TEST_SUITE_P(RatesDepthsChannels, PCMSeconds,
                         ::testing::Values(SoundCase{11025, 8, 1, 11025 * 2 + 100}, SoundCase{11025, 16, 2, 11025 * 3},
                                           SoundCase{22050, 16, 1, 22050 + 1}, SoundCase{44100, 8, 2, 1000}));

TEST(QZVPCMBlocks, ABlockLongerThanASecondGivesOnlyItsSecond) {
  QZVSoundInput s = Sound(11025, 16, 1, kQZVAudioPCM, 11025 * 2);
  std::vector<QZVChunk> chunks = Chunks(nullptr, &s);
  // Block 0 claims both seconds.
  Put32(Find(chunks, "ATBL")->data, 4, 2 * 11025 * 2);
  Opened o;
  o.bytes = AssembleQZV(chunks);
  ASSERT_EQ(o.Open(), 0);
  Bytes second(o.decoder.BytesPerSecond());
  EXPECT_EQ(o.decoder.DecodeSecond(0, second.data()), 11025u * 2);
  EXPECT_TRUE(std::equal(second.begin(), second.end(), s.pcm.begin()));
}

class VorbisSeconds : public ::testing::TestWithParam<SoundCase> {};

TEST_P(VorbisSeconds, EqualTheSequentialDecodeInAnyOrder) {
  const SoundCase c = GetParam();
  const QZVSoundInput s = Sound(c.rate, c.bits, c.channels, kQZVAudioVorbis, c.frames);
  Bytes expected = SequentialVorbis(s);
  const uint32_t seconds = (c.frames + c.rate - 1) / c.rate;
  expected.resize(size_t(seconds) * c.rate * c.channels * (c.bits / 8), c.bits == 8 ? 0x80 : 0);
  Opened o;
  ASSERT_EQ(o.Open(s), 0);
  EXPECT_EQ(o.Decode(Forward(seconds)), expected);
  EXPECT_EQ(o.Decode(Backward(seconds)), expected);
  // A loop: the last second, then the first again.
  const uint32_t second = o.decoder.BytesPerSecond();
  Bytes last(second), first(second);
  o.decoder.DecodeSecond(seconds - 1, last.data());
  o.decoder.DecodeSecond(0, first.data());
  EXPECT_TRUE(std::equal(last.begin(), last.end(), expected.end() - second));
  EXPECT_TRUE(std::equal(first.begin(), first.end(), expected.begin()));
}

INSTANTIATE_TEST_SUITE_P(RatesDepthsChannels, VorbisSeconds,
                         ::testing::Values(SoundCase{22050, 16, 1, 22050 * 4}, SoundCase{11025, 16, 2, 11025 * 3 + 500},
                                           SoundCase{11025, 8, 1, 11025 * 2 + 17}, SoundCase{44100, 16, 2, 44100 + 3000}));

TEST(QZVVorbisBlocks, RecordsThatOverrunTheirBlockEndIt) {
  const QZVSoundInput s = Sound(22050, 16, 1, kQZVAudioVorbis, 22050 * 2);
  Opened good;
  ASSERT_EQ(good.Open(s), 0);
  Bytes whole(good.decoder.BytesPerSecond());
  const uint32_t full = good.decoder.DecodeSecond(1, whole.data());
  EXPECT_EQ(full, 22050u * 2);
  Opened o;
  ASSERT_EQ(o.Open(s), 0);
  // The third record of block 1 claims a length past the block's end.
  const QZVSoundEntry& block = o.file.SoundBlocks()[1];
  size_t at = size_t(block.offset);
  for (int k = 0; k < 2; ++k) at += 12 + Get32(o.bytes, at);
  Put32(o.bytes, at, block.size);
  Bytes part(o.decoder.BytesPerSecond());
  const uint32_t produced = o.decoder.DecodeSecond(1, part.data());
  EXPECT_LT(produced, full);
  EXPECT_TRUE(std::equal(part.begin(), part.begin() + produced, whole.begin()));
  EXPECT_TRUE(std::all_of(part.begin() + produced, part.end(), [](uint8_t b) { return b == 0; }));
}

TEST(QZVVorbisBlocks, HeadersThatDisagreeWithTheFileHeaderAreRefused) {
  // Mono Vorbis under a header that says stereo would read a second plane
  // the decoder does not have; another rate would mistime every second.
  const QZVSoundInput s = Sound(22050, 16, 1, kQZVAudioVorbis, 22050);
  for (int field : {23, 20}) {
    std::vector<QZVChunk> chunks = Chunks(nullptr, &s);
    QZVChunk* fhdr = Find(chunks, "FHDR");
    if (field == 23) fhdr->data[23] = 2;
    else Put16(fhdr->data, 20, 11025);
    // Keep the sound table the length the header now implies.
    QZVChunk* atbl = Find(chunks, "ATBL");
    if (field == 20) atbl->data.resize(16, 0);
    Opened o;
    o.bytes = AssembleQZV(chunks);
    EXPECT_EQ(o.Open(), kVideoQZVBadChunk) << field;
  }
}

}  // namespace
