// Loading: WAVE images made by sox and ffmpeg and by hand, the three
// sources, and the bank's limits and error codes.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "engine/media/sound_bank.h"
#include "engine/media/tests/sound_fixture.h"
#include "engine/media/wave_parse.h"
#include "platform/directsound.h"
#include "platform/hostctl.h"
#include "platform/resources.h"
#include "tests/support/test_files.h"
#include "tools/archive_writer.h"
#include "tests/support/temp_folder.h"

namespace {

// A row that is to be refused leaves the format fields at 0, since they are compared only after a
// successful load.
struct ToolFixture {
  const char* file;
  const char* command;  // %s: the output path
  int32_t expected;     // the handle's sign: 1 loads, else the code
  uint32_t rate, bits, channels, frames;
};

TEST_F(SoundBankTest, WaveFilesFromSoxAndFfmpegLoadOrFailWithTheirCodes) {
  // Without both tools there is nothing to load, so the test is skipped instead of failing.
  if (RunTool("sox --version") != 0 || RunTool("ffmpeg -version") != 0) GTEST_SKIP() << "sox and ffmpeg are needed";
  ToolFolder folder;
  const ToolFixture cases[] = {
      {"u8.wav", "sox -n -r 11025 -b 8 -e unsigned -c 1 %s synth 0.5 sine 440", 1, 11025, 8, 1, 5513},
      {"s16.wav", "sox -n -r 44100 -b 16 -e signed -c 2 %s synth 0.25 sine 440", 1, 44100, 16, 2, 11025},
      // ffmpeg puts a LIST chunk between fmt and data.
      {"list.wav", "ffmpeg -v quiet -y -f lavfi -i sine=f=440:d=0.1:r=22050 -c:a pcm_u8 %s", 1, 22050, 8, 1, 2205},
      {"adpcm.wav", "sox -n -r 11025 -e ms-adpcm -c 1 %s synth 0.2 sine 440", kSoundBadWave, 0, 0, 0, 0},
      // More than two channels: the extensible format tag, refused.
      {"six.wav", "sox -n -r 22050 -b 16 -c 6 %s synth 0.1 sine 440", kSoundBadWave, 0, 0, 0, 0},
  };
  for (const ToolFixture& c : cases) {
    std::string path = folder.WindowsPath(c.file);
    char command[512];
    // The command is itself the format string, so a row needs exactly one %s and no other percent
    // sign.
    std::snprintf(command, sizeof command, c.command, folder.HostPath(c.file).c_str());
    ASSERT_EQ(RunTool(command), 0) << command;
    SampleHandle h = LoadSampleFromFile(path.c_str(), 2, 0);
    // A refused file gives its code in place of a handle, so there is nothing to inspect or free.
    if (c.expected < 0) {
      EXPECT_EQ(h, c.expected) << c.file;
      continue;
    }
    ASSERT_GT(h, 0) << c.file;
    SampleInfo info = {};
    ASSERT_EQ(GetSampleInfo(h, &info), 0);
    EXPECT_EQ(info.Rate, c.rate) << c.file;
    EXPECT_EQ(info.Bits, c.bits) << c.file;
    EXPECT_EQ(info.Channels, c.channels) << c.file;
    // The tools may round a length to a neighbouring frame: half a second at 11025 Hz is 5512.5
    // frames. Four bytes is one frame of the widest format here, 16-bit stereo.
    EXPECT_NEAR(double(info.DataBytes), double(c.frames * c.channels * c.bits / 8), 4.0) << c.file;
    ASSERT_EQ(PlaySample(h, 0, nullptr, 0, 1.0f), 0);
    // 2000 output frames are about 45 ms, some 20 cycles of the 440 Hz tone, so a peak is sure to
    // fall inside.
    EXPECT_GT(PeakOf(RenderMix(2000), 0), 1000) << c.file;
    FreeSample(&h);

    // Cut short in the middle of the data: what is there loads, no more.
    std::vector<uint8_t> whole = ReadBytes(folder.HostPath(c.file));
    // The headers still state the full length, so the loader has to go by the bytes that are
    // present.
    std::vector<uint8_t> cut(whole.begin(), whole.begin() + long(whole.size() / 2));
    WriteBytes(folder.HostPath("cut.wav"), cut);
    std::string truncated = folder.WindowsPath("cut.wav");
    h = LoadSampleFromFile(truncated.c_str(), 1, 0);
    ASSERT_GT(h, 0) << c.file;
    ASSERT_EQ(GetSampleInfo(h, &info), 0);
    // The headers take part of the cut file, so the data must be smaller than it, and it must end
    // on a whole frame.
    EXPECT_LT(info.DataBytes, cut.size());
    EXPECT_EQ(info.DataBytes % (c.channels * c.bits / 8), 0u);
    FreeSample(&h);
  }
}

TEST(ParseWave, WalksChunksPaddedOrNotAndNeverReadsPastTheImage) {
  const std::vector<uint8_t> pcm = {1, 2, 3, 4};
  std::vector<uint8_t> noData = MakeWave(8000, 8, 1, pcm);
  // 12 bytes of RIFF header and 24 of fmt chunk remain, which removes exactly the data chunk.
  noData.resize(36);
  // Both chunks state a length of 3. With the pad byte the next chunk begins 12 bytes on, without
  // it 11, and the walk has to find the data chunk either way.
  const std::vector<uint8_t> oddPadded = {'L', 'I', 'S', 'T', 3, 0, 0, 0, 'a', 'b', 'c', 0};
  const std::vector<uint8_t> oddUnpadded = {'L', 'I', 'S', 'T', 3, 0, 0, 0, 'a', 'b', 'c'};
  struct {
    const char* what;
    std::vector<uint8_t> image;
    int ok;
    uint32_t dataBytes;
  } cases[] = {
      {"plain", MakeWave(8000, 8, 1, pcm), 1, 4},
      {"odd chunk with its pad byte", MakeWave(8000, 8, 1, pcm, 1, oddPadded), 1, 4},
      {"odd chunk without a pad byte", MakeWave(8000, 8, 1, pcm, 1, oddUnpadded), 1, 4},
      {"data size past the end", MakeWave(8000, 16, 1, pcm, 1, {}, 0x7FFFFFF0u), 1, 4},
      {"odd data bytes of 16-bit frames", MakeWave(8000, 16, 1, {1, 2, 3}), 1, 2},
      {"format tag 2", MakeWave(8000, 8, 1, pcm, 2), 0, 0},
      {"24 bits", MakeWave(8000, 24, 1, {1, 2, 3}), 0, 0},
      {"no data chunk", noData, 0, 0},
      {"chunk size past the end", MakeWave(8000, 8, 1, pcm, 1, {'J', 'U', 'N', 'K', 0xFF, 0xFF, 0xFF, 0x7F}), 0, 0},
  };
  // A data chunk that is too long is trimmed to the image, and its bytes are rounded down to whole
  // frames: 3 bytes of 16-bit mono give 2. Another chunk that runs past the end leaves no data
  // chunk to find, so that image is refused.
  for (const auto& c : cases) {
    WaveImage w = {};
    EXPECT_EQ(ParseWave(c.image.data(), uint32_t(c.image.size()), &w), c.ok) << c.what;
    if (!c.ok) continue;
    EXPECT_EQ(w.DataBytes, c.dataBytes) << c.what;
    EXPECT_LE(w.Data + w.DataBytes, c.image.data() + c.image.size()) << c.what;
  }
  std::vector<uint8_t> image = MakeWave(8000, 8, 1, pcm);
  // Byte 16 is the low byte of the fmt chunk's length, which goes from 16 to 240 in an image of 48
  // bytes.
  image[16] = 0xF0;  // an fmt chunk longer than the image
  WaveImage w;
  EXPECT_EQ(ParseWave(image.data(), uint32_t(image.size()), &w), 0);
  EXPECT_EQ(ParseWave(image.data(), 31, &w), 0);
  // 32 bytes whose format fields would run past the end (the sanitizers
  // catch a read of them): refused.
  const std::vector<uint8_t> shortFormat = {'R', 'I', 'F', 'F', 36, 0, 0, 0, 'W', 'A', 'V', 'E', 'f', 'm', 't', ' ',
                                            16,  0,   0,   0,   'd', 'a', 't', 'a', 4, 0, 0, 0, 1, 0, 1, 0};
  // The block is exactly 32 bytes, so a read past the image is also a read past the allocation.
  // The fmt fields start at byte 20 and would end at 36.
  auto exact = std::make_unique<uint8_t[]>(shortFormat.size());
  std::copy(shortFormat.begin(), shortFormat.end(), exact.get());
  EXPECT_EQ(ParseWave(exact.get(), uint32_t(shortFormat.size()), &w), 0);
}

TEST_F(SoundBankTest, ResourcesArchivesAndTheirFailures) {
  // Static, because the registered table points into these bytes and both should outlive the test
  // body.
  static const std::vector<uint8_t> wave = MakeWave(22050, 8, 1, {0x90, 0xA0, 0xB0, 0xC0});
  static const HostResource table[] = {{kWaveResourceType, "CLICK", wave.data(), uint32_t(wave.size())}};
  HostRegisterResources(table, 1);
  // Resource names match without regard to case, as the archive entry below does.
  SampleHandle r = LoadSampleFromResource("click", 1, 0);
  ASSERT_GT(r, 0);
  EXPECT_EQ(LoadSampleFromResource("NONE", 1, 0), kSoundResourceNotFound);

  TempFolder folder("archives");
  std::vector<uint8_t> archive;
  // The short entry exists but is no WAVE image, which keeps a bad entry apart from a missing
  // entry and from a missing archive. Each has its own code.
  ASSERT_EQ(BuildFastArchive({{"a.wav", wave}, {"short.wav", std::vector<uint8_t>(27, 0)}}, 0, &archive), 0);
  std::string name = folder.Write("SFX.DAT", archive);
  SampleHandle a = LoadSampleFromArchiveFile(name.c_str(), "A.WAV", 4, 0);
  ASSERT_GT(a, 0);
  EXPECT_EQ(LoadSampleFromArchiveFile(name.c_str(), "short.wav", 1, 0), kSoundBadWave);
  EXPECT_EQ(LoadSampleFromArchiveFile(name.c_str(), "missing.wav", 1, 0), kSoundFileNotOpened);
  EXPECT_EQ(LoadSampleFromArchiveFile(folder.WindowsPath("none.dat").c_str(), "a.wav", 1, 0), kSoundArchiveNotOpened);
  EXPECT_EQ(LoadSampleFromArchive(nullptr, "a.wav", 1, 0), kSoundNoArchive);
  EXPECT_EQ(LoadSampleFromFile(folder.WindowsPath("none.wav").c_str(), 1, 0), kSoundFileNotOpened);
  // The first 31 bytes of a valid image end inside its fmt chunk.
  EXPECT_EQ(LoadSampleFromFile(folder.Write("31.wav", std::vector<uint8_t>(wave.begin(), wave.begin() + 31)).c_str(), 1, 0),
            kSoundBadWave);
  HostFailDirectSoundCalls(kHostDSCreateBuffer, DSERR_OUTOFMEMORY, 1);
  EXPECT_EQ(LoadSampleFromArchiveFile(name.c_str(), "a.wav", 1, 0), kSoundBufferNotCreated);
  HostFailDirectSoundCalls(kHostDSLock, DSERR_GENERIC, 1);
  EXPECT_EQ(LoadSampleFromArchiveFile(name.c_str(), "a.wav", 1, 0), kSoundBufferNotFilled);
  // Three voices are asked for so that there is something to duplicate. By then the first buffer
  // exists, and the failure must still give the slot back.
  HostFailDirectSoundCalls(kHostDSDuplicate, DSERR_GENERIC, 1);
  EXPECT_EQ(LoadSampleFromArchiveFile(name.c_str(), "a.wav", 3, 0), kSoundVoiceNotDuplicated);
  // None of the failures kept a slot: the next load takes the third.
  SampleHandle next = LoadSampleFromArchiveFile(name.c_str(), "a.wav", 1, 0);
  // The resource sample holds slot 1 and the archive sample slot 2.
  EXPECT_EQ(next, 3);
}

TEST_F(SoundBankTest, SlotsHandlesGroupsAndStreamingFormats) {
  TempFolder folder("slots");
  std::string path = folder.Write("s.wav", MakeWave(11025, 8, 1, {0x80, 0x80, 0x80, 0x80}));
  EXPECT_EQ(LoadSampleFromFile(path.c_str(), 0, 0), kSoundBadCount);
  EXPECT_EQ(LoadSampleFromFile(path.c_str(), 129, 0), kSoundBadCount);
  // Deferred loads take a slot without creating buffers, which makes filling the bank cheap. Odd
  // slots go into the group, even ones stay out, and each handle is its slot number counted from
  // 1.
  for (int i = 1; i <= kSampleSlotCount; ++i) {
    uint32_t flags = (i % 2) ? kSampleLoadGroup | kSampleLoadDeferred : kSampleLoadDeferred;
    ASSERT_EQ(LoadSampleFromFile(path.c_str(), 1, flags), i);
  }
  EXPECT_EQ(LoadSampleFromFile(path.c_str(), 1, 0), kSoundNoFreeSlot);
  EXPECT_EQ(CreateStreamingSample(1, 22050, 16, 1, 0), kSoundNoFreeSlot);

  // Zero, one past the last slot, and a negative number. A refused free leaves the caller's handle
  // as it was, while a successful one sets it to -1.
  for (SampleHandle bad : {0, 1025, -3}) {
    SampleHandle h = bad;
    EXPECT_EQ(FreeSample(&h), kSoundBadWave);
    EXPECT_EQ(h, bad);
    EXPECT_EQ(SetSampleGroup(bad, 1), kSoundBadWave);
  }
  SampleHandle last = kSampleSlotCount;
  EXPECT_EQ(FreeSample(&last), 0);
  EXPECT_EQ(last, -1);
  // The free above overwrote its variable with -1, so the slot number is needed afresh to try a
  // second free.
  SampleHandle again = kSampleSlotCount;
  EXPECT_EQ(FreeSample(&again), kSoundBadWave);  // now free
  EXPECT_EQ(again, kSampleSlotCount);

  ASSERT_EQ(SetSampleGroup(2, 1), 0);  // joins the group
  ASSERT_EQ(SetSampleGroup(1, 0), 0);  // leaves it
  // Frees the odd slots other than 1, plus slot 2.
  EXPECT_EQ(FreeGroupSamples(), 0);
  // Left: slot 1 and the even slots but 2.
  EXPECT_EQ(CountDeferredSamples(nullptr), 1 + 510);
  SampleInfo info;
  // Slot 2 is chosen although 3 and the last slot are free too.
  EXPECT_EQ(LoadSampleFromFile(path.c_str(), 1, 0), 2);  // the first free slot

  struct {
    int32_t seconds, rate, bits, channels;
  } refused[] = {{1, 48000, 16, 2}, {1, 22050, 24, 2}, {1, 22050, 16, 0}, {1, 22050, 16, 3}, {0, 22050, 16, 2}};
  // Each row breaks one rule only: the rate, the bits, no channels, three channels, and a length
  // of zero seconds.
  for (const auto& f : refused)
    EXPECT_EQ(CreateStreamingSample(f.seconds, f.rate, f.bits, f.channels, 0), kSoundBadStreamFormat);
  SampleHandle stream = CreateStreamingSample(2, 22050, 16, 2, 0);
  ASSERT_GT(stream, 0);
  ASSERT_EQ(GetSampleInfo(stream, &info), 0);
  // Two seconds of 22050 frames at 4 bytes each, 176400 bytes.
  EXPECT_EQ(info.DataBytes, 22050u * 2 * 2 * 2);
  EXPECT_EQ(info.VoiceCount, 1u);
  ShutdownSound();  // frees every slot, the last included
  EXPECT_EQ(GetSoundError(), 0);
  ASSERT_EQ(InitSound(), 0);
  EXPECT_EQ(CountDeferredSamples(nullptr), 0);
  // Handles begin at 1 again, so no slot stayed taken across the restart.
  EXPECT_EQ(LoadSampleFromFile(path.c_str(), 1, 0), 1);
}

}  // namespace
