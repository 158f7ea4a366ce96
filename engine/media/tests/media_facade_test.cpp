// The facade: file kinds by content, the players it makes through their
// factories, forwarding with the last error copied, and the answers without
// a player.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "engine/media/media_facade.h"
#include "engine/media/tests/qzv_fixtures.h"
#include "tests/support/temp_folder.h"
#include "tests/support/test_files.h"

namespace {

using qzv_test::Bytes;

// The length comes from strlen, so the terminating zero is left out and Text("hola\n") gives
// exactly five bytes.
Bytes Text(const char* text) { return Bytes(text, text + std::strlen(text)); }

// Builds the bytes in memory from a sound input alone, with null for the first argument. The check
// is an EXPECT, so a failed build is reported but the bytes are still returned and the calling
// test goes on.
Bytes QZVFile() {
  const QZVSoundInput sound = qzv_test::Sound(11025, 8, 1, kQZVAudioPCM, 500);
  Bytes bytes;
  EXPECT_EQ(BuildQZV(nullptr, &sound, &bytes), 0);
  return bytes;
}

TEST(MediaFacade, TellsFilesApartByContent) {
  TempFolder folder("media-kind");
  // The form type sits at offsets 8 to 11, after "RIFF" and a four-byte size. The cut at 12 bytes
  // therefore still holds "AVI " whole, while the cut at 11 loses its final space and must come
  // out unknown.
  const Bytes avi = {'R', 'I', 'F', 'F', 0x10, 0, 0, 0, 'A', 'V', 'I', ' ', 'L', 'I', 'S', 'T'};
  // Also a RIFF file, with dots in place of the size; only the form type at offset 8 tells it from
  // an AVI.
  Bytes wave = Text("RIFF....WAVEfmt ");
  Bytes magicOnly(kQZVMagic, kQZVMagic + kQZVMagicSize);
  // One byte short of the full magic, so a partial match must not count. The "lf.qzv" row below
  // keeps the full length and changes the byte at index 12 instead.
  Bytes noEof(kQZVMagic, kQZVMagic + kQZVMagicSize - 1);
  const struct {
    const char* name;
    Bytes bytes;
    MediaFileKind kind;
  } cases[] = {
      {"intro.avi", avi, kMediaFileAVI},
      {"riff12.avi", Bytes(avi.begin(), avi.begin() + 12), kMediaFileAVI},
      {"riff11.avi", Bytes(avi.begin(), avi.begin() + 11), kMediaFileUnknown},
      {"logo.qzv", QZVFile(), kMediaFileQZV},
      {"magic.qzv", magicOnly, kMediaFileQZV},
      {"noeof.qzv", noEof, kMediaFileUnknown},
      {"lf.qzv", [&] { Bytes b = magicOnly; b[12] = '\n'; return b; }(), kMediaFileUnknown},
      {"sound.wav", wave, kMediaFileUnknown},
      {"notes.txt", Text("Archivo de texto, nada mas.\n"), kMediaFileUnknown},
      {"empty.bin", {}, kMediaFileUnknown},
  };
  for (const auto& c : cases) {
    const std::string path = folder.Write(c.name, c.bytes);
    EXPECT_EQ(CVideoAudioFile::DetectFileKind(path.c_str()), c.kind) << c.name;
  }
  // A file that can't be opened and a null path both give the unknown kind; there is no separate
  // error result.
  EXPECT_EQ(CVideoAudioFile::DetectFileKind(folder.WindowsPath("absent.qzv").c_str()), kMediaFileUnknown);
  EXPECT_EQ(CVideoAudioFile::DetectFileKind(nullptr), kMediaFileUnknown);
}

// Answers what the test sets and records the calls; counts the live ones.
class FakePlayer : public CVideoPlayer {
 public:
  // The facade makes the player itself through a factory, so a test has no pointer to it and
  // steers it through static members. They outlive each test, which is why SetUp must reset them.
  static inline int alive = 0;
  static inline int openResult = 1;
  static inline int32_t openError = 0;
  static inline std::vector<std::string> calls;
  // Becomes the player's last error on every recorded call except Open, which takes openError
  // instead.
  static inline int32_t nextError = 0;

  FakePlayer() { ++alive; }
  ~FakePlayer() override { --alive; }
  int32_t GetLastError() const override { return error_; }
  // The result and the error are set independently. The two flags are written without a space:
  // wantVideo 1 and wantAudio 0 end the record with "10".
  int Open(const char* name, int wantVideo, int wantAudio) override {
    calls.push_back(std::string("Open ") + name + " " + std::to_string(wantVideo) + std::to_string(wantAudio));
    error_ = openError;
    return openResult;
  }
  int Close() override { return Note("Close", 1); }
  int Play(int loop, int step) override { return Note("Play " + std::to_string(loop) + " " + std::to_string(step), 2); }
  int Stop() override { return Note("Stop", 3); }
  int IsPlaying() override { return Note("IsPlaying", 4); }
  int GetPlayStep() override { return Note("GetPlayStep", -5); }
  int SetRewindOnEnd(int flag) override { return Note("SetRewindOnEnd " + std::to_string(flag), 6); }
  // Marks the last of the 256 entries, so a test can see that the caller's own array reached the
  // player.
  int GetPalette(VideoPaletteEntry entries[256]) override {
    entries[255].red = 77;
    return Note("GetPalette", 7);
  }
  int SetTarget(VideoImageHandle image) override { return Note("SetTarget " + std::to_string(image), 8); }
  int Draw(int x, int y, int updatePalette, int doubleSize) override {
    return Note("Draw " + std::to_string(x) + " " + std::to_string(y) + " " + std::to_string(updatePalette) +
                    std::to_string(doubleSize),
                9);
  }
  uint32_t GetLength() override { return uint32_t(Note("GetLength", 1000)); }
  uint32_t GetPosition() override { return uint32_t(Note("GetPosition", 1001)); }
  int Seek(int position) override { return Note("Seek " + std::to_string(position), 12); }
  int SetVolume(int volume) override { return Note("SetVolume " + std::to_string(volume), 13); }
  int GetVolume() override { return Note("GetVolume", 14); }
  int HasVideo() override { return Note("HasVideo", 15); }
  int HasAudio() override { return Note("HasAudio", 16); }
  int IsVideoEnabled() override { return Note("IsVideoEnabled", 17); }
  int IsAudioEnabled() override { return Note("IsAudioEnabled", 18); }

 private:
  // Every operation but Open passes through here. Each passes a different result, so a facade
  // method forwarding to the wrong one shows in the answer as well as in the recorded text.
  int Note(const std::string& call, int result) {
    calls.push_back(call);
    error_ = nextError;
    return result;
  }
  int32_t error_ = 0;
};

CVideoPlayer* MakeFake() { return new FakePlayer; }

// The factories are shared state outside the fixture: SetUp keeps the ones it replaces and
// TearDown puts them back, so other tests find them unchanged.
class MediaFacadeWithPlayers : public ::testing::Test {
 protected:
  void SetUp() override {
    FakePlayer::alive = 0;
    FakePlayer::openResult = 1;
    FakePlayer::openError = 0;
    FakePlayer::nextError = 0;
    FakePlayer::calls.clear();
    previousQZV_ = SetVideoPlayerFactory(kMediaFileQZV, MakeFake);
    // With no AVI factory, a file can be recognised as AVI and still have nothing to play it.
    previousAVI_ = SetVideoPlayerFactory(kMediaFileAVI, nullptr);
    qzv_ = folder_.Write("music.qzv", QZVFile());
    Bytes avi = {'R', 'I', 'F', 'F', 4, 0, 0, 0, 'A', 'V', 'I', ' '};
    avi_ = folder_.Write("intro.avi", avi);
    text_ = folder_.Write("readme.txt", Text("hola\n"));
  }
  void TearDown() override {
    SetVideoPlayerFactory(kMediaFileQZV, previousQZV_);
    SetVideoPlayerFactory(kMediaFileAVI, previousAVI_);
  }
  TempFolder folder_{"media-facade"};
  std::string qzv_, avi_, text_;
  VideoPlayerFactory previousQZV_ = nullptr, previousAVI_ = nullptr;
};

TEST_F(MediaFacadeWithPlayers, ForwardsEveryOperationAndCopiesTheLastError) {
  CVideoAudioFile facade;
  ASSERT_EQ(facade.Open(qzv_.c_str(), 1, 0), 1);
  EXPECT_EQ(facade.GetLastError(), 0);
  EXPECT_EQ(FakePlayer::alive, 1);
  // Set only after Open, whose own error of 0 has been checked above.
  FakePlayer::nextError = -12;
  VideoPaletteEntry palette[256] = {};
  // Initializers in braces run from left to right, so the facade calls happen in row order and the
  // recorded calls can be compared by index. The 64-bit fields hold both the negative play step
  // and the unsigned lengths.
  const struct {
    const char* call;
    int64_t result;
    int64_t expected;
  } cases[] = {
      {"Play 1 -2", facade.Play(1, -2), 2},
      {"Stop", facade.Stop(), 3},
      {"IsPlaying", facade.IsPlaying(), 4},
      {"GetPlayStep", facade.GetPlayStep(), -5},
      {"SetRewindOnEnd 0", facade.SetRewindOnEnd(0), 6},
      {"GetPalette", facade.GetPalette(palette), 7},
      {"SetTarget 999999998", facade.SetTarget(999999998), 8},
      {"Draw 3 -4 11", facade.Draw(3, -4, 1, 1), 9},
      {"GetLength", facade.GetLength(), 1000},
      {"GetPosition", facade.GetPosition(), 1001},
      {"Seek -5", facade.Seek(-5), 12},
      {"SetVolume 150", facade.SetVolume(150), 13},
      {"GetVolume", facade.GetVolume(), 14},
      {"HasVideo", facade.HasVideo(), 15},
      {"HasAudio", facade.HasAudio(), 16},
      {"IsVideoEnabled", facade.IsVideoEnabled(), 17},
      {"IsAudioEnabled", facade.IsAudioEnabled(), 18},
  };
  // The extra one is the Open call at index 0. This must be an ASSERT, since the loop below
  // indexes the records by row.
  ASSERT_EQ(FakePlayer::calls.size(), 1 + std::size(cases));
  for (size_t i = 0; i < std::size(cases); ++i) {
    EXPECT_EQ(FakePlayer::calls[i + 1], cases[i].call);
    EXPECT_EQ(cases[i].result, cases[i].expected) << cases[i].call;
  }
  EXPECT_EQ(facade.GetLastError(), -12);
  EXPECT_EQ(palette[255].red, 77);
  // The copied error follows the latest call: a clean one replaces -12 with 0.
  FakePlayer::nextError = 0;
  facade.HasVideo();
  EXPECT_EQ(facade.GetLastError(), 0);
  EXPECT_EQ(facade.Close(), 1);
  EXPECT_EQ(FakePlayer::alive, 0);
}

TEST_F(MediaFacadeWithPlayers, WithoutAPlayerEveryOperationAnswersNotOpen) {
  CVideoAudioFile facade;
  VideoPaletteEntry palette[256];
  const int64_t results[] = {facade.Play(0, 1),         facade.Stop(),           facade.IsPlaying(),
                             facade.GetPlayStep(),      facade.SetRewindOnEnd(1), facade.GetPalette(palette),
                             facade.SetTarget(5),       facade.Draw(0, 0, 0, 0), facade.GetLength(),
                             facade.GetPosition(),      facade.Seek(3),          facade.SetVolume(50),
                             facade.GetVolume(),        facade.HasVideo(),       facade.HasAudio(),
                             facade.IsVideoEnabled(),   facade.IsAudioEnabled()};
  for (int64_t r : results) EXPECT_EQ(r, 0);
  EXPECT_EQ(facade.GetLastError(), kVideoNotOpen);
  // Closing with no player counts as success and clears the not-open error left by the calls
  // above.
  EXPECT_EQ(facade.Close(), 1);
  EXPECT_EQ(facade.GetLastError(), 0);
  EXPECT_TRUE(FakePlayer::calls.empty());
}

TEST_F(MediaFacadeWithPlayers, OpenFailuresLeaveNoPlayer) {
  // One facade goes through all the cases, so each Open also starts from what the previous failure
  // left behind.
  CVideoAudioFile facade;
  // A text file: no kind, no player made.
  EXPECT_EQ(facade.Open(text_.c_str(), 1, 1), 0);
  EXPECT_EQ(facade.GetLastError(), kVideoUnknownFileKind);
  EXPECT_EQ(FakePlayer::alive, 0);
  // An AVI file while no AVI player has joined: the player cannot be made.
  EXPECT_EQ(facade.Open(avi_.c_str(), 1, 1), 0);
  // A missing factory gives the same code as a player that could not be allocated.
  EXPECT_EQ(facade.GetLastError(), kVideoOutOfMemory);
  // The player refuses the file: its code, and it is gone.
  FakePlayer::openResult = 0;
  FakePlayer::openError = kVideoNothingWanted;
  EXPECT_EQ(facade.Open(qzv_.c_str(), 0, 0), 0);
  // The player's code has to be copied before the player is deleted, as it is still readable here
  // with none alive.
  EXPECT_EQ(facade.GetLastError(), kVideoNothingWanted);
  EXPECT_EQ(FakePlayer::alive, 0);
  // The refused player is not kept, so Stop finds none and its not-open code replaces the one from
  // Open.
  EXPECT_EQ(facade.Stop(), 0);
  EXPECT_EQ(facade.GetLastError(), kVideoNotOpen);
  // A working open, then a failing one, closes the first player.
  FakePlayer::openResult = 1;
  FakePlayer::openError = 0;
  ASSERT_EQ(facade.Open(qzv_.c_str(), 1, 1), 1);
  EXPECT_EQ(FakePlayer::alive, 1);
  // The text file is of no known kind, yet the player from the earlier Open is gone afterwards: a
  // failed Open does not keep the old file playing.
  EXPECT_EQ(facade.Open(text_.c_str(), 1, 1), 0);
  EXPECT_EQ(FakePlayer::alive, 0);
}

TEST_F(MediaFacadeWithPlayers, QZVWithoutItsPlayerAndTheObjectRecord) {
  // Replaces the fake set by SetUp; TearDown still restores the factory that was there before the
  // test.
  SetVideoPlayerFactory(kMediaFileQZV, nullptr);
  CVideoAudioFile* facade = NewCollected<CVideoAudioFile>();
  ASSERT_TRUE(facade);
  EXPECT_STREQ(facade->GetRuntimeClass()->ClassName, "CVideoAudioFile");
  EXPECT_EQ(facade->GetRuntimeClass()->ObjectSize, sizeof(CVideoAudioFile));
  EXPECT_EQ(facade->Open(qzv_.c_str(), 1, 1), 0);
  EXPECT_EQ(facade->GetLastError(), kVideoOutOfMemory);
  // A player joins later; deleting the facade closes its player.
  EXPECT_EQ(SetVideoPlayerFactory(kMediaFileQZV, MakeFake), nullptr);
  ASSERT_EQ(facade->Open(qzv_.c_str(), 1, 1), 1);
  // The first record is this Open, because the failed one above never made a player to record it.
  EXPECT_EQ(FakePlayer::calls.front(), "Open " + qzv_ + " 11");
  // No Close comes first, so the count of 0 below shows that the destructor releases the player.
  delete facade;
  EXPECT_EQ(FakePlayer::alive, 0);
}

}  // namespace
