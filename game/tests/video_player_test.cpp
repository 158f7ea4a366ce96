// The video player's slider: the knob's place and the position a pointer
// on the track seeks to, in 64 bits, with a length of 0 never divided by;
// the in-game player and the timed still picture on the DirectDraw-shaped
// driver over a test window and the sample data.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>

#include "engine/app/app_state.h"
#include "engine/base/gfx_file.h"
#include "engine/graphics/driver_table.h"
#include "engine/graphics/graphics.h"
#include "engine/graphics/image_table.h"
#include "engine/input/input.h"
#include "engine/media/audio_mixer.h"
#include "engine/media/media_facade.h"
#include "engine/media/qzv_player.h"
#include "game/game_hooks.h"
#include "game/screen_loop.h"
#include "game/shutdown_list.h"
#include "game/software_draw.h"
#include "game/video_player.h"
#include "platform/drives.h"
#include "platform/hostctl.h"
#include "tests/support/scoped_clock.h"
#include "tests/support/frames.h"
#include "tests/support/scoped_env.h"
#include "tests/support/temp_folder.h"
#include "tests/support/test_window.h"

namespace {

// This is a host path, so each use below passes through WindowsPathFromHost before anything in the
// folder is opened.
const std::string kProgram = std::string(RUKALDO_BINARY_DIR) + "/program";

TEST(VideoPlayerSlider, KnobAndSeekAcrossTheTrack) {
  // The knob's offset is position * 314 / length, rounded down, so 50 of 100 gives 157. The last
  // row multiplies 4000000000 by 314, far past 32 bits, and divides by 4200000000 to get 299. A
  // position without a length must leave the knob at the track's left end.
  struct {
    const char* what;
    uint32_t position, length;
    int knobX;
  } knobs[] = {
      {"start", 0, 100, 64},
      {"middle", 50, 100, 64 + 157},
      {"end", 100, 100, 64 + 314},
      {"no length", 5, 0, 64},
      {"a long sound, past 32-bit products", 4000000000u, 4200000000u, 64 + 299},
  };
  for (const auto& k : knobs) {
    SCOPED_TRACE(k.what);
    EXPECT_EQ(SliderKnobX(64, k.position, k.length), k.knobX);
  }
  // Seeking inverts the knob's formula from an origin of 73: x 393 gives 320 * 100 / 314 = 101,
  // clamped to 99, and x 64 gives a negative result, clamped to 0. The long sound's 2000000000
  // still fits the int that is returned.
  struct {
    const char* what;
    int x;
    uint32_t length;
    int position;
  } seeks[] = {
      {"the origin", 73, 100, 0},
      {"left of the origin clamps to 0", 64, 100, 0},
      {"the middle", 73 + 157, 100, 50},
      {"the track's right end clamps to the last frame", 393, 100, 99},
      {"one frame", 300, 1, 0},
      {"no length", 300, 0, 0},
      {"a long sound, past 32-bit products", 73 + 157, 4000000000u, 2000000000},
  };
  for (const auto& s : seeks) {
    SCOPED_TRACE(s.what);
    EXPECT_EQ(SliderSeekPosition(s.x, 73, s.length), s.position);
  }
}

class TimedImage : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(frames_.Made());
    HostResetDirectDraw();
    ASSERT_TRUE(OpenTestWindow());
    const GraphicsImports imports{GetTestWindow, nullptr, nullptr};
    SetGraphicsImports(&imports);
    ASSERT_EQ(InitGraphics(kGraphicsDirectDraw, 640, 480, 16, 0), 0);
    ASSERT_EQ(InitColorTables(), 0);
    ASSERT_EQ(archive_.Open(WindowsPathFromHost((kProgram + "/GFX/GFX.DAT").c_str()).c_str()), 1);
    ASSERT_EQ(OpenMixer(), 0);
    // The test measures time on the host clock, so a scoped virtual clock is started unless the
    // host already runs on one.
    if (!HostClockIsVirtual()) clock_.emplace(1000);
  }
  void TearDown() override {
    CloseMixer();
    archive_.Close();
    FreeColorTables();
    ClearShutdownList();
    ShutdownGraphics();
    SetGraphicsImports(nullptr);
    CloseTestWindow();
  }
  std::optional<ScopedVirtualClock> clock_;  // handed back after the test
  // Declared before capture_, which reads this folder's path while it is constructed. Members are
  // destroyed in reverse, so capture_ also ends before the folder does.
  TempFolder frames_{"timed-image"};
  ScopedEnv capture_{"HOST_FRAME_CAPTURE", frames_.Host()};
  CGFXFile archive_;
};

TEST_F(TimedImage, ACentredPictureForTwoSecondsThenTheWaveLineAtItsMean) {
  // Unequal channels make the averaging visible: (80 + 40) / 2 = 60 is expected on both sides
  // afterwards.
  ASSERT_EQ(SetWaveVolume(80, 40), 0);

  // "Seguir", 86 x 37, centred at (277, 221); one second counts as two.
  const uint32_t start = HostClockElapsed();
  // Captured files are looked up by presented frame number, so the count is taken before the call
  // to know which numbers belong to this picture.
  const uint32_t firstFrame = PresentedFrameCount() + 1;
  // Skipping is allowed but no key is injected, so the call has to run out its time and return
  // false.
  EXPECT_FALSE(ShowTimedImage(&archive_, "interfaces\\botones\\seguir_normal_portugues", nullptr, nullptr, 1, 1));
  const uint32_t took = HostClockElapsed() - start;
  // The display loop ends only once more than 2000 ms have been counted; the 600 ms above that
  // leave room for the dissolves.
  EXPECT_GE(took, 2000u);
  EXPECT_LT(took, 2600u);
  int32_t left = 0, right = 0;
  ASSERT_EQ(GetWaveVolume(&left, &right), 0);
  EXPECT_EQ(left, 60);
  EXPECT_EQ(right, 60);
  // A frame while it shows: the picture's middle lit, the screen around it black.
  char name[32];
  std::snprintf(name, sizeof name, "/frame%06u.bmp", firstFrame + 40);
  const RgbPicture shown = ReadBmpPicture(frames_.Host() + name);
  ASSERT_FALSE(shown.Empty());
  // The picture covers x 277 to 362 and y 221 to 257, so 276 and 363 are the nearest columns
  // outside it.
  EXPECT_NE(shown.At(277 + 43, 221 + 18), 0u);
  EXPECT_EQ(shown.At(276, 221 + 18), 0u);
  EXPECT_EQ(shown.At(277 + 86, 221 + 18), 0u);
  EXPECT_EQ(PresentedFrame().At(320, 240), 0u) << "dissolved to black";
}

// The in-game player on a video of the sample data, silent: Enter on its
// first logic step continues, and the player is closed on leaving.
class InGameVideoPlayer : public testing::Test {
 protected:
  void SetUp() override {
    HostResetDirectDraw();
    ASSERT_TRUE(OpenTestWindow());
    const GraphicsImports graphics{GetTestWindow, nullptr, nullptr};
    SetGraphicsImports(&graphics);
    ASSERT_EQ(InitGraphics(kGraphicsDirectDraw, 640, 480, 16, 0), 0);
    const InputImports input{GetTestWindow, GetTestInstance, nullptr};
    SetInputImports(&input);
    HostInjectFocus(true);
    PumpTestMessages();
    ASSERT_EQ(InitInput(kInputKeyboard), 0);
    PumpTestMessages();
    std::snprintf(App.ModuleDirectory, sizeof App.ModuleDirectory, "%s\\",
                  WindowsPathFromHost(kProgram.c_str()).c_str());
    GraphicsArchive = new CGFXFile();
    ASSERT_EQ(GraphicsArchive->Open(WindowsPathFromHost((kProgram + "/GFX/GFX.DAT").c_str()).c_str()), 1);
    PointerImage = GraphicsDriverTable.LoadImageFromGFXEntry(GraphicsArchive, "interfaces\\puntero_mouse", 0);
    // The earlier factory is kept so that TearDown can put it back for whatever runs later in the
    // same process.
    previous_ = SetVideoPlayerFactory(kMediaFileQZV, CQZVPlayer::Create);
    ScreenMediaPlayer = new CVideoAudioFile();
    NoSoundFlag = 1;
  }
  // gtest runs this even when an ASSERT ended SetUp half way, so the cleanup may meet globals that
  // were not filled yet.
  void TearDown() override {
    NoSoundFlag = 0;
    delete ScreenMediaPlayer;
    ScreenMediaPlayer = nullptr;
    SetVideoPlayerFactory(kMediaFileQZV, previous_);
    if (PointerImage > 0) GraphicsDriverTable.FreeImage(&PointerImage);
    PointerImage = -1;
    delete GraphicsArchive;
    GraphicsArchive = nullptr;
    App.ModuleDirectory[0] = 0;
    ShutdownInput();
    SetInputImports(nullptr);
    ShutdownGraphics();
    SetGraphicsImports(nullptr);
    CloseTestWindow();
  }
  VideoPlayerFactory previous_ = nullptr;
};

TEST_F(InGameVideoPlayer, EnterContinuesAndThePlayerCloses) {
  // The slot found free here must be the free one again after the call; an image left loaded could
  // take it.
  const int freeSlot = FindFreeImageSlot();
  const uint32_t before = PresentedFrameCount();
  // The call below does not return until the screen is left, so the key must already be down when
  // it starts and is released afterwards.
  HostInjectKey("Return", true);
  EXPECT_EQ(ShowInGameVideoPlayer("video\\caixa1_rodas1.QZV"), kScreenContinue);
  HostInjectKey("Return", false);
  EXPECT_EQ(ScreenMediaPlayer->HasVideo(), 0) << "closed";
  EXPECT_EQ(FindFreeImageSlot(), freeSlot) << "every picture of the screen freed";
  // Enter continues at once and must not leave the quit pop-up waiting.
  EXPECT_EQ(PopupPending, 0);
  EXPECT_LE(PresentedFrameCount() - before, 1u) << "it leaves on its first logic step";
}

}  // namespace
