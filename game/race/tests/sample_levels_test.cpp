// Every level of the sample data set loads and builds its track from the
// set's own image archive (a picture the level needs and the archive lacks
// fails the load with its code).
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "engine/base/gfx_file.h"
#include "game/data_folder.h"
#include "game/game_hooks.h"
#include "game/race/level_description.h"
#include "game/race/level_loader.h"
#include "game/race/race_data.h"
#include "platform/crt.h"
#include "platform/drives.h"

namespace {

const std::filesystem::path kProgram = std::filesystem::path(RUKALDO_BINARY_DIR) / "program";

class SampleLevels : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(gfx_.Open(WindowsPathFromHost((kProgram / "GFX" / "GFX.DAT").c_str()).c_str()), 1);
    GraphicsArchive = &gfx_;
    Current = this;
    std::snprintf(SecondaryDataRoot, sizeof SecondaryDataRoot, "%s\\",
                  WindowsPathFromHost(kProgram.c_str()).c_str());
    SetLevelImageImports({LoadIfHeld, Holds, [](ImageHandle) { return int32_t{0}; }, [](ImageHandle, int, int) {}});
  }
  void TearDown() override {
    FreeTrack();
    ClearLevelImageImports();
    GraphicsArchive = nullptr;
    SecondaryDataRoot[0] = '\0';
    Current = nullptr;
  }

  static int Holds(const char* entry) { return Current->gfx_.SelectImage(entry) == 1; }
  // A handle for each picture the archive holds.
  static ImageHandle LoadIfHeld(const char* entry, uint32_t) { return Holds(entry) ? ++Current->handles_ : 0; }

  static inline SampleLevels* Current = nullptr;
  CGFXFile gfx_;
  ImageHandle handles_ = 0;
};

TEST_F(SampleLevels, EveryLevelLoadsAndBuildsItsTrack) {
  int levels = 0;
  for (const auto& file : std::filesystem::directory_iterator(kProgram / "NIVELES")) {
    const std::string name = file.path().filename().string();
    if (name.rfind("Nivel", 0) != 0) continue;
    const std::string level = name.substr(0, name.find("_Info"));
    SCOPED_TRACE(level);
    ++levels;
    CrtSrand(12345);
    ResetRaceState();
    LevelResult result;
    EXPECT_EQ(LoadLevel(level.c_str(), result), kLevelOk) << result.message;
    ASSERT_NE(CurrentTrack, nullptr);
    EXPECT_GT(CurrentTrack->trackLength, 0);
    FreeTrack();
  }
  EXPECT_GE(levels, 5);
}

}  // namespace
