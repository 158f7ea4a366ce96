// The video player's slider: the knob's place and the position a pointer
// on the track seeks to, in 64 bits, with a length of 0 never divided by;
// and the timed still picture on the DirectDraw-shaped driver over a test
// window and the sample data's pictures.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <string>

#include "engine/app/app_state.h"
#include "engine/base/gfx_file.h"
#include "engine/graphics/driver_table.h"
#include "engine/graphics/graphics.h"
#include "engine/media/audio_mixer.h"
#include "game/game_hooks.h"
#include "game/shutdown_list.h"
#include "game/software_draw.h"
#include "game/video_player.h"
#include "platform/drives.h"
#include "platform/hostctl.h"
#include "tests/support/frames.h"
#include "tests/support/scoped_env.h"
#include "tests/support/temp_folder.h"
#include "tests/support/test_window.h"

namespace {

const std::string kProgram = std::string(RUKALDO_BINARY_DIR) + "/program";

TEST(VideoPlayerSlider, KnobAndSeekAcrossTheTrack) {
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
    if (!HostClockIsVirtual()) HostUseVirtualClock(1000);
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
  TempFolder frames_{"timed-image"};
  ScopedEnv capture_{"HOST_FRAME_CAPTURE", frames_.Host()};
  CGFXFile archive_;
};

TEST_F(TimedImage, ACentredPictureForTwoSecondsThenTheWaveLineAtItsMean) {
  ASSERT_EQ(SetWaveVolume(80, 40), 0);

  // "Seguir", 86 x 37, centred at (277, 221); one second counts as two.
  const uint32_t start = HostClockElapsed();
  const uint32_t firstFrame = PresentedFrameCount() + 1;
  EXPECT_FALSE(ShowTimedImage(&archive_, "interfaces\\botones\\seguir_normal_portugues", nullptr, nullptr, 1, 1));
  const uint32_t took = HostClockElapsed() - start;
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
  EXPECT_NE(shown.At(277 + 43, 221 + 18), 0u);
  EXPECT_EQ(shown.At(276, 221 + 18), 0u);
  EXPECT_EQ(shown.At(277 + 86, 221 + 18), 0u);
  EXPECT_EQ(PresentedFrame().At(320, 240), 0u) << "dissolved to black";
}

}  // namespace
