// Opening QZV files: the chunk walk, the order of the checks and their
// codes, on files from the writer edited chunk by chunk.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "engine/media/qzv_format.h"
#include "engine/media/qzv_frames.h"
#include "engine/media/qzv_sound.h"
#include "engine/media/tests/qzv_fixtures.h"
#include "engine/media/video_player.h"
#include "tests/support/temp_folder.h"
#include "tests/support/test_files.h"

namespace {

using namespace qzv_test;
#if defined(__SANITIZE_ADDRESS__)
// The macro is set in builds with AddressSanitizer. OpenBounded then sets no limit, and the test
// checks only the code that comes back.
constexpr bool kBoundAddressSpace = false;
#else
constexpr bool kBoundAddressSpace = true;
#endif
using Edit = std::function<void(std::vector<QZVChunk>&)>;

// Opens as the player does: the container, then the decoders of what is
// enabled.
int32_t OpenAll(const Bytes& bytes, int wantVideo, int wantAudio) {
  CQZVFile file;
  int32_t r = file.OpenMemory(bytes.data(), bytes.size(), wantVideo, wantAudio);
  if (r != 0) {
    // A failed open must leave the file closed, whichever check turned it down.
    EXPECT_FALSE(file.IsOpen());
    return r;
  }
  // The decoders are given the file's address, so they are declared after it and destroyed before
  // it.
  CQZVFrameDecoder frames;
  CQZVSoundDecoder sound;
  // Video is opened before sound, so when both would fail the caller gets the video's code. A part
  // that is not enabled is not opened at all.
  if (file.VideoEnabled() && (r = frames.Open(&file)) != 0) return r;
  if (file.SoundEnabled() && (r = sound.Open(&file)) != 0) return r;
  return 0;
}

// Exits 0 when the file fails as a failed read.
[[noreturn]] void OpenBounded(const Bytes& bytes) {
  if (kBoundAddressSpace) {
    const rlimit bound{size_t{768} << 20, size_t{768} << 20};
    setrlimit(RLIMIT_AS, &bound);
  }
  // _Exit ends the child at once, without exit handlers or static destructors. An allocation that
  // throws ends in an abort instead, which the parent does not count as exit code 0.
  std::_Exit(OpenAll(bytes, 1, 0) == kVideoQZVReadFailed ? 0 : 1);
}

// Takes out every chunk with this id and does nothing when there is none.
void Remove(std::vector<QZVChunk>& chunks, const char* id) {
  std::erase_if(chunks, [&](const QZVChunk& c) { return c.id == id; });
}

// One row of the table: the codecs the file is written with, the parts asked for at opening, the
// edit made to its chunks before assembly, and the code OpenAll must give, where 0 is success.
struct Case {
  const char* name;
  QZVVideoCodec video;
  QZVAudioCodec audio;
  int wantVideo, wantAudio;
  Edit edit;
  int32_t expected;
};

TEST(QZVOpen, ChecksInOrderWithTheirCodes) {
  // Returns an edit that overwrites one little-endian FHDR field of 1, 2 or 4 bytes. The rows use
  // offset 0 for the frame count, 4 for the width, 8 for bits per pixel, 10 for the frame rate, 12
  // for the video codec and 20 to 24 for the sound format. It captures by value because the edit
  // runs long after this call has returned.
  auto header = [](size_t at, uint32_t v, int width) {
    return [=](std::vector<QZVChunk>& c) {
      if (width == 1) Find(c, "FHDR")->data[at] = uint8_t(v);
      else if (width == 2) Put16(Find(c, "FHDR")->data, at, v);
      else Put32(Find(c, "FHDR")->data, at, v);
    };
  };
  // The sum is made in int so that a negative delta shortens the chunk: -32 empties the 32-byte
  // FHDR, -16 takes one VTBL entry and -1 a single byte. Growth adds zeros.
  auto resize = [](const char* id, int delta) {
    return [=](std::vector<QZVChunk>& c) { Find(c, id)->data.resize(size_t(int(Find(c, id)->data.size()) + delta)); };
  };
  auto drop = [](const char* id) { return [=](std::vector<QZVChunk>& c) { Remove(c, id); }; };
  const Edit none = [](std::vector<QZVChunk>&) {};
  const auto Z = kQZVVideoZlib, T = kQZVVideoTheora;
  const auto P = kQZVAudioPCM, V = kQZVAudioVorbis;
  // Rows that damage a part nobody asked for expect 0, because checks for video or sound run only
  // when that part is wanted. A row that expects an error leaves the rest of the file as written,
  // so the code can be traced to its one edit.
  const std::vector<Case> cases = {
      {"plain", Z, P, 1, 1, none, 0},
      {"theora and vorbis", T, V, 1, 1, none, 0},
      {"nothing wanted", Z, P, 0, 0, none, kVideoNothingWanted},
      {"no FHDR", Z, P, 1, 1, drop("FHDR"), kVideoQZVBadChunk},
      {"FHDR of 31 bytes", Z, P, 1, 1, resize("FHDR", -1), kVideoQZVBadChunk},
      {"FHDR of size 0 counts as absent", Z, P, 1, 1, resize("FHDR", -32), kVideoQZVBadChunk},
      {"no frames with video wanted", Z, P, 1, 1, header(0, 0, 4), kVideoNoVideo},
      {"0 frames per second", Z, P, 1, 0, header(10, 0, 2), kVideoQZVBadChunk},
      {"12 bits per pixel", Z, P, 1, 0, header(8, 12, 2), kVideoQZVBadChunk},
      {"zero width", Z, P, 1, 0, header(4, 0, 2), kVideoQZVBadChunk},
      {"Theora at 16 bits", T, P, 1, 0, header(8, 16, 2), kVideoQZVBadChunk},
      {"VTBL one entry short", Z, P, 1, 0, resize("VTBL", -16), kVideoQZVBadChunk},
      {"no VTBL", Z, P, 1, 0, drop("VTBL"), kVideoQZVBadChunk},
      {"no VTBL, video not wanted", Z, P, 0, 1, drop("VTBL"), 0},
      {"no sound with sound wanted", Z, P, 0, 1, header(16, 0, 4), kVideoNoSound},
      {"sound rate 0", Z, P, 0, 1, header(20, 0, 2), kVideoQZVBadChunk},
      {"sound rate 8000", Z, P, 0, 1, header(20, 8000, 2), kVideoQZVBadChunk},
      {"12-bit sound", Z, P, 0, 1, header(22, 12, 1), kVideoQZVBadChunk},
      {"no channels", Z, P, 0, 1, header(23, 0, 1), kVideoQZVBadChunk},
      {"three channels", Z, P, 0, 1, header(23, 3, 1), kVideoQZVBadChunk},
      {"sound codec 3", Z, P, 0, 1, header(24, 3, 4), kVideoQZVBadChunk},
      {"ATBL one entry long", Z, P, 0, 1, resize("ATBL", 8), kVideoQZVBadChunk},
      {"ATBL absent, sound not wanted", Z, P, 1, 0, drop("ATBL"), 0},
      {"VPAL of 767 bytes", Z, P, 1, 0, resize("VPAL", -1), kVideoQZVBadChunk},
      {"VPAL absent", Z, P, 1, 0, drop("VPAL"), kVideoQZVBadChunk},
      {"no DATA", Z, P, 1, 1, drop("DATA"), kVideoQZVBadChunk},
      {"DATA empty", Z, P, 1, 1, [](std::vector<QZVChunk>& c) { Find(c, "DATA")->data.clear(); }, kVideoQZVBadChunk},
      {"frame past DATA", Z, P, 1, 0,
       [](std::vector<QZVChunk>& c) { Put32(Find(c, "VTBL")->data, 4, uint32_t(Find(c, "DATA")->data.size()) + 1); },
       kVideoQZVBadChunk},
      {"huge frame size", Z, P, 1, 0, [](std::vector<QZVChunk>& c) { Put32(Find(c, "VTBL")->data, 4, 0xFFFFFFF0u); },
       kVideoQZVBadChunk},
      {"sound block past DATA", Z, P, 0, 1,
       [](std::vector<QZVChunk>& c) { Put32(Find(c, "ATBL")->data, 0, uint32_t(Find(c, "DATA")->data.size())); },
       kVideoQZVBadChunk},
      {"video codec 7", Z, P, 1, 0, header(12, 7, 4), kVideoQZVUnknownCodec},
      {"video codec 7, video not wanted", Z, P, 0, 1, header(12, 7, 4), 0},
      {"no VHDR", T, P, 1, 0, drop("VHDR"), kVideoQZVBadChunk},
      {"VHDR with a byte left over", T, P, 1, 0, resize("VHDR", 1), kVideoQZVBadChunk},
      {"VHDR packet longer than the chunk", T, P, 1, 0,
       [](std::vector<QZVChunk>& c) { Put32(Find(c, "VHDR")->data, 0, 0x7FFFFFFF); }, kVideoQZVBadChunk},
      {"no AHDR", Z, V, 0, 1, drop("AHDR"), kVideoQZVBadChunk},
      {"AHDR one byte short", Z, V, 0, 1, resize("AHDR", -1), kVideoQZVBadChunk},
      {"AHDR garbage", Z, V, 0, 1,
       [](std::vector<QZVChunk>& c) {
         // Starts at 4, past the length in front of the first packet, so the packets can still be
         // told apart and it is their content that is refused.
         for (size_t i = 4; i < 12; ++i) Find(c, "AHDR")->data[i] = 0xEE;
       },
       kVideoQZVBadChunk},
      {"shuffled, with unknown chunks", Z, P, 1, 1,
       [](std::vector<QZVChunk>& c) {
         // Reversing the list puts the tables and DATA ahead of FHDR, so the walk must not depend
         // on the order of chunks.
         std::reverse(c.begin(), c.end());
         // An odd length shows that the next chunk follows directly, with no padding to an even
         // address.
         c.insert(c.begin() + 2, QZVChunk{"JUNK", Bytes(5, 1)});
         // Ids are case-sensitive: taken for the real header, these 32 zeros would mean a file
         // with no frames.
         c.insert(c.begin(), QZVChunk{"fhdr", Bytes(32, 0)});
         c.push_back(QZVChunk{"ZZZZ", {}});
       },
       0},
      {"an empty FHDR before the real one is absent, not skipped", Z, P, 1, 1,
       [](std::vector<QZVChunk>& c) { c.insert(c.begin(), QZVChunk{"FHDR", {}}); }, kVideoQZVBadChunk},
  };
  for (const Case& c : cases) {
    // Eight bits give the file a palette for the VPAL rows to damage, while Theora is accepted
    // only at 24.
    const QZVVideoInput video = Video(16, 8, c.video == kQZVVideoTheora ? 24 : 8, c.video, 3);
    // 40 samples more than a second make a second sound block, so ATBL has more than one entry.
    const QZVSoundInput sound = Sound(11025, 8, 1, c.audio, 11025 + 40);
    std::vector<QZVChunk> chunks = Chunks(&video, &sound);
    // Checked before the edit, since the edits use what Find returns without testing it for null.
    ASSERT_FALSE(chunks.empty()) << c.name;
    c.edit(chunks);
    EXPECT_EQ(OpenAll(AssembleQZV(chunks), c.wantVideo, c.wantAudio), c.expected) << c.name;
  }
}

TEST(QZVOpen, EveryCodecCombinationOpensAndDecodes) {
  for (QZVVideoCodec v : {kQZVVideoZlib, kQZVVideoLZW, kQZVVideoTheora}) {
    // 0 stands for no sound, 1 for PCM and 2 for Vorbis.
    for (int a = 0; a <= 2; ++a) {
      const QZVVideoInput video = Video(32, 16, v == kQZVVideoTheora ? 24 : 16, v, 12);
      const QZVSoundInput sound = Sound(22050, 16, 2, a == 2 ? kQZVAudioVorbis : kQZVAudioPCM, 22050 + 99);
      Bytes bytes;
      ASSERT_EQ(BuildQZV(&video, a ? &sound : nullptr, &bytes), 0);
      CQZVFile file;
      ASSERT_EQ(file.OpenMemory(bytes.data(), bytes.size(), 1, a != 0), 0) << v << a;
      CQZVFrameDecoder frames;
      ASSERT_EQ(frames.Open(&file), 0);
      // Frame 11 is no key frame (those are 0 and 8), so asking for it first makes the decoder
      // rebuild the frames from 8 on.
      EXPECT_TRUE(frames.DecodeVideoFrame(11));
      // Frames show at their share of the sound's seconds (10 a second).
      EXPECT_EQ(file.Frames()[11].soundPosition, a ? 11u * 22050 / 10 : 0u);
      if (!a) {
        // A null path is reported as not opened, here on an object that already has a file open.
        EXPECT_EQ(file.Open(nullptr, 0, 1), kVideoQZVNotOpened);
        continue;
      }
      CQZVSoundDecoder decoder;
      ASSERT_EQ(decoder.Open(&file), 0);
      Bytes second(decoder.BytesPerSecond());
      // Second 1 holds the 99 samples left after the first 22050, at four bytes each for 16-bit
      // stereo: 396 bytes. It is asked for without decoding second 0 before it.
      EXPECT_EQ(decoder.DecodeSecond(1, second.data()), 99u * 4);
    }
  }
}

TEST(QZVOpen, TruncatedFilesFailWhereverTheyEnd) {
  const QZVVideoInput video = Video(16, 8, 8, kQZVVideoZlib, 3);
  const QZVSoundInput sound = Sound(11025, 8, 1, kQZVAudioPCM, 11025 + 40);
  Bytes whole;
  ASSERT_EQ(BuildQZV(&video, &sound, &whole), 0);
  // Every cut: inside the magic a failed read; past it, a chunk that the
  // file cannot hold is a failed read, one that is no longer reached is
  // missing. None opens.
  for (size_t cut = 0; cut < whole.size(); ++cut) {
    const Bytes part(whole.begin(), whole.begin() + long(cut));
    const int32_t r = OpenAll(part, 1, 1);
    if (cut < kQZVMagicSize) EXPECT_EQ(r, kVideoQZVReadFailed) << cut;
    else EXPECT_TRUE(r == kVideoQZVReadFailed || r == kVideoQZVBadChunk) << cut << " gave " << r;
  }
  // The uncut bytes do open, so the failures above come from the cuts alone.
  EXPECT_EQ(OpenAll(whole, 1, 1), 0);
}

TEST(QZVOpen, ChunksLongerThanTheFileAreFailedReadsNotAllocations) {
  // The last chunk claims far more than the file holds: a frame table for
  // 2^28 - 1 frames, or Theora headers of 3.5 GB.
  const QZVVideoInput video = Video(16, 16, 24, kQZVVideoTheora, 2);
  for (const char* id : {"VTBL", "VHDR"}) {
    std::vector<QZVChunk> chunks = Chunks(&video, nullptr);
    // Moves the chunk under test to the end, where its size field can be found from the end of the
    // file, and keeps the others in order.
    std::stable_partition(chunks.begin(), chunks.end(), [&](const QZVChunk& c) { return c.id != id; });
    uint32_t claim = 0xD0000000u;
    if (std::string(id) == "VTBL") {
      // 0x0FFFFFFF frames at 16 bytes an entry are 0xFFFFFFF0 bytes, exactly the size claimed.
      // Header and table agree, so only the length of the file can give the claim away.
      Put32(Find(chunks, "FHDR")->data, 0, 0x0FFFFFFFu);
      claim = 0xFFFFFFF0u;
    }
    Bytes bytes = AssembleQZV(chunks);
    // A chunk's size stands in the four bytes before its data, so for the last chunk it lies at
    // the file's end less the data less 4.
    Put32(bytes, bytes.size() - chunks.back().data.size() - 4, claim);
    // In a child whose address space is bounded, so an allocation of the
    // claimed size would fail there (out of memory) instead of passing
    // slowly. The sanitizers' own reservations do not fit such a bound.
    EXPECT_EXIT(OpenBounded(bytes), ::testing::ExitedWithCode(0), "") << id;
  }
}

TEST(QZVOpen, MagicWithoutItsLastByteIsNotQZV) {
  const QZVSoundInput sound = Sound(22050, 16, 2, kQZVAudioPCM, 100);
  Bytes bytes;
  ASSERT_EQ(BuildQZV(nullptr, &sound, &bytes), 0);
  // The file keeps its full length, so this is a bad chunk rather than the failed read that a cut
  // inside the magic gives.
  bytes[12] = '\n';
  EXPECT_EQ(OpenAll(bytes, 0, 1), kVideoQZVBadChunk);
}

TEST(QZVOpen, FilesOpenThroughTheDriveMap) {
  // 30000 samples are one full second of 22050 and a rest of 7950, hence the two blocks expected
  // below.
  const QZVSoundInput sound = Sound(22050, 16, 2, kQZVAudioPCM, 30000);
  Bytes bytes;
  ASSERT_EQ(BuildQZV(nullptr, &sound, &bytes), 0);
  TempFolder folder("qzv-open");
  const std::string path = folder.Write("voice.qzv", bytes);
  CQZVFile file;
  // The file was written in lower case and is opened in upper case: names in Windows paths must
  // match regardless of case.
  EXPECT_EQ(file.Open((folder.WindowsPath("VOICE.QZV")).c_str(), 0, 1), 0);
  EXPECT_TRUE(file.SoundEnabled());
  EXPECT_FALSE(file.VideoEnabled());
  ASSERT_EQ(file.SoundBlocks().size(), 2u);
  Bytes first(file.SoundBlocks()[1].size);
  ASSERT_TRUE(file.ReadAt(file.SoundBlocks()[1].offset, first.data(), uint32_t(first.size())));
  // Block 1 starts at sample 22050, which is byte 88200 of the input at four bytes a sample. PCM
  // is stored as it came, so the bytes can be compared directly.
  EXPECT_TRUE(std::equal(first.begin(), first.end(), sound.pcm.begin() + 22050 * 4));
  // The object still has voice.qzv open. A failed open must drop that file too, as IsOpen shows
  // next.
  EXPECT_EQ(file.Open(folder.WindowsPath("missing.qzv").c_str(), 0, 1), kVideoQZVNotOpened);
  EXPECT_FALSE(file.IsOpen());
  // Video asked of a sound-only file.
  EXPECT_EQ(file.Open(path.c_str(), 1, 1), kVideoNoVideo);
}

TEST(QZVOpen, DefaultPaletteIsThreeThreeTwo) {
  uint8_t palette[kQZVPaletteSize];
  QZVDefaultPalette(palette);
  EXPECT_EQ(palette[0], 0);
  EXPECT_EQ(palette[255 * 3], 255);
  EXPECT_EQ(palette[255 * 3 + 1], 255);
  EXPECT_EQ(palette[255 * 3 + 2], 255);
  // 0b101'011'10: red 5/7, green 3/7, blue 2/3.
  EXPECT_EQ(palette[0xAE * 3], 5 * 255 / 7);
  // Integer division cuts the fractions: 1275 / 7 gives 182 for red, 765 / 7 gives 109 for green,
  // and 510 / 3 gives exactly 170 for blue.
  EXPECT_EQ(palette[0xAE * 3 + 1], 3 * 255 / 7);
  EXPECT_EQ(palette[0xAE * 3 + 2], 2 * 255 / 3);
}

}  // namespace
