// Whole race scenes (sky, road, sprites, the player's vehicle) of every
// sample level, drawn by the DirectDraw driver at places all along the track
// and across it, pinned by a hash of the back buffer's pixels per level: the
// drawing's fast paths must keep every pixel.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>

#include "engine/app/app_state.h"
#include "engine/base/gfx_file.h"
#include "engine/graphics/driver_table.h"
#include "engine/graphics/graphics.h"
#include "engine/graphics/image_table.h"
#include "engine/graphics/lock_info.h"
#include "game/game_hooks.h"
#include "game/race/level_loader.h"
#include "game/race/opponents.h"
#include "game/race/race_data.h"
#include "game/race/race_hud.h"
#include "game/race/road_projection.h"
#include "platform/crt.h"
#include "platform/drives.h"
#include "platform/hostctl.h"
#include "platform/win32.h"
#include "tests/support/scoped_clock.h"
#include "tests/support/test_window.h"

namespace {

const std::filesystem::path kProgram = std::filesystem::path(RUKALDO_BINARY_DIR) / "program";
constexpr int kFramesPerLevel = 160;

uint64_t HashBackBuffer() {
  GFXLockInfo back{};
  if (GraphicsDriverTable.LockImage(&back, GFX_BACK_BUFFER, 1) != 0) return 0;
  uint64_t h = 1469598103934665603ull;
  const size_t rowBytes = size_t(back.width) * ((back.bits + 7) / 8);
  for (uint32_t y = 0; y < back.height; ++y) {
    const auto* row = static_cast<const uint8_t*>(back.pixels) + size_t(y) * back.pitch;
    for (size_t i = 0; i < rowBytes; ++i) {
      h ^= row[i];
      h *= 1099511628211ull;
    }
  }
  (void)GraphicsDriverTable.UnlockImage(GFX_BACK_BUFFER);
  return h;
}

class SampleFrames : public ::testing::Test {
  // The loads below set the tick; the clock is handed back after the test.
  ScopedVirtualClock clock_{0};

 protected:
  void SetUp() override {
    HostResetDirectDraw();
    ASSERT_TRUE(OpenTestWindow());
    const GraphicsImports imports{GetTestWindow, nullptr, nullptr};
    SetGraphicsImports(&imports);
    ASSERT_EQ(InitGraphics(kGraphicsDirectDraw, 640, 480, 16, 0), 0);
    std::snprintf(App.ModuleDirectory, sizeof App.ModuleDirectory, "%s\\",
                  WindowsPathFromHost(kProgram.c_str()).c_str());
    ASSERT_EQ(gfx_.Open(WindowsPathFromHost((kProgram / "GFX" / "GFX.DAT").c_str()).c_str()), 1);
    GraphicsArchive = &gfx_;
  }
  void TearDown() override {
    FreeTrack();
    (void)FreeAllImages();
    GraphicsArchive = nullptr;
    App.ModuleDirectory[0] = '\0';
    ShutdownGraphics();
    SetGraphicsImports(nullptr);
    CloseTestWindow();
  }

  // The level as the race screen loads it, its pictures made.
  static void Load(const char* level) {
    // The animations and the blinking run on the tick count.
    HostUseVirtualClock(100000);
    CrtSrand(12345);
    ResetRaceState();
    LevelResult result;
    ASSERT_EQ(LoadLevel(level, result), kLevelOk) << result.message;
    UpdateOpponentsSilently();
    while (CountDeferredImages(nullptr) > 0) ASSERT_GE(LoadNextDeferredImage(), 0);
    LoadRaceImages(1);
  }

  // The hash of every scene's pixels, in turn, at places along the track
  // (every sub-step phase) and across it.
  static uint64_t DrawScenes() {
    uint64_t h = 0;
    Race.speed = 130.0f;
    for (int k = 0; k < kFramesPerLevel; ++k) {
      Race.position = 1 + k * ((kTrackLoopSubSteps - 400) / kFramesPerLevel) + k % 16;
      Race.lateralX = float((k * 37) % 601 - 300);
      Race.steerAngle = float((k * 7) % 41 - 20);
      Race.skyScroll = -((k * 53) % 1920);
      (void)GraphicsDriverTable.ClearScreen(0);
      UpdateRoadProjectionAt(GetTickCount());
      DrawRaceScene();
      h = h * 31 + HashBackBuffer();
      HostAdvanceClock(37);
    }
    return h;
  }

  CGFXFile gfx_;
};

TEST_F(SampleFrames, EveryLevelsScenesKeepTheirPixels) {
  struct Case {
    const char* level;
    uint64_t hash;
  };
  const Case cases[] = {
      {"Nivel01", 0x3cbefb09d781335full}, {"Nivel02", 0x1d939582ecc71c54ull}, {"Nivel11", 0xb54e90a37ab98ca7ull},
      {"Nivel21", 0x9b7223c9e8bb95c3ull}, {"Nivel31", 0x50033213bd90663dull},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.level);
    Load(c.level);
    if (HasFatalFailure()) return;
    const uint64_t hash = DrawScenes();
    EXPECT_EQ(hash, c.hash) << std::hex << "0x" << hash;
    FreeTrack();
    (void)FreeAllImages();
  }
}

}  // namespace
