// The screens' parts on the DirectDraw-shaped driver over a test window and
// the sample data set: the button hit test and its pictures, the quit
// pop-up's still, the game fonts, music and the logo sequence with a player
// that stands in for the video formats.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "engine/app/app_state.h"
#include "engine/base/gfx_file.h"
#include "engine/graphics/driver_table.h"
#include "engine/graphics/graphics.h"
#include "engine/graphics/image_table.h"
#include "engine/media/audio_mixer.h"
#include "engine/media/media_facade.h"
#include "engine/media/qzv_format.h"
#include "game/data_folder.h"
#include "game/game_fonts.h"
#include "game/game_hooks.h"
#include "game/game_main.h"
#include "game/music.h"
#include "game/quit_popup.h"
#include "game/screen_loop.h"
#include "game/shutdown_list.h"
#include "game/simple_screens.h"
#include "platform/drives.h"
#include "platform/hostctl.h"
#include "tests/support/frames.h"
#include "tests/support/scoped_clock.h"
#include "tests/support/temp_folder.h"
#include "tests/support/test_window.h"

namespace {

const std::string kProgram = std::string(RUKALDO_BINARY_DIR) + "/program";

class GameScreens : public testing::Test {
 protected:
  // The reset comes first so that each test starts from a fresh driver state. The window must be
  // open before InitGraphics, which finds it through the GetTestWindow import, and the archive
  // needs the module directory's host folder to hold GFX/GFX.DAT.
  void SetUp() override {
    HostResetDirectDraw();
    ASSERT_TRUE(OpenTestWindow());
    const GraphicsImports imports{GetTestWindow, nullptr, nullptr};
    SetGraphicsImports(&imports);
    ASSERT_EQ(InitGraphics(kGraphicsDirectDraw, 640, 480, 16, 0), 0);
    std::snprintf(App.ModuleDirectory, sizeof App.ModuleDirectory, "%s\\",
                  WindowsPathFromHost(kProgram.c_str()).c_str());
    GraphicsArchive = new CGFXFile();
    ASSERT_EQ(GraphicsArchive->Open(WindowsPathFromHost((kProgram + "/GFX/GFX.DAT").c_str()).c_str()), 1);
  }
  // Undoes SetUp from the inside out: fonts, list and archive go while graphics are still open,
  // and the window closes last. FreeGameFonts may be called here even when a test loaded no fonts.
  // SecondaryDataRoot is emptied on behalf of GameMedia, which fills it.
  void TearDown() override {
    FreeGameFonts();
    ClearShutdownList();
    delete GraphicsArchive;
    GraphicsArchive = nullptr;
    App.ModuleDirectory[0] = 0;
    SecondaryDataRoot[0] = 0;
    ShutdownGraphics();
    SetGraphicsImports(nullptr);
    CloseTestWindow();
  }
  static ImageHandle Load(const char* entry) {
    return GraphicsDriverTable.LoadImageFromGFXEntry(GraphicsArchive, entry, 0);
  }
};

TEST_F(GameScreens, ButtonHitTestByRectangleAndMask) {
  // Code 101 at x 540, y 423, 86 wide and 37 high, so it covers columns 540 to 625 and rows 423 to
  // 459. The three -1 are the picture handles, still empty until LoadButtonImages fills them.
  ScreenButton seguir{101, 540, 423, 86, 37, -1, -1, -1, 1, kButtonLeaveWith, 1};
  LoadButtonImages(&seguir, "seguir", "_portugues", -1);
  // The picture's rounded corner is transparent; its middle is solid.
  ASSERT_EQ(TestImageMaskPixel(seguir.normal, 0, 0), 0);
  // The picture point for screen position 583, 441, the "solid middle" case below: 583 - 540 = 43
  // and 441 - 423 = 18.
  ASSERT_EQ(TestImageMaskPixel(seguir.normal, 43, 18), 1);
  // The copies share seguir's image handles, so only seguir is freed at the end.
  ScreenButton plain = seguir;
  plain.useMask = 0;
  plain.code = 7;
  ScreenButton overlapping = seguir;  // shifted half its width to the right
  overlapping.code = 8;
  // It now covers columns 583 to 625, but its mask is still read from the picture's own left edge.
  // Screen x 590 reads picture column 7, which is solid, so this button wins; x 583 reads column
  // 0, which is transparent there, so the hit falls through to the earlier button.
  overlapping.x += 43;
  overlapping.width = 43;
  struct {
    const char* what;
    std::vector<ScreenButton> buttons;
    int x, y, code;
  } cases[] = {
      {"solid middle", {seguir}, 583, 441, 101},
      {"transparent corner inside the rectangle", {seguir}, 540, 423, 0},
      {"the corner without the mask", {plain}, 540, 423, 7},
      {"left of the rectangle", {plain}, 539, 441, 0},
      {"right edge is outside", {plain}, 626, 441, 0},
      {"last column", {plain}, 625, 441, 7},
      {"bottom edge is outside", {plain}, 583, 460, 0},
      {"above", {plain}, 583, 422, 0},
      {"the later of two wins", {seguir, overlapping}, 590, 441, 8},
      {"the earlier where the later is transparent", {seguir, overlapping}, 583, 423 + 18, 101},
      {"no buttons", {}, 583, 441, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // For the case without buttons data() may be null, so the count of 0 alone must keep the
    // function from reading it.
    EXPECT_EQ(FindHoveredButton(c.buttons.data(), int(c.buttons.size()), c.x, c.y), c.code);
  }
  // The click picture needs the button both hovered and pressed. Hovered with another button
  // pressed (101, 2) shows the normal picture rather than the over one, and so does a press whose
  // pointer has moved off (0, 101).
  struct {
    int hovered, pressed;
    ImageHandle shown;
  } states[] = {
      {101, 101, seguir.click}, {101, 0, seguir.over}, {101, 2, seguir.normal},
      {0, 101, seguir.normal},  {0, 0, seguir.normal},
  };
  for (const auto& s : states) {
    SCOPED_TRACE("hovered " + std::to_string(s.hovered) + ", pressed " + std::to_string(s.pressed));
    EXPECT_EQ(ButtonImage(seguir, s.hovered, s.pressed), s.shown);
  }
  FreeButtonImages(&seguir);
  // Freeing puts the handle back to -1, the same empty value the button started with.
  EXPECT_EQ(seguir.normal, -1);
}

TEST_F(GameScreens, StillOfAWhiteScreenIsMidGrey) {
  ASSERT_EQ(GraphicsDriverTable.ClearScreen(0xFFFFFF), 0);
  uint8_t* pixels = nullptr;
  ImageHandle still = CaptureScreen(&pixels);
  ASSERT_GT(still, 0);
  ASSERT_NE(pixels, nullptr);
  EXPECT_EQ(GetImagePixelBuffer(still), pixels);  // the image keeps the caller's buffer
  // First, middle and last pixel, at three bytes each. White on a 16-bit screen is 31, 63, 31;
  // widened to 248, 252, 248 and halved, that gives 124, 126, 124.
  for (size_t i : {size_t(0), size_t(640 * 240 + 320), size_t(640 * 480 - 1)}) {
    SCOPED_TRACE("pixel " + std::to_string(i));
    EXPECT_EQ(pixels[i * 3 + 0], 124);
    EXPECT_EQ(pixels[i * 3 + 1], 126);
    EXPECT_EQ(pixels[i * 3 + 2], 124);
  }
  // The image goes before the buffer it points into. Freeing the image leaves that buffer to the
  // caller, who must release it with std::free.
  GraphicsDriverTable.FreeImage(&still);
  std::free(pixels);
}

TEST_F(GameScreens, FontsLoadInTableOrderAndFreeTwiceHarmlessly) {
  LoadGameFonts();
  // Loading registers one callback for the whole set of fonts, not one for each font;
  // FreeGameFonts takes it off again, which the count of 0 below checks.
  EXPECT_EQ(GetShutdownListCount(), 1);
  for (int i = 0; i < kGameFontCount; ++i) EXPECT_GT(GameFonts[i], 0) << GetGameFontFile(i);
  EXPECT_STREQ(GetGameFontFile(kFontSmallGreen), "GFX\\LetritasVerdes.FNT");
  FreeGameFonts();
  for (int i = 0; i < kGameFontCount; ++i) EXPECT_EQ(GameFonts[i], -1);
  EXPECT_EQ(GetShutdownListCount(), 0);
  FreeGameFonts();
  EXPECT_EQ(GameFonts[0], -1);
}

TEST_F(GameScreens, LoadingScreenPresentsOncePlusOnceADeferredImage) {
  for (int deferred : {0, 2}) {
    SCOPED_TRACE(std::to_string(deferred) + " deferred images");
    std::vector<ImageHandle> images;
    for (int i = 0; i < deferred; ++i)
      images.push_back(GraphicsDriverTable.LoadImageFromGFXEntry(GraphicsArchive, "interfaces\\puntero_mouse",
                                                                 kImageLoadDeferred));
    // Loading the same entry twice counts as two deferred images, each with a handle of its own.
    ASSERT_EQ(CountDeferredImages(nullptr), deferred);
    // The frame counter runs on through both cases, so only the difference counts: 1 frame without
    // deferred images, 3 frames with two.
    const uint32_t before = PresentedFrameCount();
    ShowLoadingScreen();
    EXPECT_EQ(PresentedFrameCount() - before, uint32_t(1 + deferred));
    EXPECT_EQ(CountDeferredImages(nullptr), 0);
    for (ImageHandle& image : images) {
      EXPECT_GT(image, 0);
      GraphicsDriverTable.FreeImage(&image);
    }
  }
}

// A player for files with the QZV magic: it records what was asked of it
// and plays for a few polls.
struct FakePlayerLog {
  std::vector<std::string> opened;
  std::vector<int> doubleSizes;
  int playPolls = 2;
};
// Global because the factory is a plain function without arguments: a test never holds the
// FakePlayer itself and can only steer and watch it through this log.
FakePlayerLog fakeLog;

class FakePlayer : public CVideoPlayer {
 public:
  int32_t GetLastError() const override { return 0; }
  int Open(const char* fileName, int, int) override {
    const std::string name(fileName);
    // Keeps only the name after the last backslash. Without one, find_last_of gives npos, npos + 1
    // wraps to 0 and the whole name is kept.
    fakeLog.opened.push_back(name.substr(name.find_last_of('\\') + 1));
    return 1;
  }
  int Close() override { return 1; }
  int Play(int, int) override {
    // The poll count is taken over here and nowhere else, so a change to fakeLog.playPolls has no
    // effect until the next Play.
    polls_ = fakeLog.playPolls;
    return 1;
  }
  int Stop() override {
    polls_ = 0;
    return 1;
  }
  // Asking uses up a poll: with playPolls at 2 the answers after Play are 1, 1, 0. A loop that
  // asks twice in a round would therefore draw fewer frames.
  int IsPlaying() override { return polls_-- > 0 ? 1 : 0; }
  int GetPlayStep() override { return 1; }
  int SetRewindOnEnd(int) override { return 1; }
  int GetPalette(VideoPaletteEntry*) override { return 0; }
  int SetTarget(VideoImageHandle) override { return 1; }
  int Draw(int, int, int, int doubleSize) override {
    fakeLog.doubleSizes.push_back(doubleSize);
    return 1;
  }
  uint32_t GetLength() override { return 10; }
  uint32_t GetPosition() override { return 0; }
  int Seek(int) override { return 1; }
  int SetVolume(int) override { return 1; }
  int GetVolume() override { return 100; }
  int HasVideo() override { return 1; }
  int HasAudio() override { return 1; }
  int IsVideoEnabled() override { return 1; }
  int IsAudioEnabled() override { return 1; }

 private:
  int polls_ = 0;
};

CVideoPlayer* MakeFakePlayer() { return new FakePlayer(); }

class GameMedia : public GameScreens {
 protected:
  void SetUp() override {
    GameScreens::SetUp();
    ASSERT_TRUE(data_.Made());
    // The magic alone is enough, as the type is told by it and FakePlayer never reads the file.
    const std::vector<uint8_t> qzv(kQZVMagic, kQZVMagic + kQZVMagicSize);
    std::filesystem::create_directories(data_.Host() + "/video/logos");
    for (const char* name : {"video/logos/tavimbo.QZV", "video/logos/halvorn.QZV", "video/logos/brelloc.QZV",
                             "SFX/Musica.QZV"}) {
      std::filesystem::create_directories(std::filesystem::path(data_.Host() + "/" + name).parent_path());
      data_.Write(name, qzv);
    }
    std::snprintf(SecondaryDataRoot, sizeof SecondaryDataRoot, "%s\\", data_.Windows().c_str());
    // The replaced factory is kept and put back in TearDown, since the setting outlives this
    // fixture.
    previous_ = SetVideoPlayerFactory(kMediaFileQZV, MakeFakePlayer);
    fakeLog = FakePlayerLog();
    player_ = new CVideoAudioFile();
  }
  void TearDown() override {
    delete player_;
    SetVideoPlayerFactory(kMediaFileQZV, previous_);
    GameScreens::TearDown();
  }
  TempFolder data_{"game-media"};
  VideoPlayerFactory previous_ = nullptr;
  CVideoAudioFile* player_ = nullptr;
};

TEST_F(GameMedia, LogosPlayTheMakersFirstThenBothOthersAtTheirSizes) {
  ScreenMediaPlayer = player_;
  PlayLogoVideos();
  // Cleared at once, because TearDown deletes the player this global points to.
  ScreenMediaPlayer = nullptr;
  ASSERT_EQ(fakeLog.opened.size(), 3u);
  EXPECT_EQ(fakeLog.opened[0], "tavimbo.QZV");
  // The order of the last two logos is not fixed, so the test accepts either and derives the
  // expected sizes from the one seen.
  const bool halvornFirst = fakeLog.opened[1] == "halvorn.QZV";
  EXPECT_EQ(fakeLog.opened[2], halvornFirst ? "brelloc.QZV" : "halvorn.QZV");
  // Each played two polls; halvorn doubled, brelloc never.
  const std::vector<int> sizes = halvornFirst ? std::vector<int>{1, 1, 1, 1, 0, 0} : std::vector<int>{1, 1, 0, 0, 1, 1};
  EXPECT_EQ(fakeLog.doubleSizes, sizes);
}

TEST_F(GameMedia, MusicFromTheDataFoldersAndTheBoundedFade) {
  EXPECT_EQ(PlayMusic(player_, "SFX\\Ninguna.QZV", 1), 0);  // in neither folder: left out
  EXPECT_EQ(PlayMusic(player_, "SFX\\Musica.QZV", 1), 1);
  EXPECT_EQ(fakeLog.opened.back(), "Musica.QZV");
  ASSERT_EQ(OpenMixer(), 0);
  // Unequal sides on purpose: an untouched mixer reads 80 and 40, a finished fade reads the mean,
  // (80 + 40) / 2 = 60, on both.
  ASSERT_EQ(SetWaveVolume(80, 40), 0);
  // Not playing: stopped and closed at once, the mixer untouched.
  fakeLog.playPolls = 0;
  // Play again, so that the player takes over the poll count of 0 and reports that it is not
  // playing.
  player_->Play(1, 1);
  StopMusic(player_, 1);
  int32_t left = 0, right = 0;
  ASSERT_EQ(GetWaveVolume(&left, &right), 0);
  EXPECT_EQ(left, 80);
  EXPECT_EQ(right, 40);
  // Playing: a three-second fade on the virtual clock, ending at the mean.
  fakeLog.playPolls = 1000000;
  // Opened anew after the stop above. The large poll count must outlast all the polling of the
  // fade, or the music would seem to have ended by itself.
  ASSERT_EQ(PlayMusic(player_, "SFX\\Musica.QZV", 1), 1);
  std::optional<ScopedVirtualClock> clock;  // handed back at the test's end
  // A virtual clock that is already running is left in place; otherwise one is set up so that the
  // fade does not take real seconds.
  if (!HostClockIsVirtual()) clock.emplace(1000);
  const uint32_t start = HostClockElapsed();
  StopMusic(player_, 1);
  const uint32_t took = HostClockElapsed() - start;
  EXPECT_GE(took, kMusicFadeMs);
  // The 200 ms leave room for the fade to overshoot by its last step.
  EXPECT_LT(took, kMusicFadeMs + 200);
  ASSERT_EQ(GetWaveVolume(&left, &right), 0);
  EXPECT_EQ(left, 60);
  EXPECT_EQ(right, 60);
  EXPECT_EQ(player_->IsPlaying(), 0);
  CloseMixer();
}

}  // namespace
