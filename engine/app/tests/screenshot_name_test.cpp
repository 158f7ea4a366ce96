/*
 * Checks that a screenshot gets the lowest unused SCR number in the module's folder, and that the
 * number is held by creating the file. The tests put a temporary folder's Windows path in
 * App.ModuleDirectory, call the engine, then inspect the same folder through its host path. One
 * calls ReserveScreenshotName directly; the other goes through SaveScreenshot, first with the null
 * driver table and then with a recording one.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "engine/app/app_state.h"
#include "engine/app/main_window.h"
#include "engine/graphics/driver_table.h"
#include "tests/support/child_process.h"
#include "tests/support/recording_driver.h"
#include "tests/support/temp_folder.h"

namespace {

// The shots go to the module's folder, which each test points at a folder of
// its own; the folder and the driver table are put back after it.
class ScreenshotName : public testing::Test {
 protected:
  void SetUp() override {
    // Saved before the assertion, because TearDown copies it back even when the folder could not
    // be made.
    std::memcpy(savedModuleDirectory_, App.ModuleDirectory, sizeof savedModuleDirectory_);
    ASSERT_TRUE(folder_.Made());
  }
  void TearDown() override {
    FillNullDriverTable();
    std::memcpy(App.ModuleDirectory, savedModuleDirectory_, sizeof savedModuleDirectory_);
  }
  TempFolder folder_{"shots"};

 private:
  char savedModuleDirectory_[sizeof App.ModuleDirectory] = {};
};

TEST_F(ScreenshotName, TakesTheFirstFreeNumberAndNeverOverwrites) {
  const std::string& dir = folder_.Host();
  // The lower-case name must count as taken too, even on a case-sensitive host, which makes 3 the
  // first free number.
  for (const char* existing : {"/SCR00001.BMP", "/scr00002.bmp"}) {
    FILE* f = std::fopen((dir + existing).c_str(), "w");
    std::fputs("keep", f);
    std::fclose(f);
  }
  std::string windowsDir = folder_.Windows() + "\\";
  std::snprintf(App.ModuleDirectory, sizeof App.ModuleDirectory, "%s", windowsDir.c_str());
  char name[1024];
  ASSERT_EQ(ReserveScreenshotName(name, sizeof name), 1);
  EXPECT_EQ(std::string(name), windowsDir + "SCR00003.BMP");
  struct stat st;
  EXPECT_EQ(stat((dir + "/SCR00003.BMP").c_str(), &st), 0);
  EXPECT_EQ(ReadTextFile(dir + "/SCR00001.BMP"), "keep");
  ASSERT_EQ(ReserveScreenshotName(name, sizeof name), 1);  // the reserved one is taken now
  EXPECT_EQ(std::string(name), windowsDir + "SCR00004.BMP");
}

}  // namespace

namespace {

TEST_F(ScreenshotName, TheDriverWritesTheReservedNameOrItIsGivenBack) {
  const std::string& dir = folder_.Host();
  std::string windowsDir = folder_.Windows() + "\\";
  std::snprintf(App.ModuleDirectory, sizeof App.ModuleDirectory, "%s", windowsDir.c_str());
  struct stat st;
  FillNullDriverTable();  // graphics closed: nothing is written
  // The failed call must leave number 1 free: the recording driver below is expected to receive
  // SCR00001.BMP, not SCR00002.BMP.
  EXPECT_EQ(SaveScreenshot(), -1);
  EXPECT_NE(stat((dir + "/SCR00001.BMP").c_str(), &st), 0);

  InstallRecordingDriver();
  EXPECT_EQ(SaveScreenshot(), 0);
  ASSERT_FALSE(GetRecordedCalls().empty());
  EXPECT_EQ(GetRecordedCalls().back().slot, 3);
  EXPECT_EQ(GetRecordedCalls().back().texts.at(0), windowsDir + "SCR00001.BMP");
}

}  // namespace
